/*
 * Runs a StagedRollout as a chain of FleetRuns on the event loop: start sends the first wave, a
 * single-shot timer then starts readings of the tills until the verdict says the wave took up the
 * file or the rollout stopped, and on take-up the rest is sent. follow keeps the one run under way
 * and calls the next step when it ends. Each rollout call goes through runStep, and a false return
 * ends the rollout as failed. cancel sets the flags and either lets the run under way end the
 * rollout or ends it at once; finish stops the timer, drops the rollout and emits finished.
 */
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
    rollout_ = std::make_unique<StagedRollout>(workflows_, wb_, log_, std::move(plan), immediateEffect);
    waitStarted_ = false;
    sendingTheRest_ = false;
    cancelled_ = false;
    std::unique_ptr<FleetRun> run;
    // If runStep reports a failure or the rollout gives no run, the rollout is dropped and no
    // finished signal goes out.
    if (!runStep_([&] { run = rollout_->start(); }) || !run) {
        rollout_.reset();
        return;
    }
    follow(std::move(run), [this](const FleetRun&, bool ok) { firstWaveSent(ok); });
}

void RolloutDriver::follow(std::unique_ptr<FleetRun> run,
                           std::function<void(const FleetRun& run, bool ok)> then) {
    run_ = std::move(run);
    connect(run_.get(), &FleetRun::ended, this, [this, then = std::move(then)] {
        // Deleted once its signal is done with it.
        FleetRun* ended = run_.release();
        ended->deleteLater();
        // ok is false when rethrowing the run's failure fails under runStep or when the run was
        // cancelled.
        const bool ok = runStep_([ended] { ended->rethrowFailure(); }) && !ended->cancelled();
        // A finish during the run may have dropped the rollout already; then the next step is
        // skipped.
        if (rollout_) then(*ended, ok);
    });
}

namespace {

// One gives "1 kasse"; three gives "3 kasser".
QString tillsText(int count) {
    return count == 1 ? QStringLiteral("1 kasse") : QStringLiteral("%1 kasser").arg(count);
}

}  // namespace

void RolloutDriver::firstWaveSent(bool ok) {
    if (!ok) {
        // Stopped while sending: the questions and the failure have been answered.
        if (cancelled_) return finishCancelled();
        rollout_.reset();
        return;
    }
    rollout_->firstWaveSent();
    waitStarted_ = true;
    emit progress(0, rollout_->waveSize(), rollout_->progress());
    timer_.start(int(rollout_->pollInterval().count()));
}

void RolloutDriver::pollOnce() {
    if (!rollout_) return;
    // A reading already under way defers this look by 100 ms rather than starting a second one.
    if (workflows_.running()) {  // a reading the person started: the next look comes after it
        timer_.start(100);
        return;
    }
    std::unique_ptr<FleetRun> reading;
    if (!runStep_([&] { reading = rollout_->startReading(); })) return finish(End::Kind::Failed);
    // No reading run: the verdict is taken on an empty list of states.
    if (!reading) return weigh({});
    follow(std::move(reading), [this](const FleetRun& run, bool ok) {
        if (!ok) return cancelled_ ? finishCancelled() : finish(End::Kind::Failed);
        weigh(run.states());
    });
}

void RolloutDriver::weigh(const std::vector<TillStateOf>& states) {
    // Stopped is only a default; if the verdict call fails the rollout finishes as failed before
    // the switch.
    StagedRollout::Verdict verdict = StagedRollout::Verdict::Stopped;
    if (!runStep_([&] { verdict = rollout_->verdictOn(states); })) return finish(End::Kind::Failed);
    switch (verdict) {
        case StagedRollout::Verdict::Waiting:
            emit progress(rollout_->takenUp(), rollout_->waveSize(), rollout_->progress());
            timer_.start(int(rollout_->pollInterval().count()));
            return;
        case StagedRollout::Verdict::TakenUp: {
            const int wave = rollout_->waveSize();
            std::unique_ptr<FleetRun> rest;
            if (!runStep_([&] { rest = rollout_->sendTheRest(); })) return finish(End::Kind::Failed);
            // No run for the rest means no other till needed a file, so the rollout completes with
            // the first wave alone.
            if (!rest) return finish(End::Kind::Completed, completedText(wave, false));
            sendingTheRest_ = true;
            waitStarted_ = false;
            follow(std::move(rest), [this, wave](const FleetRun&, bool ok) {
                if (ok) return finish(End::Kind::Completed, completedText(wave, true));
                if (cancelled_)
                    return finish(End::Kind::Cancelled,
                                  QStringLiteral("Utrullingen ble avbrutt mens resten av kassene ble sendt. "
                                                 "Loggen viser hvilke kasser som ikke fikk ny fil."));
                finish(End::Kind::Failed);
            });
            return;
        }
        case StagedRollout::Verdict::Stopped:
            return finish(End::Kind::Stopped,
                          QStringLiteral("Utrullingen stoppet.\n\n") + rollout_->stopReport());
    }
}

// With a wave of 3 and the rest sent, the text names "3 kasser" and says the rest was updated;
// with restSent false it says no other till was to get the file.
QString RolloutDriver::completedText(int wave, bool restSent) {
    // The rest's own closing line in the log counts what each till got.
    return QStringLiteral("Utrullingen er fullført: første bølge (%1) tok filen i bruk%2")
        .arg(tillsText(wave), restSent ? QStringLiteral(", og resten av kassene er oppdatert. Loggen viser "
                                                        "hva hver kasse fikk.")
                                       : QStringLiteral(". Ingen andre kasser skulle ha ny fil."));
}

void RolloutDriver::finishCancelled() {
    finish(End::Kind::Cancelled, rollout_ ? rollout_->stopReport() : QString());
}

void RolloutDriver::cancel() {
    if (!rollout_ || cancelled_) return;
    cancelled_ = true;
    timer_.stop();
    // Sending the rest, the update names the tills it did not reach.
    if (!sendingTheRest_) rollout_->cancel();
    // A run of the rollout under way ends first; the rollout ends with it.
    if (run_) return run_->cancel();
    finishCancelled();
}

// The flags are cleared along with the rollout, so start can begin a fresh one.
void RolloutDriver::finish(End::Kind kind, const QString& text) {
    timer_.stop();
    rollout_.reset();
    waitStarted_ = false;
    sendingTheRest_ = false;
    emit finished(End{kind, text});
}

}  // namespace tamrik
