#pragma once

#include "app/RolloutDriver.h"
#include "data/TillLink.h"
#include "ui/TillHistoryDialog.h"
#include "ui/UpdateReviewDialog.h"
#include "workbench/Prompts.h"
#include "workbench/SettingsWorkbench.h"
#include "workbench/UpdatePlan.h"
#include "workbench/WorkflowEvents.h"

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>

class QAction;
class QWidget;

namespace tamrik {

// The review before sending and a till's history: opens the windows over
// the main window and wires them to the update and to a restore.
class ReviewAndHistory : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        QWidget& window;
        SettingsWorkbench& workbench;
        TillLink& link;  // the window's own, for the history and a restore
        Prompts& prompts;
        WorkflowEvents& events;
        QString applicationFolder;
        RolloutDriver::StepRunner runCommand;
        std::function<bool()> immediateEffect;  // "Umiddelbar virkning" for a restore
        // Starts a restore as the window's other runs; `ended` follows its end.
        std::function<void(const RestoreRequest&, std::function<void()> ended)> startRestore;
        std::chrono::milliseconds planSlice;  // how long one turn of the event loop plans the review
    };

    explicit ReviewAndHistory(Dependencies dependencies);
    // An open review goes first: its plan may still hold the table.
    ~ReviewAndHistory() override;

    // Modal to the main window, but not blocking: the review is a window of
    // its own, and its plan is built while it shows (ReviewPlanRun); closing
    // it stops the build. Its "Oppdater" triggers `update`.
    void openReview(std::unique_ptr<UpdatePlanner> planner, QAction* update);
    // The history of a till named by its trimmed numbers.
    void openHistory(const QString& department, const QString& till);
    // The history of the till of the table's current row; nothing without one.
    void openHistoryOfCurrentRow();
    // Sends a kept file back to a till of the working till list (RestoreRequest),
    // off the window's thread; the views that show the till follow its end.
    void restore(const QString& department, const QString& till, const QString& fileName);

    // The windows while they are open.
    UpdateReviewDialog* review() const { return review_.data(); }
    TillHistoryDialog* history() const { return history_.data(); }

signals:
    // A till was sent a file back from its history: its rows are older than
    // what it has now, and the views that show it say so.
    void tillRestored();

private:
    Dependencies d_;
    QPointer<UpdateReviewDialog> review_;
    QPointer<TillHistoryDialog> history_;
};

}  // namespace tamrik
