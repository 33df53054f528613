#include "workbench/TillSend.h"

#include "workbench/SettingText.h"
#include "workbench/UpdatePlan.h"

namespace tamrik {

TillSend::TillSend(const TillRow& till, TillFile file, TillBase base, QDateTime writtenAt,
                   UnchangedTills unchanged)
    : till_(till),
      file_(std::move(file)),
      base_(std::move(base)),
      writtenAt_(std::move(writtenAt)),
      sendUnchanged_(unchanged) {}

std::optional<TillLink::FileToStore> TillSend::decide(
    const TillFiles& now, const std::function<SettingsFileBytes::Decoded(const QByteArray&)>& decode) {
    decided_.reset();
    rebuilt_ = false;
    changedOnTill_ = 0;
    const FileStamps stamps = now.stamps();
    const TillFile* file = &file_;
    // Unmoved since the fetch, the till will see next the very file its rows
    // were read from: that its rows change something was settled before the
    // file was built (whyNotSent).
    if (stamps != base_.atFetch) {
        const QString till = tillInMessages(till_.Ik_Avdelingsnummer, till_.Ik_Kassenummer);
        const ExchangeFile* next = now.next();
        if (!next)
            throw SendConflict(
                QStringLiteral("Ny TamrikPOS.ini fil er ikke sendt til %1: kassen har ikke lenger noen "
                               "TamrikPOS.ini å bygge på")
                    .arg(till),
                {});
        const SettingsFileBytes::Decoded decoded = decode(next->bytes);
        // Changes applied to text that is not the till's would send it
        // characters it never had.
        if (!decoded.clean())
            throw SendConflict(
                QStringLiteral("Ny TamrikPOS.ini fil er ikke sendt til %1: kassens nyere fil %2")
                    .arg(till, decoded.problem()),
                {});
        const QStringList& nowLines = decoded.lines;
        MovedTillMerge::Result merged = MovedTillMerge::merge(SeenSettings::ofFile(base_.lines.unpacked()),
                                                              file_.asked(), SeenSettings::ofFile(nowLines));
        if (!merged.conflicts.empty()) {
            const QString named = describeConflicts(merged.conflicts);
            throw SendConflict(QStringLiteral("Ny TamrikPOS.ini fil er ikke sendt til %1: kassen har endret "
                                              "det samme siden hentingen: %2")
                                   .arg(till, named),
                               std::move(merged.conflicts));
        }
        if (stamps != base_.lastSeen) {
            const SettingChanges changes = settingChanges(base_.lastSeenLines.unpacked(), nowLines);
            changedOnTill_ = changes.added + changes.changed + changes.removed;
            rebuilt_ = changedOnTill_ > 0;
        }
        if (sendUnchanged_ == UnchangedTills::Skip &&
            !SeenSettings::ofFile(nowLines).firstDifference(merged.wanted)) {
            // Someone else has already brought the till where the person asked.
            return std::nullopt;
        }
        QStringList lines = buildSettingsFile(merged.wanted, till, writtenAt_);
        decided_.emplace(till_, std::move(lines), std::move(merged.wanted));
        file = &*decided_;
    }
    return TillLink::FileToStore{file->lines(),
                                 [file](const QStringList& readBack) { file->checkReadBack(readBack); }};
}

QString rebuiltText(int changedOnTill) {
    return QStringLiteral("bygget på kassens nyere fil: %1 innstillinger endret på kassen siden hentingen")
        .arg(changedOnTill);
}

}  // namespace tamrik
