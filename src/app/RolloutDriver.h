#pragma once

#include "workbench/StagedRollout.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace tamrik {

// Drives a staged rollout from the window's own event loop: the first wave
// is sent, then a timer reads the wave's states every poll interval until
// the rollout ends. Between two readings the window is an ordinary window:
// nothing waits inside a handler.
class RolloutDriver : public QObject {
    Q_OBJECT
public:
    // Runs one step the way the window runs a command (an error box on
    // failure); false when the step failed.
    using StepRunner = std::function<bool(const std::function<void()>& step)>;

    RolloutDriver(TillWorkflows& workflows, SettingsWorkbench& workbench, ActivityLog& log,
                  StepRunner runStep, QObject* parent = nullptr);
    ~RolloutDriver() override;

    // Sends the first wave and starts waiting for it.
    void start(RolloutPlan plan, bool immediateEffect);
    // Waiting for the first wave to take up its files.
    bool waiting() const { return timer_.isActive(); }
    // "Avbryt": stops the waiting; nothing more is sent.
    void cancel();

signals:
    // While waiting: how many of the first wave took up their file.
    void progress(int takenUp, int waveSize, const QString& text);
    // The rollout ended; `allSent` when every till was sent.
    void finished(bool allSent);

private:
    void pollOnce();
    void finish(bool allSent);

    TillWorkflows& workflows_;
    SettingsWorkbench& wb_;
    ActivityLog& log_;
    StepRunner runStep_;
    QTimer timer_;
    std::unique_ptr<StagedRollout> rollout_;
};

}  // namespace tamrik
