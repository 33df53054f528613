/*
 * Checks a restore before it sends a kept file back to a till: restorableFile refuses a file
 * holding no setting, and requireNothingWaitingInTheWay refuses to replace a waiting file unless
 * it is the same file, one the person agreed to, or one this history shows was sent from here.
 */
#include "workbench/TillRestore.h"

#include "data/SettingsFileBytes.h"
#include "support/Text.h"
#include "workbench/SettingsFileParser.h"

namespace tamrik {

namespace {

bool sentFromHere(const QByteArray& bytes, const TillHistory& history, const TillRow& till) {
    const QString department = till.departmentForMessages();
    const QString number = till.tillForMessages();
    // A waiting file counts as sent from here only when its bytes equal, exactly, a file kept
    // under a Sent entry of this till's history.
    for (const HistoryEntry& entry : history.entries(department, number))
        if (entry.direction == HistoryDirection::Sent &&
            history.read(department, number, entry.fileName) == bytes)
            return true;
    return false;
}

}  // namespace

bool holdsAnySetting(const QStringList& lines) {
    const SettingsFileParser file(lines);
    // The first line with an equals sign that does not start with # or / and has a non-empty
    // setting name is enough.
    for (const SettingsFileParser::Section& section : file.sections())
        for (const SettingLine& line : file.linesOf(section))
            if (line.hasEquals() && line.first() != u'#' && line.first() != u'/' &&
                !line.SettingName().isEmpty())
                return true;
    return false;
}

bool ReplaceWaiting::allows(const ExchangeFile& waiting) const {
    // An agreed fingerprint matches only that exact file, so a different file that has arrived
    // since is still refused.
    return any || (only && *only == fingerprintOf(waiting.bytes));
}

QByteArray restorableFile(const TillHistory& history, const QString& codePage, const TillRow& till,
                          const QString& fileName) {
    QByteArray bytes = history.read(till.departmentForMessages(), till.tillForMessages(), fileName);
    // The bytes are decoded only for this check; the kept bytes are returned unchanged.
    if (!holdsAnySetting(SettingsFileBytes::decode(bytes, codePage)))
        throw Error(QStringLiteral("%1 har ingen innstillinger og sendes ikke til avd. %2 kasse %3")
                        .arg(fileName, till.departmentForMessages(), till.tillForMessages()));
    return bytes;
}

void requireNothingWaitingInTheWay(const TillFiles& now, const ReplaceWaiting& replace,
                                   const QByteArray& restored, const TillHistory& history,
                                   const TillRow& till, const QString& fileName) {
    // The very file going back waits already, or a file sent from here that
    // the person restoring sees in this history: nobody else's is replaced.
    if (!now.waiting || now.waiting->bytes == restored || replace.allows(*now.waiting) ||
        sentFromHere(now.waiting->bytes, history, till))
        return;
    const QString described =
        now.waiting->writtenAt.isValid()
            ? QStringLiteral("lagt dit %1 av noen andre")
                  .arg(text::formatDateTime(QLatin1String(text::kLogTimePattern), now.waiting->writtenAt))
            : QStringLiteral("lagt dit av noen andre");
    // The fingerprint travels with the error so that a restore started again can set replace.only
    // to it.
    throw WaitingFileInTheWay(
        QStringLiteral("%1 er ikke sendt tilbake til avd. %2 kasse %3: en fil venter allerede "
                       "på kassen, %4, og den erstattes ikke uten at du bekrefter det")
            .arg(fileName, till.departmentForMessages(), till.tillForMessages(), described),
        described, fingerprintOf(now.waiting->bytes));
}

}  // namespace tamrik
