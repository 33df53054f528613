#include "data/TillHistory.h"

#include "data/TillFileNames.h"
#include "support/AtomicFile.h"
#include "support/Error.h"
#include "support/Text.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace tamrik {

namespace {

constexpr char16_t kTimeFormat[] = u"yyyyMMdd-HHmmss-zzz";

// "<time>_<direction>[-<n>].ini"; n tells apart files kept within one
// millisecond. A pending send is "sendes" until it is marked "sendt".
const QRegularExpression& namePattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{8}-\\d{6}-\\d{3})_(hentet|sendt|sendes)(?:-([1-9]\\d{0,5}))?\\.ini$"));
    return pattern;
}

constexpr char16_t kPendingName[] = u"sendes";

// Beside a send, the file the till had published then:
// "<time>_publisert[-<n>].ini", numbered as its send is. Not an entry of
// its own: it goes with its send.
const QRegularExpression& companionPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{8}-\\d{6}-\\d{3})_publisert(?:-([1-9]\\d{0,5}))?\\.ini$"));
    return pattern;
}

QString companionOf(const QString& sendName) {
    static const QRegularExpression kind(QStringLiteral("_(sendt|sendes)(?=(-\\d+)?\\.ini$)"));
    QString name = sendName;
    name.replace(kind, QStringLiteral("_publisert"));
    return name;
}

struct ParsedName {
    HistoryEntry entry;
    int sequence = 0;
};

std::optional<ParsedName> parseName(const QString& fileName) {
    const QRegularExpressionMatch m = namePattern().match(fileName);
    if (!m.hasMatch()) return std::nullopt;
    const QDateTime time = QDateTime::fromString(m.captured(1), QString::fromUtf16(kTimeFormat));
    if (!time.isValid()) return std::nullopt;
    ParsedName parsed;
    parsed.entry.fileName = fileName;
    parsed.entry.time = time;
    parsed.entry.direction = m.captured(2) == u"hentet" ? HistoryDirection::Fetched : HistoryDirection::Sent;
    parsed.entry.pending = m.captured(2) == QStringView(kPendingName);
    parsed.sequence = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    return parsed;
}

std::vector<ParsedName> parsedEntries(const QString& folder) {
    std::vector<ParsedName> found;
    const QDir dir(folder);
    if (!dir.exists()) return found;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (auto parsed = parseName(name)) found.push_back(std::move(*parsed));
    }
    std::sort(found.begin(), found.end(), [](const ParsedName& a, const ParsedName& b) {
        if (a.entry.time != b.entry.time) return a.entry.time < b.entry.time;
        return a.sequence < b.sequence;
    });
    return found;
}

}  // namespace

QString historyDirectionName(HistoryDirection direction) {
    return direction == HistoryDirection::Sent ? QStringLiteral("sendt") : QStringLiteral("hentet");
}

QString historyEntryKindName(const HistoryEntry& entry) {
    return entry.pending ? QStringLiteral("sendes (uavklart)") : historyDirectionName(entry.direction);
}

TillHistory::TillHistory(QString applicationFolder, int keepDays, const Clock& clock)
    : applicationFolder_(std::move(applicationFolder)), keepDays_(keepDays), clock_(&clock) {}

QString TillHistory::folderOf(const QString& department, const QString& till) const {
    return applicationFolder_ + QStringLiteral("IniFiles/") + QLatin1String(kFolderName) + u'/' +
           tillFileKey(text::trimmed(department), text::trimmed(till)) + u'/';
}

HistoryEntry TillHistory::keep(const QString& department, const QString& till, HistoryDirection direction,
                               const QByteArray& bytes) const {
    return keepAs(department, till, historyDirectionName(direction), bytes);
}

HistoryEntry TillHistory::keepPending(const QString& department, const QString& till, const QByteArray& bytes,
                                      const std::optional<QByteArray>& publishedThen) const {
    const HistoryEntry pending = keepAs(department, till, QString::fromUtf16(kPendingName), bytes);
    if (publishedThen)
        writeFileAtomically(folderOf(department, till) + companionOf(pending.fileName), *publishedThen);
    return pending;
}

std::optional<QByteArray> TillHistory::publishedWhenSent(const QString& department, const QString& till,
                                                         const HistoryEntry& sent) const {
    if (sent.direction != HistoryDirection::Sent) return std::nullopt;
    QFile file(folderOf(department, till) + companionOf(sent.fileName));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Kan ikke lese filen %1: %2").arg(file.fileName(), file.errorString()));
    return bytes;
}

