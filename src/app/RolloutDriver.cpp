#include "app/RolloutDriver.h"

namespace tamrik {

RolloutDriver::RolloutDriver(TillWorkflows& workflows, SettingsWorkbench& workbench, ActivityLog& log,
                             StepRunner runStep, QObject* parent)
    : QObject(parent), workflows_(workflows), wb_(workbench), log_(log), runStep_(std::move(runStep)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &RolloutDriver::pollOnce);
}

RolloutDriver::~RolloutDriver() = default;

void RolloutDriver::start(RolloutPlan plan, bool immediateEffect) {
    const auto poll = plan.poll;
    rollout_ = std::make_unique<StagedRollout>(workflows_, wb_, log_, std::move(plan), immediateEffect);
    bool started = false;
    if (!runStep_([&] { started = rollout_->start(); }) || !started) {
        rollout_.reset();
        return;
    }
    emit progress(0, rollout_->waveSize(), rollout_->progress());
    timer_.start(int(poll.count()));
}

void RolloutDriver::pollOnce() {
    if (!rollout_) return;
    if (workflows_.running()) {  // a reading the person started: the next look comes after it
        timer_.start(100);
        return;
    }
    StagedRollout::Verdict verdict = StagedRollout::Verdict::Stopped;
    if (!runStep_([&] { verdict = rollout_->poll(); })) return finish(false);
    switch (verdict) {
        case StagedRollout::Verdict::Waiting:
            emit progress(rollout_->takenUp(), rollout_->waveSize(), rollout_->progress());
            timer_.start(int(rollout_->pollInterval().count()));
            return;
        case StagedRollout::Verdict::TakenUp:
            return finish(runStep_([this] { rollout_->sendTheRest(); }));
        case StagedRollout::Verdict::Stopped:
            return finish(false);
    }
}

void RolloutDriver::cancel() {
    if (!rollout_ || !timer_.isActive()) return;
    timer_.stop();
    rollout_->cancel();
    finish(false);
}

void RolloutDriver::finish(bool allSent) {
    timer_.stop();
    rollout_.reset();
    emit finished(allSent);
}

}  // namespace tamrik
