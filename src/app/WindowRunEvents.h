#pragma once

#include "support/Clock.h"
#include "workbench/WorkflowEvents.h"

#include <functional>

class QWidget;

namespace tamrik {

class LogPage;
class RunStatusBar;
class SettingsPage;
class SettingsWorkbench;

// What the fetch, the update and the restore report, turned into the
// window's state: log lines, the status line, a fetch disabling the window,
// an update blocking the commands, and the run's progress.
class WindowRunEvents : public WorkflowEvents {
public:
    struct Parts {
        QWidget& central;  // disabled while a fetch runs
        SettingsPage& page;
        LogPage& log;
        RunStatusBar& statusBar;
        const SettingsWorkbench& workbench;
        const Clock& clock;                               // the log's times
        std::function<void(bool blocked)> blockCommands;  // while an update writes
        std::function<void()> runEnded;                   // after any run
    };

    explicit WindowRunEvents(Parts parts) : p_(std::move(parts)) {}

    void AddToLog(const QString& text, bool isError) override;
    void ShowStatus(const QString& text) override;
    void runStarted(WorkflowActivity activity) override;
    void runFinished(WorkflowActivity activity) override;
    void showProgress(int done, int total, int failed) override;
    void endProgress() override;

private:
    Parts p_;
};

}  // namespace tamrik
