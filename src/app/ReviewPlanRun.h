#pragma once

#include "support/OrderedWorkPool.h"
#include "workbench/SettingsTable.h"
#include "workbench/UpdatePlan.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace tamrik {

// The review's plan built from the window's own event loop, a slice of tills
// per turn, so that the first tills show at once and the window answers
// meanwhile. Each till's rows are found here, in its file's order (that
// needs the table and the grid); a worker thread writes the file from copies
// of them, counts its changes and tries its code page, and the plans come
// out in the working till list's order.
//
// Until every till's rows are found the table's display is suspended (the planner
// switches the table's filter for each till; the grid sees one refresh, at
// the end) and the table's current row is kept. cancel(), or destroying the
// run, ends it there and then.
class ReviewPlanRun : public QObject {
    Q_OBJECT
public:
    // `slice`: how long one turn of the event loop may plan for (at least one till).
    ReviewPlanRun(std::unique_ptr<UpdatePlanner> planner, SettingsTable& table,
                  std::chrono::milliseconds slice, QObject* parent = nullptr);
    ~ReviewPlanRun() override;

    // Starts from the event loop.
    void start();
    void cancel();
    bool running() const { return running_; }
    int tillCount() const { return planner_->tillCount(); }

signals:
    // The plans of the next tills, in the working till list's order.
    void planned(const std::vector<TillPlan>& plans);
    // Every till is planned.
    void finished();
    // A till could not be planned; the run has stopped.
    void failed(const QString& message);

private:
    void step();
    void releaseTable();
    void end();

    std::unique_ptr<UpdatePlanner> planner_;
    SettingsTable& table_;
    const std::chrono::milliseconds slice_;
    // Released in this order at the end: the current row back, then one refresh.
    std::optional<DisplaySuspension> suspension_;
    std::optional<SavedPosition> position_;
    // A till's plan completed on the worker, or why it could not be.
    struct Completed {
        TillPlan plan;
        QString failure;
    };
    std::unique_ptr<OrderedWorkPool<UpdatePlanner::Draft, Completed>> completing_;
    int handedOut_ = 0;
    QTimer turn_;
    bool running_ = false;
};

}  // namespace tamrik
