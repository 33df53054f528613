#pragma once

#include "data/TillLink.h"
#include "support/Error.h"
#include "workbench/FetchedFiles.h"
#include "workbench/MovedTillMerge.h"
#include "workbench/NotSent.h"
#include "workbench/SettingsFileWriter.h"

#include <QDateTime>
#include <optional>
#include <vector>

namespace tamrik {

// The till's new state and the person's changes disagree: the till is not
// sent a file.
class SendConflict : public Error {
public:
    SendConflict(const QString& message, std::vector<SettingConflict> conflicts)
        : Error(message), conflicts_(std::move(conflicts)) {}
    const std::vector<SettingConflict>& conflicts() const { return conflicts_; }

private:
    std::vector<SettingConflict> conflicts_;
};

// The update sent every till it could, but left these tills without a file
// because of conflicts.
class TillsInConflict : public Error {
public:
    using Error::Error;
};

// One till's send, decided at the moment of the store from the till's files
// as they are then (under the lock that keeps other writers out). When
// neither file changed since the fetch, the file built from the rows goes.
// Otherwise the person's changes are applied to what the till will see now
// (MovedTillMerge), and a conflict stops the send. A file in which the till
// would see exactly what it will see next is not stored (unless `unchanged`
// says to send such files too): once waiting, it would only replace whatever
// the till changes before taking it up. Lives on a worker thread for one store.
class TillSend {
public:
    TillSend(const TillRow& till, TillFile file, TillBase base, QDateTime writtenAt,
             UnchangedTills unchanged = UnchangedTills::Skip);

    // For TillLink::storeDecidedSettingsFile: the file to store, or none when
    // it would change nothing the till sees. `decode` reads a file's bytes as
    // the till's link reads them. A file of ours waiting beside a file the
    // till published since (`history` keeps what it had published when ours
    // was stored) is the till's own change, kept in the new file, or a
    // conflict when the waiting file changed the same setting.
    std::optional<TillLink::FileToStore> decide(
        const TillFiles& now, const std::function<SettingsFileBytes::Decoded(const QByteArray&)>& decode,
        const TillHistory& history);

    // After decide(): whether the file was rebuilt on the till's newer files,
    // and how many settings the till's own files changed since this tool
    // last looked (at the fetch, or at its own last send).
    bool rebuilt() const { return rebuilt_; }
    int changedOnTill() const { return changedOnTill_; }
    const QStringList& lines() const { return decided_ ? decided_->lines() : file_.lines(); }

private:
    TillRow till_;
    TillFile file_;
    TillBase base_;
    QDateTime writtenAt_;
    UnchangedTills sendUnchanged_;
    std::optional<TillFile> decided_;  // the rebuilt file
    bool rebuilt_ = false;
    int changedOnTill_ = 0;
};

// "bygget på kassens nyere fil: 2 innstillinger endret på kassen siden hentingen"
QString rebuiltText(int changedOnTill);

}  // namespace tamrik
