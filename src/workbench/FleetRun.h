#pragma once

#include "workbench/TillState.h"
#include "workbench/WorkflowEvents.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <exception>
#include <vector>

namespace tamrik {

// One run over the tills (a fetch, an update, a status read), from its start
// to its end, without ever waiting inside a handler: its workers hand each
// till's result to the run's own thread through a queued call, and the run
// applies it there from the ordinary event loop, reports it to the
// WorkflowEvents (log lines, progress, status) and, at its end, emits
// ended(). A window reacts to that; the command line runs the same object
// under QCoreApplication's loop (runToEnd).
//
// While it runs it calls WorkflowEvents::whileRunning() every few
// hundredths of a second and stops as cancel() does when
// WorkflowEvents::cancelRequested() says so, which it asks then and with
// every result.
class FleetRun : public QObject {
    Q_OBJECT
public:
    ~FleetRun() override;

    WorkflowActivity activity() const { return activity_; }
    bool isFinished() const { return finished_; }

    // "Avbryt": no further till is started; the ones under way finish, their
    // results are applied and the run ends. After the end, nothing happens.
    void cancel();
    bool cancelled() const { return cancelled_; }

    // After the end: the failure that ended the run, thrown again (the
    // update's first failure, a till in conflict); nothing when it ended well.
    void rethrowFailure() const;
    bool failed() const { return failure_ != nullptr; }

    // A status read: the state of each till read, with the till, in the
    // working till list's order.
    const std::vector<TillStateOf>& states() const { return states_; }

signals:
    // The run has ended, however it ended; every report on it has been made.
    void ended();

protected:
    FleetRun(WorkflowEvents& events, WorkflowActivity activity);

    // Starts taking results, from the event loop; called once the workers have their jobs.
    void begin();
    // From any thread: a result is in, or there is more to do.
    void wake();

    // Applies what is ready and hands out more work; true when there is more
    // ready now than one step may take (the step comes again after the
    // window's own events). May throw: the run ends with that failure.
    virtual bool step() = 0;
    // Nothing more to apply or to hand out.
    virtual bool allApplied() const = 0;
    // The last report of a run that was not stopped by a failure; may throw.
    virtual void complete() = 0;
    // Starts no further till.
    virtual void stopWorkers() = 0;
    // Shows the progress and the workers' newest status text.
    virtual void showProgress() = 0;
    // Ends the workers (those under way finish first) and gives back what
    // the run held; before the end is reported.
    virtual void release() = 0;

    WorkflowEvents& events_;
    std::vector<TillStateOf> states_;

private:
    void pump();
    void tick();
    void finish(std::exception_ptr failure);

    const WorkflowActivity activity_;
    QTimer ticker_;
    std::atomic<bool> pumpPosted_{false};
    bool cancelled_ = false;
    bool finished_ = false;
    std::exception_ptr failure_;
};

// Runs `run` to its end under an event loop of its own. For the command line
// and tests, whose thread has nothing else to do; never from a window's handler.
void runToEnd(FleetRun& run);

}  // namespace tamrik
