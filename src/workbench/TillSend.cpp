#include "workbench/TillSend.h"

#include "workbench/ChangedWhileWaiting.h"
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
    const TillFiles& now, const std::function<SettingsFileBytes::Decoded(const QByteArray&)>& decode,
    const TillHistory& history) {
    decided_.reset();
    rebuilt_ = false;
    changedOnTill_ = 0;
    const FileStamps stamps = now.stamps();
    const auto linesOf = [&decode](const QByteArray& bytes) { return decode(bytes).lines; };
    // What the till changed on its own while a file of ours waited would be
    // lost when it takes that file up: the waiting file is rebuilt with it.
    const std::optional<ChangedWhileWaiting> changedAtTill =
        changedWhileWaiting(now, history, till_.departmentForMessages(), till_.tillForMessages(), linesOf);
    // Unmoved since the fetch, the till will see next the very file its rows
    // were read from: that its rows change something was settled before the
    // file was built (whyNotSent).
    if (stamps == base_.atFetch && !changedAtTill)
        return TillLink::FileToStore{file_.lines(),
                                     [this](const QStringList& readBack) { file_.checkReadBack(readBack); }};

    const QString till = tillInMessages(till_.Ik_Avdelingsnummer, till_.Ik_Kassenummer);
    const ExchangeFile* next = now.next();
    if (!next)
        throw SendConflict(QStringLiteral("Ny TamrikPOS.ini fil er ikke sendt til %1: kassen har ikke lenger "
                                          "noen TamrikPOS.ini å bygge på")
                               .arg(till),
                           {});
    const SettingsFileBytes::Decoded decoded = decode(next->bytes);
    // Changes applied to text that is not the till's would send it
    // characters it never had.
    if (!decoded.clean())
        throw SendConflict(QStringLiteral("Ny TamrikPOS.ini fil er ikke sendt til %1: kassens nyere fil %2")
                               .arg(till, decoded.problem()),
                           {});
    const SeenSettings seenNext = SeenSettings::ofFile(decoded.lines);
    SeenSettings keptAtTill = seenNext;
    if (changedAtTill) {
        // The waiting file's changes applied to what the till publishes now.
        MovedTillMerge::Result kept =
            MovedTillMerge::merge(changedAtTill->publishedThen, seenNext, changedAtTill->publishedNow);
        if (!kept.conflicts.empty()) {
            const QString named = describeConflicts(kept.conflicts);
            throw SendConflict(QStringLiteral("Ny TamrikPOS.ini fil er ikke sendt til %1: kassen har selv "
                                              "endret det samme som filen som venter på den: %2")
                                   .arg(till, named),
                               std::move(kept.conflicts));
        }
        keptAtTill = std::move(kept.wanted);
        changedOnTill_ += static_cast<int>(changedAtTill->settings.size());
    }
    MovedTillMerge::Result merged =
        MovedTillMerge::merge(SeenSettings::ofFile(base_.lines.unpacked()), file_.asked(), keptAtTill);
    if (!merged.conflicts.empty()) {
        const QString named = describeConflicts(merged.conflicts);
        throw SendConflict(QStringLiteral("Ny TamrikPOS.ini fil er ikke sendt til %1: kassen har endret "
                                          "det samme siden hentingen: %2")
                               .arg(till, named),
                           std::move(merged.conflicts));
    }
    if (stamps != base_.lastSeen) {
        const SettingChanges changes = settingChanges(base_.lastSeenLines.unpacked(), decoded.lines);
        changedOnTill_ += changes.added + changes.changed + changes.removed;
    }
    rebuilt_ = changedOnTill_ > 0;
    if (sendUnchanged_ == UnchangedTills::Skip && !seenNext.firstDifference(merged.wanted)) {
        // Someone else has already brought the till where the person asked.
        return std::nullopt;
    }
    QStringList lines = buildSettingsFile(merged.wanted, till, writtenAt_);
    decided_.emplace(till_, std::move(lines), std::move(merged.wanted));
    const TillFile* file = &*decided_;
    return TillLink::FileToStore{file->lines(),
                                 [file](const QStringList& readBack) { file->checkReadBack(readBack); }};
}

QString rebuiltText(int changedOnTill) {
    return QStringLiteral("bygget på kassens nyere fil: %1 innstillinger endret på kassen siden hentingen")
        .arg(changedOnTill);
}

}  // namespace tamrik
