/*
 * Checks the worker and block-range arithmetic, the cutting of ranges into batches, and the
 * scheduler's promises about when jobs run and when fences complete. The parameterised tests get a
 * fresh scheduler with 0, 1 or 3 workers from SetUp and lose it in TearDown, so each promise is
 * tried both with and without helping threads. Jobs report through atomics in a struct on the
 * test's stack, which means a test has to sync its fences before it reads the counts or lets the
 * struct go. The plain tests at the end run with no scheduler or manage their own.
 */
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Jobs/JobFenceSet.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
// One scheduler per test, with the worker count the test names.
class JobSchedulerTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        // Recorded before any worker starts: workers read it when they start.
        SetMainThread();
        CreateJobScheduler(GetParam());
    }
    // Runs after the test body has returned and its locals are gone, so a test must sync its
    // fences itself instead of leaving running jobs to this call.
    void TearDown() override { DestroyJobScheduler(); }
};

// Shared by the jobs of one group and its completion. Indices may run on several threads, hence
// the atomics; the vector gets its size once, because atomics can't be moved to a larger buffer.
struct ForEachData
{
    std::vector<std::atomic<int>> hits;
    std::atomic<int> done{0};
    std::atomic<int> completions{0};
    // Starts at -1 so that a completion that never ran differs from one that saw 0 items done.
    std::atomic<int> doneAtCompletion{-1};

    explicit ForEachData(int count) : hits(count) {}
};

void CountHit(void* userData, unsigned index)
{
    ForEachData* data = static_cast<ForEachData*>(userData);
    data->hits[index].fetch_add(1);
    // Counted after the hit, so a completion that reads the full number here has all the hits
    // behind it.
    data->done.fetch_add(1);
}

void RecordCompletion(void* userData)
{
    ForEachData* data = static_cast<ForEachData*>(userData);
    // The snapshot has to be taken inside the completion: read after the sync, done would show the
    // full count even if the completion had run too early.
    data->doneAtCompletion.store(data->done.load());
    data->completions.fetch_add(1);
}

void Increment(void* userData)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}

// Meant for use after the group's fence is synced. A failed ASSERT leaves only this helper, so the
// calling test carries on.
void ExpectEachIndexOnceAndOneCompletionAfterAll(const ForEachData& data)
{
    for (size_t i = 0; i < data.hits.size(); ++i)
        ASSERT_EQ(1, data.hits[i].load()) << i;
    EXPECT_EQ(1, data.completions.load());
    EXPECT_EQ(static_cast<int>(data.hits.size()), data.doneAtCompletion.load());
}
} // namespace

// The calling thread takes the remaining processor: 4 give 3 workers. 200 would give 199 and is
// capped at 128, while 0 processors give 0 and not -1.
TEST(JobWorkers, OneFewerThanProcessorsAtMost128)
{
    EXPECT_EQ(3, JobWorkerCountForProcessors(4));
    EXPECT_EQ(0, JobWorkerCountForProcessors(1));
    EXPECT_EQ(0, JobWorkerCountForProcessors(0));
    EXPECT_EQ(128, JobWorkerCountForProcessors(200));
}

TEST(BlockRanges, FourProcessorsThousandItemsMinimumFifty)
{
    int workers = JobWorkerCountForProcessors(4);
    // A minimum of 50 would allow 1000 / 50 = 20 jobs, but 3 workers hold the count at 8, which
    // makes 1000 / 8 = 125 items each.
    EXPECT_EQ(8, CalculateJobCountForWorkers(workers, 1000, 50));
    BlockRange ranges[16];
    ASSERT_EQ(8, ConfigureBlockRangesForWorkers(ranges, workers, 1000, 50));
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(i * 125, ranges[i].startIndex);
        EXPECT_EQ(125, ranges[i].rangeSize);
        EXPECT_EQ(8, ranges[i].rangesTotal);
    }
}

TEST(BlockRanges, EdgeCases)
{
    BlockRange ranges[16];
    // No items means no ranges at all, not one empty range.
    EXPECT_EQ(0, ConfigureBlockRangesForWorkers(ranges, 3, 0, 50));

    // No workers: one range of everything.
    ASSERT_EQ(1, ConfigureBlockRangesForWorkers(ranges, 0, 1000, 50));
    EXPECT_EQ(1000, ranges[0].rangeSize);

    // The last range takes the rest: 4 jobs of 3 over 10 items.
    ASSERT_EQ(4, ConfigureBlockRangesForWorkers(ranges, 3, 10, 3));
    // Three ranges of 3 cover indices 0 to 8, which leaves index 9 alone for the fourth.
    EXPECT_EQ(9, ranges[3].startIndex);
    EXPECT_EQ(1, ranges[3].rangeSize);

    // Never more than 16 jobs; a minimum of 0 counts as 1.
    EXPECT_EQ(16, CalculateJobCountForWorkers(128, 100000, 1));
    // Five items at one per job make 5 jobs, fewer than the 8 workers.
    EXPECT_EQ(5, CalculateJobCountForWorkers(8, 5, 0));
}

