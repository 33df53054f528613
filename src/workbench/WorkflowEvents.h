#pragma once

#include "workbench/ActivityLog.h"

#include <QString>

namespace tamrik {

// The runs over the tills.
enum class WorkflowActivity { None, Fetching, Updating, ReadingStates, Restoring };

// What the fetch, the update and the restore report while they run: log
// lines, the status line, the start and end of a run and its progress. They
// also ask, while they wait, whether the person wants the run stopped. The
// window turns these into widget state (a fetch disables it, an update blocks
// the commands that could change the table); the command line into lines on
// its terminal. Questions go to Prompts.
class WorkflowEvents : public ActivityLog {
public:
    // The status line.
    virtual void ShowStatus(const QString& text) = 0;

    // A fetch starts (before the tills are chosen) or an update starts (its
    // questions answered, the changed-lines view switched off), and the same
    // run has ended, however it ended. Every start is followed by its end.
    virtual void runStarted(WorkflowActivity activity) {}
    virtual void runFinished(WorkflowActivity activity) {}

    // A run over the tills: `done` of `total` tills are in, `failed` of them
    // failed. The first call (done 0) starts the progress display with its
    // way to cancel; endProgress() ends it.
    virtual void showProgress(int done, int total, int failed) {}
    virtual void endProgress() {}
    // Called every few hundredths of a second while a run is under way,
    // from the event loop.
    virtual void whileRunning() {}
    // Asked as whileRunning() is: true stops the run as FleetRun::cancel()
    // does (Ctrl+C): no further till is started, the ones running finish.
    virtual bool cancelRequested() const { return false; }

    // "312 av 1000 kasser, 4 feil", as the progress reads.
    static QString progressText(int done, int total, int failed) {
        return QStringLiteral("%1 av %2 kasser, %3 feil").arg(done).arg(total).arg(failed);
    }
};

}  // namespace tamrik
