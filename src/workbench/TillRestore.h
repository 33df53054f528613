#pragma once

#include "data/TillLink.h"
#include "data/TillList.h"
#include "workbench/Prompts.h"
#include "workbench/WorkflowEvents.h"

namespace tamrik {

// Sends a file kept in a till's history back to it as its new settings file,
// byte for byte, the way an update sends a file: the same questions, the
// same store (a new BO_ID, status 2 under "Umiddelbar virkning"), the local
// copy, the log line "Sendt ny TamrikPOS.ini fil ..." and a new entry in the
// history. A file in which the till would find no setting is never sent: it
// would wipe the till's whole configuration.
class TillRestore {
public:
    TillRestore(TillLink& link, Prompts& prompts, WorkflowEvents& events, QString applicationFolder);

    // Returns false when a question was answered No: nothing was sent.
    // Stored with status 2 when `immediateEffect` ("Umiddelbar virkning").
    // Failures go on to the caller after the status line is cleared.
    bool restore(const TillRow& till, const QString& fileName, bool immediateEffect);

    // Throws when the kept file holds no setting the till would read.
    void checkRestorable(const QByteArray& bytes, const QString& fileName, const TillRow& till) const;

private:
    TillLink& link_;
    Prompts& prompts_;
    WorkflowEvents& events_;
    QString applicationFolder_;
};

// Whether a till reading these lines finds at least one setting.
bool holdsAnySetting(const QStringList& lines);

}  // namespace tamrik