// AddOwner returns the index of the owner's first range and how many ranges it got. Starts count
// from the owner's own first item, so the 20 items of the second owner begin at 0, 6 and 16.
TEST(RangeBatcher, CutsOwnersAtBatchBoundaries)
{
    RangeBatcher batcher(10);
    EXPECT_EQ((std::pair<int, int>(0, 1)), batcher.AddOwner(4));
    EXPECT_EQ((std::pair<int, int>(1, 3)), batcher.AddOwner(20)); // 6 fill batch 0, 10 batch 1, 4 batch 2
    // An owner without items gets no range but still uses up an owner number, so the next one is
    // owner 3.
    EXPECT_EQ((std::pair<int, int>(4, 0)), batcher.AddOwner(0));
    EXPECT_EQ((std::pair<int, int>(4, 1)), batcher.AddOwner(6));

    const auto& ranges = batcher.GetRanges();
    ASSERT_EQ(5u, ranges.size());
    EXPECT_EQ(0, ranges[1].start);
    EXPECT_EQ(6, ranges[1].count);
    EXPECT_EQ(6, ranges[2].start);
    EXPECT_EQ(10, ranges[2].count);
    EXPECT_EQ(16, ranges[3].start);
    EXPECT_EQ(4, ranges[3].count);
    EXPECT_EQ((std::vector<int>{0, 1, 1, 1, 3}), batcher.GetRangeOwners());
    // Batch 0 holds ranges 0 and 1 (4 + 6 items), batch 1 holds range 2 (10), and batch 2 holds
    // ranges 3 and 4 (4 + 6).
    EXPECT_EQ((std::vector<int>{0, 2, 3}), batcher.GetBatchStarts());
}

TEST_P(JobSchedulerTest, ForEachRunsEveryIndexOnceThenCompletionOnce)
{
    for (int flags : {kJobScheduleQueued, kJobScheduleReady})
    {
        ForEachData data(100);
        JobFence fence;
        ScheduleJobForEach(fence, CountHit, &data, 100, RecordCompletion, flags);
        SyncJobFence(fence);
        EXPECT_TRUE(fence.IsEmpty());
        ExpectEachIndexOnceAndOneCompletionAfterAll(data);
    }
}

TEST_P(JobSchedulerTest, DependentGroupRunsAfterItsDependency)
{
    struct Chain
    {
        std::atomic<int> first{0};
        std::atomic<int> seenBySecond{-1};
    } chain;
    JobFence first;
    ScheduleJobForEach(
        first, [](void* d, unsigned) { static_cast<Chain*>(d)->first.fetch_add(1); }, &chain, 16, nullptr);
    JobFence second;
    ScheduleJob(
        second,
        [](void* d) {
            Chain* c = static_cast<Chain*>(d);
            // Stores 16 only if the whole first group ran before this job; a smaller number means
            // it started early.
            c->seenBySecond.store(c->first.load());
        },
        &chain, first);
    SyncJobFence(second);
    EXPECT_EQ(16, chain.seenBySecond.load());
    // This fence was never synced itself. It must still read as done, because the second group
    // could not start before it was.
    EXPECT_TRUE(IsFenceDone(first));
}

TEST_P(JobSchedulerTest, JobListRunsEachPair)
{
    std::atomic<int> counters[3] = {};
    JobFunctionAndData jobs[3] = {{Increment, &counters[0]}, {Increment, &counters[1]}, {Increment, &counters[2]}};
    JobFence fence;
    ScheduleJobListNoDepends(fence, jobs, 3);
    SyncJobFence(fence);
    for (auto& counter : counters)
        EXPECT_EQ(1, counter.load());

    // An empty list schedules nothing and leaves no group in the fence to wait for.
    ScheduleJobListNoDepends(fence, jobs, 0);
    EXPECT_TRUE(fence.IsEmpty());
}

