#include "app/WindowRuns.h"

#include "support/Error.h"
#include "workbench/NotSent.h"
#include "workbench/StagedRollout.h"

#include <QTimer>

namespace tamrik {

WindowRuns::WindowRuns(const TillWorkflows::Dependencies& dependencies, RolloutDriver::StepRunner runCommand,
                       std::chrono::milliseconds rolloutPoll)
    : d_(dependencies),
      runCommand_(std::move(runCommand)),
      rolloutPoll_(rolloutPoll),
      workflows_(dependencies),
      rollout_(std::make_unique<RolloutDriver>(workflows_, d_.workbench, d_.events, runCommand_)) {
    connect(rollout_.get(), &RolloutDriver::progress, this, &WindowRuns::rolloutWaiting);
    connect(rollout_.get(), &RolloutDriver::finished, this, [this](const RolloutDriver::End& end) {
        emit rolloutFinished(closing_ || closeAfterRun_ ? RolloutDriver::End{} : end);
        closeWhenAsked();
    });
}

WindowRuns::~WindowRuns() {
    // A run still under way (a test ends) stops while the widgets it reports
    // to are all there; its workers under way finish first.
    rollout_.reset();
    run_.reset();
}

void WindowRuns::fetch() { follow(workflows_.startFetch()); }

void WindowRuns::update(bool immediateEffect) { follow(workflows_.startUpdate(immediateEffect)); }

void WindowRuns::startRollout(const RolloutChoice& choice, bool immediateEffect) {
    RolloutPlan plan;
    if (choice.selectedTills) {
        QSet<TillKey> chosen;
        for (int recId : d_.grid.selectedRecIds())
            if (const SettingsRow* row = d_.workbench.memInnstilling().findByRecId(recId))
                chosen.insert(row->till());
        // In the till list's order, as the command line names them.
        std::vector<TillKey> named;
        const TillList& tills = d_.workbench.memKasse();
        for (int i = 0; i < tills.count(); ++i)
            if (chosen.contains(tills.at(i).key())) named.push_back(tills.at(i).key());
        plan.firstWave = namedFirstWave(d_.workbench, d_.grid, named);
    } else {
        plan.firstWave = firstTillsToSend(d_.workbench, d_.grid, choice.firstWaveSize);
    }
    if (plan.firstWave.empty())
        throw Error(
            QStringLiteral("Ingen kasse i første bølge kan få ny fil: velg kasser med innstillinger"));
    plan.wait = choice.wait;
    plan.poll = rolloutPoll_;
    rollout_->start(std::move(plan), immediateEffect);
}

void WindowRuns::readStates() {
    if (workflows_.running()) return;  // a rollout is reading them right now
    follow(workflows_.startReadingStates());
}

void WindowRuns::restore(const RestoreRequest& request, std::function<void()> ended) {
    if (rollout_->active())
        throw Error(QStringLiteral("En utrulling pågår; vent til den er ferdig eller avbryt den"));
    std::unique_ptr<FleetRun> run = workflows_.startRestore(request);
    if (!run) return;
    run_ = std::move(run);
    connect(run_.get(), &FleetRun::ended, this, [this, request, ended = std::move(ended)] {
        FleetRun* finished = run_.release();
        finished->deleteLater();
        std::optional<RestoreRequest> again;
        runCommand_([&] {
            try {
                finished->rethrowFailure();
            } catch (const WaitingFileInTheWay& inTheWay) {
                if (closeAfterRun_) return;
                const QString question =
                    QStringLiteral(
                        "Avd. %1 kasse %2 har allerede en fil som venter, %3.\n\nVil du erstatte den med %4?")
                        .arg(request.till.departmentForMessages(), request.till.tillForMessages(),
                             inTheWay.described(), request.fileName);
                if (!d_.prompts.askYesNo(question, Prompts::Tone::Warning, Prompts::Default::No)) return;
                again = request;
                again->replace.only = inTheWay.fingerprint();
                again->ask = false;
            }
        });
        if (again)
            QTimer::singleShot(
                0, this, [this, request = *again, ended] { runCommand_([&] { restore(request, ended); }); });
        else if (ended)
            ended();
        closeWhenAsked();
    });
}

void WindowRuns::follow(std::unique_ptr<FleetRun> run) {
    if (!run) return closeWhenAsked();
    run_ = std::move(run);
    connect(run_.get(), &FleetRun::ended, this, [this] {
        // Deleted once its signal is done with it.
        FleetRun* ended = run_.release();
        ended->deleteLater();
        runCommand_([ended] { ended->rethrowFailure(); });
        closeWhenAsked();
    });
}

void WindowRuns::closeWhenAsked() {
    // Later: the run's own clean-up and error box come first.
    if (closeAfterRun_) QTimer::singleShot(0, this, &WindowRuns::closeRequested);
}

void WindowRuns::stopRun() {
    if (rollout_->active())
        rollout_->cancel();  // with the run it has under way
    else
        workflows_.requestCancel();
}

bool WindowRuns::cancel() {
    if (rollout_->waiting() && !workflows_.running()) {
        rollout_->cancel();
        return false;
    }
    if (!workflows_.running()) return false;
    stopRun();
    return true;
}

WindowRuns::CloseVerdict WindowRuns::closeVerdict() {
    if (rollout_->waiting()) {
        if (closeAfterRun_) return CloseVerdict::Stay;  // asked already; the rollout's reading is stopping
        if (!d_.prompts.askYesNo(QString::fromUtf8(kCloseDuringRolloutQuestion), Prompts::Tone::Warning))
            return CloseVerdict::Stay;
        const bool reading = workflows_.running();
        closing_ = !reading;
        rollout_->cancel();
        if (!reading) return CloseVerdict::Close;
        closeAfterRun_ = true;
        return CloseVerdict::Stay;
    }
    if (workflows_.running()) {
        if (closeAfterRun_) return CloseVerdict::Stay;  // asked already; the run is stopping
        const TillWorkflows::Activity activity = workflows_.activity();
        const char* question = activity == TillWorkflows::Activity::Updating    ? kCloseDuringUpdateQuestion
                               : activity == TillWorkflows::Activity::Restoring ? kCloseDuringRestoreQuestion
                                                                                : kCloseDuringFetchQuestion;
        if (d_.prompts.askYesNo(QString::fromUtf8(question), Prompts::Tone::Warning)) {
            closeAfterRun_ = true;
            stopRun();
        }
        return CloseVerdict::Stay;
    }
    // Asked and answered during the run: its changes are given up.
    return closeAfterRun_ ? CloseVerdict::Close : CloseVerdict::NoRun;
}

}  // namespace tamrik
