#pragma once

#include "workbench/FleetRun.h"
#include "workbench/StagedRollout.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace tamrik {

// Drives a staged rollout from the window's own event loop: the first wave
// is sent, then a timer reads the wave's states every poll interval until
// the rollout ends, then the rest is sent. Each of those is a run
// (FleetRun) whose end this driver reacts to; between them the window is an
// ordinary window: nothing waits inside a handler.
class RolloutDriver : public QObject {
    Q_OBJECT
public:
    // Runs one step the way the window runs a command (an error box on
    // failure); false when the step failed.
    using StepRunner = std::function<bool(const std::function<void()>& step)>;

    RolloutDriver(TillWorkflows& workflows, SettingsWorkbench& workbench, ActivityLog& log,
                  StepRunner runStep, QObject* parent = nullptr);
    ~RolloutDriver() override;

    // Sends the first wave; once it is sent, waits for it.
    void start(RolloutPlan plan, bool immediateEffect);
    // Between the first wave and the end: waiting for the first wave to
    // take up its files, or reading their states.
    bool waiting() const { return rollout_ && waitStarted_; }
    // Under way at all (sending included).
    bool active() const { return rollout_ != nullptr; }
    // "Avbryt", closing the window: nothing more is sent; a run of the
    // rollout under way stops as cancelling does, and the rollout ends with it.
    void cancel();

    // How a rollout ended, for the box that says so.
    struct End {
        enum class Kind {
            Completed,  // the first wave took up its files, the rest were sent
            Stopped,    // a till of the first wave diverged or failed, or the wait ran out
            Cancelled,  // "Avbryt" or closing the window
            Failed,     // a send or a reading failed: its error box has said why
        };
        Kind kind = Kind::Failed;
        QString text;  // what the box says; empty for Failed
    };

signals:
    // While waiting: how many of the first wave took up their file.
    void progress(int takenUp, int waveSize, const QString& text);
    // The rollout ended.
    void finished(const tamrik::RolloutDriver::End& end);

private:
    // Keeps `run` until it ends, then calls `then` with it and whether it
    // ended well (a failure has been shown).
    void follow(std::unique_ptr<FleetRun> run, std::function<void(const FleetRun& run, bool ok)> then);
    void firstWaveSent(bool ok);
    void pollOnce();
    void weigh(const std::vector<TillStateOf>& states);
    void finish(End::Kind kind, const QString& text = {});
    void finishCancelled();
    static QString completedText(int wave, bool restSent);

    TillWorkflows& workflows_;
    SettingsWorkbench& wb_;
    ActivityLog& log_;
    StepRunner runStep_;
    QTimer timer_;
    std::unique_ptr<StagedRollout> rollout_;
    std::unique_ptr<FleetRun> run_;
    bool waitStarted_ = false;
    bool sendingTheRest_ = false;
    bool cancelled_ = false;
};

}  // namespace tamrik
