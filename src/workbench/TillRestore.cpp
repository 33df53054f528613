#include "workbench/TillRestore.h"

#include "support/Text.h"

#include "support/CleanupOnExit.h"
#include "support/Error.h"
#include "workbench/NotSent.h"
#include "workbench/SettingsFileParser.h"
#include "workbench/SettingsFileWriter.h"

namespace tamrik {

bool holdsAnySetting(const QStringList& lines) {
    const SettingsFileParser file(lines);
    for (const SettingsFileParser::Section& section : file.sections())
        for (const SettingLine& line : file.linesOf(section))
            if (line.hasEquals() && line.first() != u'#' && line.first() != u'/' &&
                !line.SettingName().isEmpty())
                return true;
    return false;
}

TillRestore::TillRestore(TillLink& link, Prompts& prompts, WorkflowEvents& events, QString applicationFolder)
    : link_(link), prompts_(prompts), events_(events), applicationFolder_(std::move(applicationFolder)) {}

void TillRestore::checkRestorable(const QByteArray& bytes, const QString& fileName,
                                  const TillRow& till) const {
    if (!holdsAnySetting(link_.readSettingsFile(bytes)))
        throw Error(QStringLiteral("%1 har ingen innstillinger og sendes ikke til avd. %2 kasse %3")
                        .arg(fileName, till.departmentForMessages(), till.tillForMessages()));
}

bool TillRestore::restore(const TillRow& till, const QString& fileName, bool immediate) {
    const QString department = till.departmentForMessages();
    const QString tillNumber = till.tillForMessages();
    const QByteArray bytes = link_.history().read(department, tillNumber, fileName);
    checkRestorable(bytes, fileName, till);

    if (!prompts_.askYesNo(
            QStringLiteral("Vil du sende %1 tilbake til avd. %2 kasse %3 som ny TamrikPOS.ini?")
                .arg(fileName, department, tillNumber),
            Prompts::Tone::Confirmation, Prompts::Default::No))
        return false;
    if (immediate && !prompts_.confirmRestart()) return false;

    events_.AddToLog(QStringLiteral("Starter gjenoppretting av %1 til avd. %2 kasse %3")
                         .arg(fileName, department, tillNumber),
                     false);
    // The status line is cleared however the restore ends.
    const CleanupOnExit clearStatus([this] { events_.ShowStatus(QString()); });
    try {
        link_.connectToTill(till);
        link_.storeEncodedSettingsFile(bytes, immediate);
    } catch (const Error& e) {
        // A restore that did not reach the till says so in the log too.
        events_.AddToLog(QStringLiteral("Klarte ikke å sende %1 tilbake til avd. %2 kasse %3: %4")
                             .arg(fileName, department, tillNumber, text::escapedControls(e.message())),
                         true);
        throw;
    }
    saveLocalCopy(applicationFolder_, till, bytes);
    events_.AddToLog(sentLine(till), false);
    return true;
}

}  // namespace tamrik
