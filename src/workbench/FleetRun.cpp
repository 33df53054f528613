#include "workbench/FleetRun.h"

#include <QEventLoop>

namespace tamrik {

namespace {
// How often the run looks at its progress and at a cancel while it waits.
constexpr int kTickMs = 20;
}  // namespace

FleetRun::FleetRun(WorkflowEvents& events, WorkflowActivity activity) : events_(events), activity_(activity) {
    ticker_.setInterval(kTickMs);
    connect(&ticker_, &QTimer::timeout, this, &FleetRun::tick);
}

FleetRun::~FleetRun() = default;

void FleetRun::begin() {
    ticker_.start();
    wake();
}

void FleetRun::wake() {
    if (pumpPosted_.exchange(true)) return;
    QMetaObject::invokeMethod(this, &FleetRun::pump, Qt::QueuedConnection);
}

void FleetRun::cancel() {
    if (finished_ || cancelled_) return;
    cancelled_ = true;
    stopWorkers();
    // The tills never started come back at once, without a result.
    wake();
}

void FleetRun::rethrowFailure() const {
    if (failure_) std::rethrow_exception(failure_);
}

void FleetRun::tick() {
    if (finished_) return;
    if (!cancelled_ && events_.cancelRequested()) cancel();
    showProgress();
    events_.whileRunning();
    wake();
}

void FleetRun::pump() {
    pumpPosted_ = false;
    if (finished_) return;
    // Looked at with every result too: a fast fleet may finish between ticks.
    if (!cancelled_ && events_.cancelRequested()) cancel();
    try {
        if (step()) {
            wake();
            return;
        }
        if (!allApplied()) return;
        complete();
    } catch (...) {
        finish(std::current_exception());
        return;
    }
    finish(nullptr);
}

void FleetRun::finish(std::exception_ptr failure) {
    failure_ = std::move(failure);
    finished_ = true;
    ticker_.stop();
    try {
        release();
        events_.endProgress();
        events_.runFinished(activity_);
        events_.ShowStatus(QString());
    } catch (...) {
        // The failure that ended the run comes first.
        if (!failure_) failure_ = std::current_exception();
    }
    emit ended();
}

void runToEnd(FleetRun& run) {
    if (run.isFinished()) return;
    QEventLoop loop;
    QObject::connect(&run, &FleetRun::ended, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace tamrik
