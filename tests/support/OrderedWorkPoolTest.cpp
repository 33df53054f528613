#include "support/OrderedWorkPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

using namespace tamrik;
using namespace std::chrono_literals;

namespace {

using Pool = OrderedWorkPool<int, int>;

// Job i runs until the test lets it finish (`mayFinish`, asked again
// whenever anything changes), then returns i * 10. Records how many ran at
// once, the order they finished in, and on which threads each worker's Work
// was made and destroyed.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::function<bool(int job)> mayFinish = [](int) { return true; };  // under `mutex`
    int running = 0;
    int mostAtOnce = 0;
    std::vector<int> finished;
    std::vector<std::thread::id> madeOn, destroyedOn;

    Pool::MakeWork maker() {
        return [this]() -> Pool::Work {
            {
                std::lock_guard lock(mutex);
                madeOn.push_back(std::this_thread::get_id());
            }
            // Destroyed with the Work, wherever that happens.
            auto witness = std::shared_ptr<int>(new int(0), [this](int* p) {
                std::lock_guard lock(mutex);
                destroyedOn.push_back(std::this_thread::get_id());
                delete p;
            });
            return [this, witness](const int& job) {
                std::unique_lock lock(mutex);
                mostAtOnce = std::max(mostAtOnce, ++running);
                changed.notify_all();
                changed.wait(lock, [&] { return mayFinish(job); });
                --running;
                finished.push_back(job);
                changed.notify_all();
                return job * 10;
            };
        };
    }
    // Changes what the jobs wait for, under the lock, and wakes them.
    void let(const std::function<void()>& change) {
        {
            std::lock_guard lock(mutex);
            change();
        }
        changed.notify_all();
    }
    void waitUntil(const std::function<bool()>& state) {
        std::unique_lock lock(mutex);
        changed.wait(lock, state);
    }
};

std::vector<std::pair<int, std::optional<int>>> drain(Pool& pool, const std::function<void()>& idle = {}) {
    std::vector<std::pair<int, std::optional<int>>> out;
    while (auto o = pool.next(idle, 5ms)) out.emplace_back(o->index, o->result);
    return out;
}

}  // namespace

TEST(OrderedWorkPoolTest, HandsResultsBackInSubmissionOrderWhateverOrderTheyFinishIn) {
    struct Case {
        int workers;
        std::vector<int> finishOrder;  // the jobs as they finish; each a job a free worker has taken up
    };
    const std::vector<Case> cases = {
        {1, {0, 1, 2}},
        {4, {3, 2, 1, 0, 7, 6, 5, 4}},  // early jobs finish last
        {16, {2, 1, 0}},                // more workers than jobs
    };
    for (const Case& c : cases) {
        Recorder rec;
        std::vector<int> rank(c.finishOrder.size());
        for (size_t i = 0; i < c.finishOrder.size(); ++i) rank[size_t(c.finishOrder[i])] = int(i);
        rec.mayFinish = [&](int job) { return int(rec.finished.size()) == rank[size_t(job)]; };
        {
            Pool pool(c.workers, rec.maker());
            for (int i = 0; i < int(rank.size()); ++i) EXPECT_EQ(pool.submit(i), i);
            const auto out = drain(pool);
            ASSERT_EQ(out.size(), rank.size());
            for (int i = 0; i < int(out.size()); ++i) {
                EXPECT_EQ(out[size_t(i)].first, i);
                EXPECT_EQ(out[size_t(i)].second, i * 10);
            }
            EXPECT_FALSE(pool.pending());
            EXPECT_EQ(rec.finished, c.finishOrder);
            EXPECT_LE(rec.mostAtOnce, c.workers) << "never more jobs at once than workers";
        }
        // Each worker made its Work on a thread of its own and gave it up there.
        EXPECT_EQ(rec.madeOn.size(), size_t(c.workers));
        EXPECT_EQ(std::set(rec.madeOn.begin(), rec.madeOn.end()).size(), size_t(c.workers));
        EXPECT_EQ(std::multiset(rec.madeOn.begin(), rec.madeOn.end()),
                  std::multiset(rec.destroyedOn.begin(), rec.destroyedOn.end()));
        EXPECT_EQ(std::count(rec.madeOn.begin(), rec.madeOn.end(), std::this_thread::get_id()), 0);
    }
}

TEST(OrderedWorkPoolTest, AStopStartsNothingMoreButTheRunningJobsFinish) {
    Recorder rec;
    bool released = false;
    rec.mayFinish = [&](int) { return released; };
    Pool pool(3, rec.maker());
    for (int i = 0; i < 20; ++i) pool.submit(i);
    rec.waitUntil([&] { return rec.running == 3; });
    pool.stop();
    EXPECT_TRUE(pool.stopped());
    EXPECT_EQ(pool.submit(99), 20) << "a job after the stop keeps its place";
    rec.let([&] { released = true; });
    const auto out = drain(pool);
    ASSERT_EQ(out.size(), 21u);
    // The three under way at the stop, the first ones submitted, finish with
    // their results; nothing else starts.
    for (int i = 0; i < int(out.size()); ++i) {
        EXPECT_EQ(out[size_t(i)].first, i);
        EXPECT_EQ(out[size_t(i)].second.has_value(), i < 3) << i;
    }
    EXPECT_EQ(rec.mostAtOnce, 3);
}

TEST(OrderedWorkPoolTest, WaitingRunsTheIdleStepAndAFinishedPlaceNeedsNoWorker) {
    Recorder rec;
    int idled = 0;  // under rec.mutex
    // The slow first job finishes only once the quick one is in and the
    // caller has idled a few times meanwhile.
    rec.mayFinish = [&](int job) { return job != 0 || (idled >= 4 && !rec.finished.empty()); };
    Pool pool(2, rec.maker());
    pool.submit(0);
    EXPECT_EQ(pool.submitDone(-1), 1);
    pool.submit(1);
    const auto out = drain(pool, [&] { rec.let([&] { ++idled; }); });
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].second, 0);
    EXPECT_EQ(out[1].second, -1);
    EXPECT_EQ(out[2].second, 10);
    EXPECT_FALSE(pool.tryNext());
}