TEST_P(JobSchedulerTest, FencesOfReusedGroupsStayComplete)
{
    JobFence empty;
    // An empty fence has nothing to wait for, so this must simply return.
    SyncJobFence(empty);

    std::atomic<int> counter{0};
    JobFence fence;
    ScheduleJobNoDepends(fence, Increment, &counter);
    // The copy keeps the group and version that the sync below clears from the original.
    JobFence old = fence;
    SyncJobFence(fence);
    // Many more groups reuse the old group's record and group.
    for (int i = 0; i < 50; ++i)
    {
        // The fence still holds the previous round's group, so each call waits for that one first
        // and the groups finish one after another.
        ScheduleJobNoDepends(fence, Increment, &counter);
        EXPECT_TRUE(IsFenceDone(old));
    }
    SyncJobFence(fence);
    SyncJobFence(old);
    EXPECT_TRUE(old.IsEmpty());
    EXPECT_EQ(51, counter.load());
}

TEST_P(JobSchedulerTest, SchedulingIntoAHeldFenceWaitsForItFirst)
{
    struct Order
    {
        std::atomic<int> slowDone{0};
        std::atomic<int> seenByNext{-1};
    } order;
    JobFence fence;
    ScheduleJobForEach(
        fence,
        [](void* d, unsigned) {
            // Keeps the first group busy long enough that a schedule call which failed to wait
            // would be noticed.
            Thread::Sleep(0.001);
            static_cast<Order*>(d)->slowDone.fetch_add(1);
        },
        &order, 4, nullptr);
    // The schedule call syncs the first group before it returns.
    ScheduleJobNoDepends(
        fence,
        [](void* d) {
            Order* o = static_cast<Order*>(d);
            o->seenByNext.store(o->slowDone.load());
        },
        &order);
    // Checked before the second sync, so a 4 here can only come from the wait inside the schedule
    // call.
    EXPECT_EQ(4, order.slowDone.load());
    SyncJobFence(fence);
    EXPECT_EQ(4, order.seenByNext.load());
}

TEST_P(JobSchedulerTest, MainThreadGroupsRunOnlyInRunMainThreadJob)
{
    EXPECT_FALSE(RunMainThreadJob());
    std::atomic<int> counter{0};
    JobFence fence;
    ScheduleJobNoDepends(fence, Increment, &counter, kJobScheduleMainThread);
    // The group must stay untouched even when workers are idle, since only the main thread may
    // take it.
    EXPECT_EQ(0, counter.load());
    EXPECT_TRUE(RunMainThreadJob());
    EXPECT_EQ(1, counter.load());
    EXPECT_FALSE(RunMainThreadJob());
    SyncJobFence(fence);

    // Syncing on the main thread runs the group itself.
    ScheduleJobNoDepends(fence, Increment, &counter, kJobScheduleMainThread);
    SyncJobFence(fence);
    EXPECT_EQ(2, counter.load());
}

TEST_P(JobSchedulerTest, DispatcherWithoutThresholdWaitsForKick)
{
    std::atomic<int> counter{0};
    JobFence fences[5];
    {
        // With -1 no number of collected jobs sets off a kick, so they stay put until Kick or the
        // destructor.
        JobBatchDispatcher dispatcher(0, -1);
        for (JobFence& fence : fences)
            dispatcher.ScheduleJob(fence, Increment, &counter);
        Thread::Sleep(0.005);
        EXPECT_EQ(0, counter.load()); // nothing is reachable before the kick
        dispatcher.Kick();
        SyncJobFence(fences[0]);
        // Only the first fence is synced, so one run is certain while the other four may still be
        // under way.
        EXPECT_GE(counter.load(), 1);
        // The second fence may still hold its job from the first round. That round has been
        // kicked, so waiting for it can end.
        for (int i = 0; i < 2; ++i)
            dispatcher.ScheduleJob(fences[i], Increment, &counter);
    } // the destructor kicks the rest
    for (JobFence& fence : fences)
        SyncJobFence(fence);
    // Five jobs from the first round and two from the second.
    EXPECT_EQ(7, counter.load());
}

TEST_P(JobSchedulerTest, DispatcherJobsHonourDependencies)
{
    struct Chain
    {
        std::atomic<int> first{0};
        std::atomic<int> seen{-1};
    } chain;
    JobFence first;
    ScheduleJobForEach(
        first,
        [](void* d, unsigned) {
            Thread::Sleep(0.0005);
            static_cast<Chain*>(d)->first.fetch_add(1);
        },
        &chain, 8, nullptr);
    JobFence second;
    JobBatchDispatcher dispatcher;
    dispatcher.ScheduleJob(
        second,
        [](void* d) {
            Chain* c = static_cast<Chain*>(d);
            c->seen.store(c->first.load());
        },
        &chain, first);
    // The dispatcher lives until the test ends, so its destructor would kick too late for the sync
    // below.
    dispatcher.Kick();
    SyncJobFence(second);
    EXPECT_EQ(8, chain.seen.load());
}

