#pragma once

#include "data/TillLink.h"
#include "support/Error.h"
#include "support/OrderedWorkPool.h"
#include "support/Text.h"
#include "workbench/FleetRun.h"
#include "workbench/TillWorkflows.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tamrik {

// The newest status text of the workers ("Kobler til kasse ..."), shown
// by the table's thread whenever it comes by.
class WorkerStatus {
public:
    void set(const QString& text) {
        std::lock_guard lock(mutex_);
        text_ = text;
        changed_ = true;
    }
    std::optional<QString> take() {
        std::lock_guard lock(mutex_);
        if (!changed_) return std::nullopt;
        changed_ = false;
        return text_;
    }

private:
    std::mutex mutex_;
    QString text_;
    bool changed_ = false;
};

// A run whose tills are worked on by a pool of workers, each with its own
// till link. Outcomes are applied in submission order, a few at a time per
// turn of the event loop, so the window answers between them.
template <typename Job, typename Result>
class PooledRun : public FleetRun {
public:
    using Work = std::function<Result(TillLink&, WorkerStatus&, const Job&)>;
    using Pool = OrderedWorkPool<Job, Result>;
    using Outcome = typename Pool::Outcome;

    PooledRun(const TillWorkflows::Dependencies& dependencies, WorkflowActivity activity, int total,
              Work work, typename Pool::CountsAsFailure failed, typename Pool::StopsPool stopsPool = {})
        : FleetRun(dependencies.events, activity),
          total_(total),
          failed_(failed),
          pool_(std::make_unique<Pool>(
              std::min(dependencies.configuration.parallel, std::max(total, 1)),
              [&configuration = dependencies.configuration, folder = dependencies.applicationFolder,
               status = &status_, scratchFile = TillLink::scratchFileOf(dependencies.applicationFolder),
               clock = &dependencies.clock, work = std::move(work)]() -> typename Pool::Work {
                  // Made on the worker's own thread: its connection lives
                  // and dies there. The workers share the scratch file.
                  auto link = std::make_shared<TillLink>(
                      configuration, folder, [status](const QString& text) { status->set(text); },
                      scratchFile, *clock);
                  return [link, status, work](const Job& job) { return work(*link, *status, job); };
              },
              std::move(stopsPool), failed, [this] { wake(); })) {
        events_.showProgress(0, total_, 0);
    }

    ~PooledRun() override {
        // Ended early (the window goes): the workers under way finish first.
        pool_.reset();
    }

protected:
    Pool& pool() { return *pool_; }

    // Applies one outcome; calls applied() for it unless it was never started.
    virtual void apply(Outcome& outcome) = 0;

    // The outcomes that are ready, in order, for as long as one turn may take.
    bool applyReady() {
        const auto started = std::chrono::steady_clock::now();
        while (auto outcome = pool_->tryNext()) {
            apply(*outcome);
            if (std::chrono::steady_clock::now() - started >= kTurn) return true;
        }
        return false;
    }
    bool turnUsedUp(std::chrono::steady_clock::time_point started) const {
        return std::chrono::steady_clock::now() - started >= kTurn;
    }

    // A till's outcome is applied; `failed` when it ends as a failure,
    // which applying it may have found.
    void applied(bool failed, const Result& result) {
        if (failed && !failed_(result)) ++failedOnApply_;
        showProgress();
    }

    bool allApplied() const override { return !pool_ || !pool_->pending(); }
    void stopWorkers() override {
        if (pool_) pool_->stop();
    }
    void release() override {
        showProgress();
        pool_.reset();
    }

    // Counts the tills as the workers bring them back, not as they are
    // applied in till-list order: behind one busy till the others still
    // come in, and the progress shows it.
    void showProgress() override {
        if (auto text = status_.take()) events_.ShowStatus(*text);
        if (!pool_) return;
        const typename Pool::Tally tally = pool_->tally();
        const int failed = tally.failed + failedOnApply_;
        if (tally.finished == shownDone_ && failed == shownFailed_) return;
        shownDone_ = tally.finished;
        shownFailed_ = failed;
        events_.showProgress(shownDone_, total_, shownFailed_);
    }

    static constexpr std::chrono::milliseconds kTurn{20};
    const int total_;

private:
    const typename Pool::CountsAsFailure failed_;  // as the workers bring it back
    int failedOnApply_ = 0;
    int shownDone_ = 0;
    int shownFailed_ = 0;
    WorkerStatus status_;  // outlives the pool: the workers write to it
    std::unique_ptr<Pool> pool_;
};

// A till's failure as a person may read it: never with the till's password,
// should a driver repeat it.
inline QString failureOf(const std::exception& e, const TillRow& till) {
    QString message = messageOf(e);
    const QString password = text::trimmed(till.Ikk_Passord);
    if (!password.isEmpty()) message.replace(password, QStringLiteral("***"));
    return text::escapedControls(message);
}

}  // namespace tamrik
