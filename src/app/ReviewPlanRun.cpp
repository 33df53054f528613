/*
 * Drives an UpdatePlanner in timer turns: each turn drafts tills on this thread for up to one
 * slice, hands each draft to a one-worker ordered pool that completes it, and emits whatever
 * completed plans are ready in order. The display suspension and saved position live from start
 * until every till is drafted, or until end. end is the single teardown, used by cancel, the
 * destructor, a failure and completion.
 */
#include "app/ReviewPlanRun.h"

#include "support/Error.h"

#include <QElapsedTimer>

namespace tamrik {

ReviewPlanRun::ReviewPlanRun(std::unique_ptr<UpdatePlanner> planner, SettingsTable& table,
                             std::chrono::milliseconds slice, QObject* parent)
    : QObject(parent), planner_(std::move(planner)), table_(table), slice_(slice) {
    turn_.setSingleShot(true);
    turn_.setInterval(0);
    connect(&turn_, &QTimer::timeout, this, &ReviewPlanRun::step);
}

ReviewPlanRun::~ReviewPlanRun() { end(); }

void ReviewPlanRun::start() {
    if (running_) return;
    running_ = true;
    suspension_.emplace(table_);
    position_.emplace(table_);
    // One worker thread; a completion Error becomes a Completed carrying the draft's plan and the
    // message, so it reaches step instead of escaping the worker.
    completing_ = std::make_unique<OrderedWorkPool<UpdatePlanner::Draft, Completed>>(1, [] {
        return [](const UpdatePlanner::Draft& draft) {
            try {
                return Completed{UpdatePlanner::complete(draft), {}};
            } catch (const Error& e) {
                return Completed{draft.plan, e.message()};
            }
        };
    });
    turn_.start(0);
}

void ReviewPlanRun::cancel() { end(); }

void ReviewPlanRun::releaseTable() {
    position_.reset();
    suspension_.reset();
}

void ReviewPlanRun::end() {
    turn_.stop();
    if (!running_) return;
    running_ = false;
    releaseTable();
    if (completing_) completing_->stop();
    completing_.reset();  // the till under way is finished first
}

void ReviewPlanRun::step() {
    if (!running_) return;
    if (!planner_->done()) {
        QElapsedTimer spent;
        spent.start();
        try {
            do {
                completing_->submit(planner_->draftNext());
            } while (!planner_->done() && spent.elapsed() < slice_.count());
        } catch (const Error& e) {
            end();
            emit failed(e.message());
            return;
        }
        // Every till's rows copied: the grid may show the table again while the files are written.
        if (planner_->done()) releaseTable();
    }
    std::vector<TillPlan> plans;
    QString failure;
    while (std::optional<OrderedWorkPool<UpdatePlanner::Draft, Completed>::Outcome> out =
               completing_->tryNext()) {
        if (!out->result) continue;
        if (!out->result->failure.isEmpty()) {
            failure = out->result->failure;
            break;
        }
        plans.push_back(std::move(out->result->plan));
    }
    if (!failure.isEmpty()) {
        end();
        if (!plans.empty()) emit planned(plans);
        emit failed(failure);
        return;
    }
    handedOut_ += int(plans.size());
    // Complete only when every till is drafted and as many plans are out as there are tills; with
    // 10 tills and 7 emitted the run keeps turning at 1 ms until the worker delivers the other 3.
    const bool complete = planner_->done() && handedOut_ >= planner_->tillCount();
    // Ended before the signals, so their handlers already find the run stopped and the table given
    // back.
    if (complete) end();
    if (!plans.empty()) emit planned(plans);
    if (complete)
        emit finished();
    else
        turn_.start(planner_->done() ? 1 : 0);  // only the worker left: look again shortly
}

}  // namespace tamrik
