#pragma once

#include "support/Clock.h"
#include "workbench/ActivityLog.h"
#include "workbench/GridRows.h"
#include "workbench/SettingsWorkbench.h"
#include "workbench/TillWorkflows.h"

#include <QDateTime>
#include <chrono>
#include <functional>
#include <vector>

namespace tamrik {

// A first wave of the tills of the last fetch, and how long to wait for it.
struct RolloutPlan {
    std::vector<TillKey> firstWave;
    std::chrono::milliseconds wait{0};
    std::chrono::milliseconds poll{std::chrono::seconds(30)};
    // Whether tills whose file would change nothing are sent one all the same.
    UnchangedTills unchanged = UnchangedTills::Skip;
};

// The first `count` tills of the working till list, in its order, that the
// update would send a file (a till it would pass over could never take one up).
std::vector<TillKey> firstTillsToSend(const SettingsWorkbench& workbench, const GridRows& grid, int count,
                                      UnchangedTills unchanged = UnchangedTills::Skip);
// A first wave of the tills a person named, in the order named, each once.
// Every named till must be one the update would send a file (else it could
// never take one up, and the wave could only run out its wait): the first
// that is not is refused with an Error naming it and why, before anything
// is sent.
std::vector<TillKey> namedFirstWave(const SettingsWorkbench& workbench, const GridRows& grid,
                                    const std::vector<TillKey>& named,
                                    UnchangedTills unchanged = UnchangedTills::Skip);

// A staged rollout: the first wave is sent, its tills' states are read until
// every one of them has taken up its file (then the rest are sent, each
// checked at its send as any send is), or one of them diverges or cannot be
// read, or the wait runs out (then nothing more is sent). It moves one step
// per call, so a window drives it from its event loop and the command line
// from a loop; it never waits itself.
class StagedRollout {
public:
    // The wait is timed by the workflows' clock.
    StagedRollout(TillWorkflows& workflows, SettingsWorkbench& workbench, ActivityLog& log, RolloutPlan plan,
                  bool immediateEffect);

    // Each step that works on the tills is a run (FleetRun) the caller
    // drives to its end. start(): the first wave's update, with the update's
    // questions; nothing when a question was answered No (nothing sent). A
    // failure of the send ends that run (FleetRun::rethrowFailure); nothing
    // more is sent then. Once it has ended well, firstWaveSent() starts the wait.
    std::unique_ptr<FleetRun> start();
    void firstWaveSent();

    enum class Verdict { Waiting, TakenUp, Stopped };
    // Reads the first wave's states once; verdictOn() weighs them, each by
    // the till it is about. Stopped: a till diverged or could not be read,
    // or the wait ran out; each such till has its "!!" line and the tills
    // left unsent are named.
    std::unique_ptr<FleetRun> startReading();
    Verdict verdictOn(const std::vector<TillStateOf>& states);
    // Every till of the first wave took up its file: the rest are sent,
    // without asking again. Nothing when no till is left.
    std::unique_ptr<FleetRun> sendTheRest();
    // A person stopped the waiting (Ctrl+C, "Avbryt"): nothing more is sent.
    void cancel();

    // "bølge 1: 2 av 5 har tatt i bruk, venter inntil 14:30"
    QString progress() const;
    // Why the rollout stopped, for a person: which tills, in which state,
    // what they see, and which tills were left without their file; empty
    // while it has not stopped.
    const QString& stopReport() const { return stopReport_; }
    // How many tills are left that would get a file (not in the first wave).
    int restGettingAFile() const;
    const QDateTime& deadline() const { return deadline_; }
    int takenUp() const { return takenUp_; }
    int waveSize() const { return int(plan_.firstWave.size()); }
    std::chrono::milliseconds pollInterval() const { return plan_.poll; }

private:
    void stop(const QString& why, const QString& report);
    QString nameOf(const TillKey& till) const;
    // The tills outside the first wave that would get a file, in list order.
    QStringList restWithAFile() const;

    TillWorkflows& workflows_;
    SettingsWorkbench& wb_;
    ActivityLog& log_;
    RolloutPlan plan_;
    bool immediate_;
    const Clock& clock_;
    QDateTime deadline_;
    int takenUp_ = 0;
    QString stopReport_;
};

}  // namespace tamrik
