#include "workbench/ChangedWhileWaiting.h"

namespace tamrik {

namespace {

QString nameOf(const SeenSettings::Setting& s) { return QStringLiteral("[%1] %2").arg(s.section, s.name); }

// The kept send whose file is the one waiting: the newest such, as the same
// file may have been sent more than once.
std::optional<HistoryEntry> sendOfWaitingFile(const QByteArray& waiting, const TillHistory& history,
                                              const QString& department, const QString& till) {
    const std::vector<HistoryEntry> entries = history.entries(department, till);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->direction == HistoryDirection::Sent &&
            history.read(department, till, it->fileName) == waiting)
            return *it;
    return std::nullopt;
}

}  // namespace

QStringList settingsThatDiffer(const SeenSettings& a, const SeenSettings& b) {
    QStringList names;
    for (const SeenSettings::Setting& s : a.settings()) {
        const SeenSettings::Setting* there = b.find(s.section, s.name);
        if (!there || there->value != s.value) names << nameOf(s);
    }
    for (const SeenSettings::Setting& s : b.settings())
        if (!a.find(s.section, s.name)) names << nameOf(s);
    return names;
}

std::optional<ChangedWhileWaiting> changedWhileWaiting(
    const TillFiles& files, const TillHistory& history, const QString& department, const QString& till,
    const std::function<QStringList(const QByteArray&)>& decode) {
    if (!files.waiting || !files.published) return std::nullopt;
    const std::optional<HistoryEntry> send =
        sendOfWaitingFile(files.waiting->bytes, history, department, till);
    if (!send) return std::nullopt;
    const std::optional<QByteArray> then = history.publishedWhenSent(department, till, *send);
    if (!then || *then == files.published->bytes) return std::nullopt;
    ChangedWhileWaiting changed{
        SeenSettings::ofFile(decode(*then)), SeenSettings::ofFile(decode(files.published->bytes)), {}};
    changed.settings = settingsThatDiffer(changed.publishedNow, changed.publishedThen);
    if (changed.settings.isEmpty()) return std::nullopt;
    return changed;
}

QString lostOnTakeUpText(const QStringList& settings) {
    const bool one = settings.size() == 1;
    return QStringLiteral("kassen har endret %1 etter sendingen; %2 går tapt når filen tas i bruk")
        .arg(settings.join(QStringLiteral(", ")),
             one ? QStringLiteral("endringen") : QStringLiteral("endringene"));
}

}  // namespace tamrik
