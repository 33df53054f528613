#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tamrik {

// A bounded set of worker threads that run jobs and hand each result back
// on the thread that submitted the jobs, in the order they were submitted,
// so whoever applies the results sees the same sequence as a run of one
// job after another.
//
// Jobs start in submission order. stop() starts no further job: the jobs
// already running finish and are handed back; the rest come back without a
// result. So the jobs that ran are always the first ones submitted.
//
// Each worker makes its own `Work` on its own thread, and that is where the
// Work is destroyed again: resources that belong to a thread (database
// connections) are opened, used and closed there.
template <typename Job, typename Result>
class OrderedWorkPool {
public:
    // Runs one job; must not throw (a failure is part of the Result).
    using Work = std::function<Result(const Job&)>;
    // Called once on each worker's thread; must not throw.
    using MakeWork = std::function<Work()>;
    // Whether a job's result stops the pool at once, on the worker's thread
    // (a failure that must start no further job).
    using StopsPool = std::function<bool(const Result&)>;
    // Whether a result counts as a failure in tally().
    using CountsAsFailure = std::function<bool(const Result&)>;
    // Called on the worker's thread each time a result is in (the owner
    // wakes its own thread to take it); must not throw.
    using ResultIn = std::function<void()>;

    // The results in so far, in whatever order they came, handed back or not.
    struct Tally {
        int finished = 0;
        int failed = 0;
    };

    struct Outcome {
        int index = 0;
        std::optional<Result> result;  // empty: never started, the pool was stopped first
    };

    OrderedWorkPool(int workers, MakeWork makeWork, StopsPool stopsPool = {},
                    CountsAsFailure countsAsFailure = {}, ResultIn resultIn = {})
        : makeWork_(std::move(makeWork)),
          stopsPool_(std::move(stopsPool)),
          countsAsFailure_(std::move(countsAsFailure)),
          resultIn_(std::move(resultIn)) {
        const int n = workers < 1 ? 1 : workers;
        threads_.reserve(size_t(n));
        for (int i = 0; i < n; ++i) threads_.emplace_back([this] { workerMain(); });
    }

    // Stops and waits for the jobs running (each is bounded by its own time-out).
    ~OrderedWorkPool() {
        {
            std::lock_guard lock(mutex_);
            stopLocked();
            shutdown_ = true;
        }
        workCv_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    OrderedWorkPool(const OrderedWorkPool&) = delete;
    OrderedWorkPool& operator=(const OrderedWorkPool&) = delete;

    // Queues a job; its index is its place in the submission order. After
    // stop() the job is not started.
    int submit(Job job) {
        int index;
        {
            std::lock_guard lock(mutex_);
            index = int(slots_.size());
            slots_.push_back(
                Slot{stopped_ ? State::NotStarted : State::Queued, std::move(job), std::nullopt});
        }
        workCv_.notify_one();
        return index;
    }

    // Takes a place in the order with a result that needs no worker;
    // `tallied` false leaves it out of tally().
    int submitDone(Result result, bool tallied = true) {
        const bool failed = countsAsFailure_ && countsAsFailure_(result);
        std::lock_guard lock(mutex_);
        if (tallied) tallyLocked(failed);
        const int index = int(slots_.size());
        slots_.push_back(Slot{State::Done, std::nullopt, std::move(result)});
        doneCv_.notify_all();
        return index;
    }

    // No job that has not started yet will start.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopLocked();
        }
        doneCv_.notify_all();
    }

    bool stopped() const {
        std::lock_guard lock(mutex_);
        return stopped_;
    }

    Tally tally() const {
        std::lock_guard lock(mutex_);
        return tally_;
    }

    // Jobs submitted and not yet started.
    int queued() const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (size_t i = firstQueued_; i < slots_.size(); ++i) n += slots_[i].state == State::Queued ? 1 : 0;
        return n;
    }

    // The next outcome in submission order if it is there, without waiting.
    // Empty when it is not ready or every submitted job has been handed back.
    std::optional<Outcome> tryNext() {
        std::lock_guard lock(mutex_);
        return takeReadyLocked();
    }

    // True while a submitted job has not been handed back by next()/tryNext().
    bool pending() const {
        std::lock_guard lock(mutex_);
        return nextOut_ < slots_.size();
    }

    // The next outcome in submission order, waiting for it; `idle` runs on
    // the calling thread at least every `tick` while it waits (the window
    // answers, a cancel can stop the pool). Empty when nothing is pending.
    std::optional<Outcome> next(const std::function<void()>& idle,
                                std::chrono::milliseconds tick = std::chrono::milliseconds(20)) {
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                if (nextOut_ >= slots_.size()) return std::nullopt;
                if (auto ready = takeReadyLocked()) return ready;
                doneCv_.wait_for(lock, tick, [this] { return readyLocked(); });
                if (auto ready = takeReadyLocked()) return ready;
            }
            if (idle) idle();
        }
    }

private:
    enum class State { Queued, Running, Done, NotStarted };
    struct Slot {
        State state;
        std::optional<Job> job;
        std::optional<Result> result;
    };

    void tallyLocked(bool failed) {
        ++tally_.finished;
        if (failed) ++tally_.failed;
    }

    void stopLocked() {
        stopped_ = true;
        for (size_t i = firstQueued_; i < slots_.size(); ++i)
            if (slots_[i].state == State::Queued) {
                slots_[i].state = State::NotStarted;
                slots_[i].job.reset();
            }
        firstQueued_ = slots_.size();
    }

    bool readyLocked() const {
        return nextOut_ < slots_.size() &&
               (slots_[nextOut_].state == State::Done || slots_[nextOut_].state == State::NotStarted);
    }

    std::optional<Outcome> takeReadyLocked() {
        if (!readyLocked()) return std::nullopt;
        Slot& slot = slots_[nextOut_];
        Outcome out{int(nextOut_), std::move(slot.result)};
        slot.result.reset();
        ++nextOut_;
        return out;
    }

    // The first queued slot, starting it; empty when none.
    std::optional<size_t> startNextLocked() {
        while (firstQueued_ < slots_.size() && slots_[firstQueued_].state != State::Queued) ++firstQueued_;
        if (firstQueued_ >= slots_.size()) return std::nullopt;
        slots_[firstQueued_].state = State::Running;
        return firstQueued_++;
    }

    void workerMain() {
        Work work = makeWork_();
        for (;;) {
            size_t index;
            Job job;
            {
                std::unique_lock lock(mutex_);
                std::optional<size_t> started;
                workCv_.wait(lock, [&] { return (started = startNextLocked()).has_value() || shutdown_; });
                if (!started) break;
                index = *started;
                job = std::move(*slots_[index].job);
                slots_[index].job.reset();
            }
            Result result = work(job);
            const bool stops = stopsPool_ && stopsPool_(result);
            const bool failed = countsAsFailure_ && countsAsFailure_(result);
            {
                std::lock_guard lock(mutex_);
                if (stops) stopLocked();
                tallyLocked(failed);
                slots_[index].result = std::move(result);
                slots_[index].state = State::Done;
            }
            doneCv_.notify_all();
            if (resultIn_) resultIn_();
        }
        work = nullptr;  // its resources go on this thread
    }

    const MakeWork makeWork_;
    const StopsPool stopsPool_;
    const CountsAsFailure countsAsFailure_;
    const ResultIn resultIn_;
    mutable std::mutex mutex_;
    std::condition_variable workCv_;
    std::condition_variable doneCv_;
    std::deque<Slot> slots_;
    size_t firstQueued_ = 0;
    size_t nextOut_ = 0;
    Tally tally_;
    bool stopped_ = false;
    bool shutdown_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace tamrik