HistoryEntry TillHistory::keepAs(const QString& department, const QString& till, const QString& kind,
                                 const QByteArray& bytes) const {
    const QString folder = folderOf(department, till);
    if (!QDir().mkpath(folder)) throw Error(QStringLiteral("Kan ikke opprette mappen %1").arg(folder));

    const QDateTime now = clock_->now();
    const QString time = now.toString(QString::fromUtf16(kTimeFormat));
    // Free under both names a pending send may have.
    const auto taken = [&](const QString& suffix) {
        return QFile::exists(folder + time + u'_' + kind + suffix) ||
               (kind == QStringView(kPendingName) &&
                (QFile::exists(folder + time + u'_' + historyDirectionName(HistoryDirection::Sent) +
                               suffix) ||
                 QFile::exists(folder + time + QStringLiteral("_publisert") + suffix)));
    };
    QString suffix = QStringLiteral(".ini");
    for (int n = 2; taken(suffix); ++n) suffix = QStringLiteral("-%1.ini").arg(n);
    const QString name = time + u'_' + kind + suffix;
    writeFileAtomically(folder + name, bytes);
    prune(department, till);
    removeLeftOverTemporaries(folder);
    return parseName(name)->entry;
}

HistoryEntry TillHistory::markSent(const QString& department, const QString& till,
                                   const HistoryEntry& pending) const {
    const QString folder = folderOf(department, till);
    HistoryEntry sent = pending;
    sent.fileName.replace(QStringLiteral("_") + QString::fromUtf16(kPendingName),
                          QStringLiteral("_") + historyDirectionName(HistoryDirection::Sent));
    sent.pending = false;
    if (!pending.pending || !QFile::rename(folder + pending.fileName, folder + sent.fileName))
        throw Error(QStringLiteral("Kan ikke merke %1 som sendt i %2").arg(pending.fileName, folder));
    return sent;
}

std::vector<HistoryEntry> TillHistory::entries(const QString& department, const QString& till) const {
    std::vector<HistoryEntry> list;
    for (ParsedName& parsed : parsedEntries(folderOf(department, till)))
        list.push_back(std::move(parsed.entry));
    return list;
}

HistoryEntry TillHistory::entry(const QString& department, const QString& till,
                                const QString& fileName) const {
    const auto parsed = parseName(fileName);
    const QString path = folderOf(department, till) + fileName;
    if (!parsed || !QFile::exists(path))
        throw Error(QStringLiteral("%1 er ikke en lagret fil for avd. %2 kasse %3")
                        .arg(fileName, text::trimmed(department), text::trimmed(till)));
    return parsed->entry;
}

QByteArray TillHistory::read(const QString& department, const QString& till, const QString& fileName) const {
    entry(department, till, fileName);
    QFile file(folderOf(department, till) + fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Kan ikke lese filen %1: %2").arg(file.fileName(), file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Kan ikke lese filen %1: %2").arg(file.fileName(), file.errorString()));
    return bytes;
}

int TillHistory::prune(const QString& department, const QString& till) const {
    if (keepDays_ <= 0) return 0;
    const QString folder = folderOf(department, till);
    const QDateTime oldestKept = clock_->now().addDays(-keepDays_);
    // A name starts with its local time in fixed width, so names sort as
    // their times do. Only a name before a day past the limit (a day covers
    // any shift of the clock) can be old enough; only those are read as a
    // time, which is slow and takes the C library's time-zone lock, so a
    // folder of many files does not hold up workers keeping files at once.
    const QString before = oldestKept.addDays(1).toString(QString::fromUtf16(kTimeFormat));
    int removed = 0;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::NoSort)) {
        if (QStringView(name).left(before.size()) >= before) continue;
        const auto parsed = parseName(name);
        if (parsed && parsed->entry.time < oldestKept && QFile::remove(folder + name)) ++removed;
        if (const QRegularExpressionMatch companion = companionPattern().match(name); companion.hasMatch()) {
            const QDateTime time =
                QDateTime::fromString(companion.captured(1), QString::fromUtf16(kTimeFormat));
            if (time.isValid() && time < oldestKept) QFile::remove(folder + name);
        }
    }
    return removed;
}

}  // namespace tamrik
