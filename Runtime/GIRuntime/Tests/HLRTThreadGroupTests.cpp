/*
 * Runs real worker threads through the group's Create, Start, Execute, Stop and Release, with a
 * worker that records who called it and how often. Create fixes the thread count, and Start must
 * come before Execute. Execute takes a bare pointer to one task per thread. The tests read the
 * worker's counters without its mutex once Execute has returned, which is sound only because
 * Execute waits until the tasks are done.
 */
#include "Runtime/GIRuntime/HLRTThreadGroup.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace
{
// Counts the steps it is asked for by each thread index and which threads ran
// them; `steps` steps per task.
class CountingWorker final : public GIKit::ThreadWorker
{
public:
    explicit CountingWorker(int threads, int steps = 1) : m_Steps(steps), calls(size_t(threads)) {}

    // A true answer asks to be called again for the same task, a false one ends it. With m_Steps =
    // 3, calls 1 and 2 give a remainder and answer true, and call 3 gives 0 and answers false.
    // m_Steps must not be 0, as it is the divisor.
    bool DoWork(int threadIndex) override
    {
        // Threads of one group share this worker, and inserting into the set from two of them at
        // once would be a data race.
        std::lock_guard lock(m_Mutex);
        threadIds.insert(std::this_thread::get_id());
        return ++calls[size_t(threadIndex)] % m_Steps != 0;
    }

    int m_Steps;
    std::mutex m_Mutex;
    std::vector<int> calls;
    std::set<std::thread::id> threadIds;
};

std::vector<GIKit::ThreadTask> MakeTasks(GIKit::ThreadWorker& worker, int threads)
{
    std::vector<GIKit::ThreadTask> tasks;
    // Task i carries thread index i, which selects the counter in `calls`, so the worker must be
    // built for at least as many threads.
    for (int i = 0; i < threads; ++i)
        tasks.push_back({&worker, nullptr, i});
    return tasks;
}

// Lets unique_ptr give the group back through Release instead of delete, also when an ASSERT
// leaves the test early.
struct ReleaseGroup
{
    void operator()(HLRTThreadGroup* group) const { group->Release(); }
};
using GroupPtr = std::unique_ptr<HLRTThreadGroup, ReleaseGroup>;
} // namespace

TEST(HLRTThreadGroupTests, OneThreadRunsTheStepsOfItsTaskAndExecuteReturns)
{
    GroupPtr group(HLRTThreadGroup::Create(1));
    group->Start();
    CountingWorker worker(1, 3);
    std::vector<GIKit::ThreadTask> tasks = MakeTasks(worker, 1);
    group->Execute(tasks.data());
    EXPECT_EQ(worker.calls[0], 3) << "the steps repeat while the worker answers true";
    ASSERT_EQ(worker.threadIds.size(), 1u);
    EXPECT_NE(*worker.threadIds.begin(), std::this_thread::get_id());
}

TEST(HLRTThreadGroupTests, EachExecuteHandsEveryThreadOneTask)
{
    GroupPtr group(HLRTThreadGroup::Create(3));
    group->Start();
    group->Start();
    EXPECT_EQ(group->GetNumThreads(), 3) << "a second start rebuilds the threads";
    CountingWorker worker(3);
    std::vector<GIKit::ThreadTask> tasks = MakeTasks(worker, 3);
    group->Execute(tasks.data());
    group->Execute(tasks.data());
    EXPECT_EQ(worker.calls, (std::vector<int>{2, 2, 2}));
    // Two rounds of three tasks show three thread identifiers in all, so the same threads serve
    // both calls.
    EXPECT_EQ(worker.threadIds.size(), 3u);
}

TEST(HLRTThreadGroupTests, AThreadLimiterEndsATaskEarly)
{
    struct StopAtOnce final : GIKit::TaskLimiter
    {
        bool ShouldStop() override { return true; }
    } limiter;
    GroupPtr group(HLRTThreadGroup::Create(1));
    group->Start();
    CountingWorker worker(1, 5);
    // The worker alone would ask for five steps, so a count of 1 can come only from the limiter.
    GIKit::ThreadTask task{&worker, &limiter, 0};
    group->Execute(&task);
    EXPECT_EQ(worker.calls[0], 1);
}

TEST(HLRTThreadGroupTests, StopWakesAndJoinsWaitingThreadsWithoutWork)
{
    GroupPtr group(HLRTThreadGroup::Create(2));
    EXPECT_EQ(GroupPtr(HLRTThreadGroup::Create(0))->GetNumThreads(), 1) << "at least one thread";
    group->Start();
    group->Stop();
    // Stopping a group that is already stopped must do nothing, and the start after it must give
    // working threads again.
    group->Stop();
    group->Start();
    CountingWorker worker(2);
    std::vector<GIKit::ThreadTask> tasks = MakeTasks(worker, 2);
    group->Execute(tasks.data());
    EXPECT_EQ(worker.calls, (std::vector<int>{1, 1}));
}

// The start prints the thread count, and every worker its identifier and
// the reduced priority it runs at, before it first waits for a task.
TEST(HLRTThreadGroupTests, StartPrintsTheThreadsAndTheirPriority)
{
    LogCapture log;
    GroupPtr group(HLRTThreadGroup::Create(2));
    group->Start();
    CountingWorker worker(2);
    std::vector<GIKit::ThreadTask> tasks = MakeTasks(worker, 2);
    // Both threads have run a task when this returns, so their start lines are in the log;
    // counting straight after Start could come too early.
    group->Execute(tasks.data());
    EXPECT_EQ(log.Count("Setting up 2 worker threads for Enlighten."), 1);
    EXPECT_EQ(log.Count("  Thread -> id: "), 2);
    EXPECT_EQ(log.Count(" -> priority: 1 "), 2);
}
