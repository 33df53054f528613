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
    turn_.start();
}

void ReviewPlanRun::cancel() { end(); }

void ReviewPlanRun::end() {
    turn_.stop();
    if (!running_) return;
    running_ = false;
    position_.reset();
    suspension_.reset();
}

void ReviewPlanRun::step() {
    if (!running_) return;
    std::vector<TillPlan> plans;
    QElapsedTimer spent;
    spent.start();
    try {
        do {
            plans.push_back(planner_->planNext());
        } while (!planner_->done() && spent.elapsed() < slice_.count());
    } catch (const Error& e) {
        end();
        emit planned(plans);
        emit failed(e.message());
        return;
    }
    const bool done = planner_->done();
    if (done) end();  // the grid is refreshed before the last plans are shown
    emit planned(plans);
    if (done)
        emit finished();
    else
        turn_.start();
}

}  // namespace tamrik
