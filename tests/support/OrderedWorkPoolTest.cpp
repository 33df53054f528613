#include "support/OrderedWorkPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

using namespace tamrik;
using namespace std::chrono_literals;

namespace {

using Pool = OrderedWorkPool<int, int>;

// Job i sleeps `delays[i]` ms and returns i * 10. Records how many ran at
// once and on which threads each worker's Work was made and destroyed.
struct Recorder {
    std::vector<int> delays;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    std::mutex mutex;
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
                const int now = ++running;
                int seen = mostAtOnce;
                while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(delays[size_t(job)]));
                --running;
                return job * 10;
            };
        };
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
        std::vector<int> delays;
    };
    const std::vector<Case> cases = {
        {1, {5, 0, 0}},
        {4, {60, 0, 30, 0, 10, 0, 0, 45}},  // early jobs finish last
        {16, {0, 0, 0}},                    // more workers than jobs
    };
    for (const Case& c : cases) {
        Recorder rec;
        rec.delays = c.delays;
        {
            Pool pool(c.workers, rec.maker());
            for (int i = 0; i < int(c.delays.size()); ++i) EXPECT_EQ(pool.submit(i), i);
            const auto out = drain(pool);
            ASSERT_EQ(out.size(), c.delays.size());
            for (int i = 0; i < int(out.size()); ++i) {
                EXPECT_EQ(out[size_t(i)].first, i);
                EXPECT_EQ(out[size_t(i)].second, i * 10);
            }
            EXPECT_FALSE(pool.pending());
            EXPECT_LE(rec.mostAtOnce.load(), c.workers) << "never more jobs at once than workers";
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
    rec.delays = std::vector<int>(20, 40);
    Pool pool(3, rec.maker());
    for (int i = 0; i < 20; ++i) pool.submit(i);
    // The first outcome comes when the first three jobs are running or done.
    auto first = pool.next({}, 5ms);
    ASSERT_TRUE(first && first->result);
    pool.stop();
    EXPECT_TRUE(pool.stopped());
    EXPECT_EQ(pool.submit(99), 20) << "a job after the stop keeps its place";
    auto rest = drain(pool);
    rest.insert(rest.begin(), {first->index, first->result});
    ASSERT_EQ(rest.size(), 21u);
    // The jobs that ran are the first ones submitted, each with its result.
    int ran = 0;
    while (ran < int(rest.size()) && rest[size_t(ran)].second) ++ran;
    EXPECT_GE(ran, 3);
    EXPECT_LE(ran, 6);
    for (int i = 0; i < int(rest.size()); ++i) {
        EXPECT_EQ(rest[size_t(i)].first, i);
        EXPECT_EQ(rest[size_t(i)].second.has_value(), i < ran);
    }
}

TEST(OrderedWorkPoolTest, WaitingRunsTheIdleStepAndAFinishedPlaceNeedsNoWorker) {
    Recorder rec;
    rec.delays = {100, 0};
    Pool pool(2, rec.maker());
    pool.submit(0);
    EXPECT_EQ(pool.submitDone(-1), 1);
    pool.submit(1);
    int idled = 0;
    const auto out = drain(pool, [&] { ++idled; });
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].second, 0);
    EXPECT_EQ(out[1].second, -1);
    EXPECT_EQ(out[2].second, 10);
    EXPECT_GT(idled, 3) << "the caller stayed busy while the slow job ran";
    EXPECT_FALSE(pool.tryNext());
}
