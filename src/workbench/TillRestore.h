#pragma once

#include "data/TillFiles.h"
#include "data/TillHistory.h"
#include "data/TillList.h"
#include "support/Error.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace tamrik {

// Whether a restore may replace a file already waiting for the till: none,
// exactly the one a person was shown and agreed to replace, or any.
struct ReplaceWaiting {
    bool any = false;
    std::optional<QByteArray> only;  // fingerprint of the waiting file agreed to
    bool allows(const ExchangeFile& waiting) const;
};

// A restore found a file waiting for the till that it was not told it may
// replace: nothing was sent.
class WaitingFileInTheWay : public Error {
public:
    WaitingFileInTheWay(const QString& message, QString described, QByteArray fingerprint)
        : Error(message), described_(std::move(described)), fingerprint_(std::move(fingerprint)) {}
    // "lagt dit 13.12.26 23:43 av noen andre"
    const QString& described() const { return described_; }
    const QByteArray& fingerprint() const { return fingerprint_; }

private:
    QString described_;
    QByteArray fingerprint_;
};

// A file kept in a till's history, sent back to it as its new settings file,
// byte for byte, the way an update sends a file: the same questions, the
// same store under the lock (a new BO_ID, status 2 under "Umiddelbar
// virkning"), the local copy, the log line "Sendt ny TamrikPOS.ini fil ..."
// and a new entry in the history (TillWorkflows::startRestore).
struct RestoreRequest {
    TillRow till;
    QString fileName;
    bool immediateEffect = false;
    ReplaceWaiting replace;
    // false: the person has answered the questions already (the restore is
    // started again after agreeing to replace a waiting file).
    bool ask = true;
};

// The kept file's bytes. A file in which the till would find no setting is
// refused: it would wipe the till's whole configuration.
QByteArray restorableFile(const TillHistory& history, const QString& codePage, const TillRow& till,
                          const QString& fileName);

// Throws WaitingFileInTheWay when a file waits for the till (as read under
// the store's lock) that `replace` does not allow; `history` tells whether it
// was sent from here.
void requireNothingWaitingInTheWay(const TillFiles& now, const ReplaceWaiting& replace,
                                   const QByteArray& restored, const TillHistory& history,
                                   const TillRow& till, const QString& fileName);

// Whether a till reading these lines finds at least one setting.
bool holdsAnySetting(const QStringList& lines);

}  // namespace tamrik
