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
    const QString codePage = planner_->codePage();
    assessing_ = std::make_unique<OrderedWorkPool<TillPlan, TillPlan>>(1, [codePage] {
        return [codePage](const TillPlan& built) {
            TillPlan plan = built;
            UpdatePlanner::assess(plan, codePage);
            return plan;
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
    if (assessing_) assessing_->stop();
    assessing_.reset();  // the till under way is finished first
}

void ReviewPlanRun::step() {
    if (!running_) return;
    if (!planner_->done()) {
        QElapsedTimer spent;
        spent.start();
        try {
            do {
                assessing_->submit(planner_->buildNext());
            } while (!planner_->done() && spent.elapsed() < slice_.count());
        } catch (const Error& e) {
            end();
            emit failed(e.message());
            return;
        }
        // Every file built: the grid may show the table again while the rest are assessed.
        if (planner_->done()) releaseTable();
    }
    std::vector<TillPlan> plans;
    while (std::optional<OrderedWorkPool<TillPlan, TillPlan>::Outcome> out = assessing_->tryNext())
        if (out->result) plans.push_back(std::move(*out->result));
    handedOut_ += int(plans.size());
    const bool complete = planner_->done() && handedOut_ >= planner_->tillCount();
    if (complete) end();
    if (!plans.empty()) emit planned(plans);
    if (complete)
        emit finished();
    else
        turn_.start(planner_->done() ? 1 : 0);  // only the worker left: look again shortly
}

}  // namespace tamrik
