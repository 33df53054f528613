#pragma once

#include "workbench/ActivityLog.h"

#include <QString>

namespace tamrik {

// What the fetch and update workflows need of the main window.
class WorkflowHost : public ActivityLog {
public:
    // The status line; lets pending window messages run.
    virtual void ShowStatus(const QString& text) = 0;
    // The whole window takes user input or not (off while fetching).
    virtual void setInputEnabled(bool enabled) = 0;
    // Commands that could change the table or start another workflow (off
    // while updating; the window stays enabled and painted).
    virtual void setCommandsBlocked(bool blocked) = 0;
    // "Oppdater endringer..." becomes available.
    virtual void enableUpdate() = 0;
    // The grid's focus to its first row, the selection following.
    virtual void focusFirstRow() = 0;
    // "Umiddelbar virkning" is checked.
    virtual bool immediateEffect() const = 0;
    // The grid's own row filter holds at least one condition.
    virtual bool gridFilterActive() const = 0;
    // Unchecks "Vis kun linjer med endringer" (its click handler runs when
    // it was checked).
    virtual void uncheckChangedLinesView() = 0;

    // A run over the tills: `done` of `total` tills are in, `failed` of them
    // failed. The first call (done 0) starts the progress display with its
    // way to cancel; endProgress() ends it.
    virtual void showProgress(int done, int total, int failed) {}
    virtual void endProgress() {}
    // Called at least every few hundredths of a second while tills are
    // worked on: lets pending window messages run.
    virtual void keepResponsive() {}
    // The person asked to stop the run ("Avbryt", Ctrl+C, closing the
    // window): no further till is started, the ones running finish.
    virtual bool cancelRequested() const { return false; }

    // "312 av 1000 kasser, 4 feil", as the progress reads.
    static QString progressText(int done, int total, int failed) {
        return QStringLiteral("%1 av %2 kasser, %3 feil").arg(done).arg(total).arg(failed);
    }
};

}  // namespace tamrik
