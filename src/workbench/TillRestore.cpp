#include "workbench/TillRestore.h"

#include "data/SettingsFileBytes.h"
#include "support/Error.h"
#include "workbench/SettingsFileParser.h"
#include "workbench/SettingsFileWriter.h"

namespace tamrik {

namespace {

// Clears the status line however the restore ends.
class StatusCleanup {
public:
    explicit StatusCleanup(WorkflowHost& host) : host_(host) {}
    ~StatusCleanup() {
        try {
            host_.ShowStatus(QString());
        } catch (...) {
            // Clean-up must not replace the failure already on its way.
        }
    }
    StatusCleanup(const StatusCleanup&) = delete;
    StatusCleanup& operator=(const StatusCleanup&) = delete;

private:
    WorkflowHost& host_;
};

}  // namespace

bool holdsAnySetting(const QStringList& lines) {
    const SettingsFileParser file(lines);
    for (const SettingsFileParser::Section& section : file.sections())
        for (const SettingLine& line : file.linesOf(section))
            if (line.hasEquals() && line.first() != u'#' && line.first() != u'/' &&
                !line.SettingName().isEmpty())
                return true;
    return false;
}

TillRestore::TillRestore(TillLink& link, Prompts& prompts, WorkflowHost& host, QString applicationFolder,
                         QString codePage)
    : link_(link),
      prompts_(prompts),
      host_(host),
      applicationFolder_(std::move(applicationFolder)),
      codePage_(std::move(codePage)) {}

void TillRestore::checkRestorable(const QByteArray& bytes, const QString& fileName,
                                  const TillRow& till) const {
    if (!holdsAnySetting(SettingsFileBytes::decode(bytes, codePage_)))
        throw Error(QStringLiteral("%1 har ingen innstillinger og sendes ikke til avd. %2 kasse %3")
                        .arg(fileName, till.departmentForMessages(), till.tillForMessages()));
}

bool TillRestore::restore(const TillRow& till, const QString& fileName) {
    const QString department = till.departmentForMessages();
    const QString tillNumber = till.tillForMessages();
    const QByteArray bytes = link_.history().read(department, tillNumber, fileName);
    checkRestorable(bytes, fileName, till);

    if (!prompts_.askYesNo(
            QStringLiteral("Vil du sende %1 tilbake til avd. %2 kasse %3 som ny TamrikPOS.ini?")
                .arg(fileName, department, tillNumber)))
        return false;
    const bool immediate = host_.immediateEffect();
    if (immediate && !prompts_.askYesNo(QStringLiteral("TamrikPOS vil omstartes. Vil du fortsette?")))
        return false;

    host_.AddToLog(QStringLiteral("Starter gjenoppretting av %1 til avd. %2 kasse %3")
                       .arg(fileName, department, tillNumber),
                   false);
    StatusCleanup cleanup(host_);
    link_.ConnectToTill(till);
    link_.StoreEncodedSettingsFile(bytes, immediate);
    saveLocalCopy(applicationFolder_, till, bytes);
    host_.AddToLog(QStringLiteral("Sendt ny TamrikPOS.ini fil avd. %1 kasse %2")
                       .arg(till.Ik_Avdelingsnummer, tillNumber),
                   false);
    return true;
}

}  // namespace tamrik