TEST_P(JobSchedulerTest, FenceSetStandsForAllItsGroups)
{
    ForEachData a(20), b(7), c(1);
    JobFence fence;
    JobFenceSet set;
    // Makes room for exactly three groups; a further Add is refused with false.
    set.Begin(fence, 3);
    EXPECT_TRUE(set.Add(CountHit, &a, 20, JobFence(), RecordCompletion));
    EXPECT_TRUE(set.Add(CountHit, &b, 7, JobFence(), RecordCompletion));
    EXPECT_TRUE(set.Add(CountHit, &c, 1, JobFence(), RecordCompletion));
    // A refused group must not run either: the check on c below would otherwise find its index hit
    // twice.
    EXPECT_FALSE(set.Add(CountHit, &c, 1, JobFence(), RecordCompletion)); // full
    set.End(fence);
    SyncJobFence(fence);
    ExpectEachIndexOnceAndOneCompletionAfterAll(a);
    ExpectEachIndexOnceAndOneCompletionAfterAll(b);
    ExpectEachIndexOnceAndOneCompletionAfterAll(c);
}

// Names each instance after its worker count, so the last one ends in 3 rather than in its
// position, 2.
INSTANTIATE_TEST_SUITE_P(Workers, JobSchedulerTest, ::testing::Values(0, 1, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

TEST(JobQueueWithoutScheduler, JobsRunOnTheCallingThread)
{
    ForEachData data(10);
    JobFence fence;
    // No scheduler exists here, so the call itself runs all ten indices and the completion, and
    // the data can be checked without a sync.
    ScheduleJobForEach(fence, CountHit, &data, 10, RecordCompletion);
    EXPECT_TRUE(fence.IsEmpty());
    ExpectEachIndexOnceAndOneCompletionAfterAll(data);
    EXPECT_EQ(0, GetJobWorkerThreadCount());
}

TEST(JobQueueWithoutWorkers, JobsWaitForTheThreadThatSyncsTheirFence)
{
    SetMainThread();
    CreateJobScheduler(0);
    struct Seen
    {
        std::atomic<int> runs{0};
        std::atomic<bool> onOtherThread{false};
        pthread_t syncer;
    } seen;
    // Set before anything is scheduled, because the jobs compare their own thread with it.
    seen.syncer = pthread_self();
    const auto record = [](void* d, unsigned) {
        Seen& s = *static_cast<Seen*>(d);
        s.runs.fetch_add(1);
        s.onOtherThread = s.onOtherThread || !pthread_equal(s.syncer, pthread_self());
    };
    JobFence queued;
    JobFence ready;
    ScheduleJobForEach(queued, record, &seen, 8, nullptr, kJobScheduleQueued);
    ScheduleJobForEach(ready, record, &seen, 8, nullptr, kJobScheduleReady);
    // Gives a thread that would wrongly pick up jobs on its own the time to do so.
    Thread::Sleep(0.002);
    EXPECT_EQ(0, seen.runs.load()) << "nothing runs a job before its fence is synced";
    SyncJobFence(queued);
    SyncJobFence(ready);
    EXPECT_EQ(16, seen.runs.load());
    EXPECT_FALSE(seen.onOtherThread.load());
    DestroyJobScheduler();
}

// Scheduler memory is labelled Thread; only the scheduler object itself
// comes from the program's operator new (which sanitizer builds leave to
// their runtime: there nothing is counted). Measured in a child process,
// where no other thread allocates meanwhile.
TEST(JobSchedulerMemory, OnlyTheSchedulerObjectComesFromOperatorNew)
{
    // The child's exit code carries the verdict: 0 if at most one allocation was added while the
    // scheduler lived and none was left afterwards. The data vector is built before the first
    // reading, so its memory is not counted.
    EXPECT_EXIT(
        {
            SetMainThread();
            ForEachData data(500);
            BaseAllocator& newDelete = *GetMemoryManager().GetAllocator(kMemNewDelete);
            const uint32_t before = newDelete.GetAllocationCount();
            CreateJobScheduler(3);
            // Enough jobs to grow the node pools several times over.
            JobFence fence;
            ScheduleJobForEach(fence, CountHit, &data, 500, RecordCompletion);
            SyncJobFence(fence);
            const uint32_t during = newDelete.GetAllocationCount();
            DestroyJobScheduler();
            const uint32_t after = newDelete.GetAllocationCount();
            std::exit(during <= before + 1 && after == before ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
