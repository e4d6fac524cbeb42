/*
 * Puts the atomic containers and the scheduler under heavy concurrent use, where a race would show
 * up as a lost, repeated or early item. RunOnThreads holds its threads at a gate, releases them
 * together and joins them, so checks made after it read settled counts. The container tests give
 * each value a number and count how often it comes back. The scheduler tests create their own
 * three workers, and destroy them again before looking at the totals.
 */
#include "Runtime/Core/Jobs/AtomicContainers.h"
#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Jobs/JobQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// The queue test makes half of these producers and the rest consumers, so it needs at least two.
const int kStressThreads = 8;

// Runs body(threadIndex) on kStressThreads threads at once.
template<typename Body>
void RunOnThreads(Body body)
{
    // Without this gate the first threads could be finished before the last ones are created, and
    // little would overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    // The body and the gate are captured by reference, which holds because all threads are joined
    // before this function returns. The index is copied, since the loop goes on changing it.
    for (int t = 0; t < kStressThreads; ++t)
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            body(t);
        });
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();
}

// Every value passed through a container must come out exactly once.
void ExpectEachValueOnce(const std::vector<std::atomic<int>>& seen)
{
    // A 0 means the value was lost, a 2 that it was handed out twice. ASSERT stops at the first
    // bad one instead of printing thousands.
    for (size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(1, seen[i].load()) << i;
}
} // namespace

TEST(AtomicContainersStress, StackHandsOutEveryNodeOnceUnderContention)
{
    const int kNodesPerThread = 2000;
    const int kRounds = 20;
    // Sized once and never resized, because the stack holds pointers to the elements.
    std::vector<AtomicNode> nodes(kStressThreads * kNodesPerThread);
    AtomicStack stack;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        // The node carries its own index, so it can be recognised however the stack was reordered.
        nodes[i].SetData(0, i);
        stack.Push(&nodes[i]);
    }

    // Each thread repeatedly pops a handful and pushes them back, the pattern
    // in which a node leaves and returns between another thread's read and swap.
    RunOnThreads([&](int) {
        AtomicNode* held[8];
        // 20 * 2000 / 8 makes 5000 rounds of up to eight pops for each thread.
        for (int round = 0; round < kRounds * kNodesPerThread / 8; ++round)
        {
            int count = 0;
            // The limit is tested before the pop; the other way round, a ninth node would be taken
            // off and have no place in the array.
            while (count < 8 && (held[count] = stack.Pop()) != nullptr)
                ++count;
            for (int i = 0; i < count; ++i)
                stack.Push(held[i]);
        }
    });

    std::vector<std::atomic<int>> seen(nodes.size());
    // All threads are joined by now, so the detached chain can be walked with plain Next calls.
    for (AtomicNode* node = stack.PopAll(); node != nullptr; node = node->Next())
        seen[node->GetData(0)].fetch_add(1);
    ExpectEachValueOnce(seen);
}

TEST(AtomicContainersStress, QueueDeliversEveryValueOnceToManyConsumers)
{
    const int kValuesPerProducer = 20000;
    const int kProducers = kStressThreads / 2;
    const int kTotal = kProducers * kValuesPerProducer;
    // The extra node is the one the queue is constructed with; it carries no test value.
    std::vector<AtomicNode> nodes(kTotal + 1);
    AtomicQueue queue(&nodes[kTotal]);
    std::vector<std::atomic<int>> seen(kTotal);
    std::atomic<int> consumed{0};

    RunOnThreads([&](int t) {
        if (t < kProducers)
        {
            for (int i = 0; i < kValuesPerProducer; ++i)
            {
                AtomicNode& node = nodes[t * kValuesPerProducer + i];
                // The value encodes producer and position: item 5 of producer 2 is 2 * 20000 + 5 =
                // 40005, and 40005 / 20000 gives back 2.
                node.SetData(0, t * kValuesPerProducer + i);
                queue.Enqueue(&node);
            }
            return;
        }
        // Each producer's values must come out in the order they went in.
        std::vector<int> lastFromProducer(kProducers, -1);
        while (consumed.load() < kTotal)
        {
            AtomicNode* node = queue.Dequeue();
            // Null only means there was nothing to take at this moment; the consumer goes on until
            // the shared count reaches the total.
            if (node == nullptr)
                continue;
            int value = static_cast<int>(node->GetData(0));
            seen[value].fetch_add(1);
            consumed.fetch_add(1);
            int producer = value / kValuesPerProducer;
            // Order can be checked only within one consumer: it sees part of a producer's values,
            // but those must rise.
            EXPECT_LT(lastFromProducer[producer], value);
            lastFromProducer[producer] = value;
        }
    });
    ExpectEachValueOnce(seen);
}

TEST(JobSchedulerStress, ManyThreadsScheduleDependSyncAndDispatch)
{
    CreateJobScheduler(3);
    const int kIterations = 300;
    const int kItems = 37;
    std::atomic<int> failures{0};

    struct Work
    {
        std::atomic<int> firstDone{0};
        std::atomic<int> secondSawFirst{-1};
        std::atomic<int> completions{0};
        std::atomic<int> dispatched{0};
    };

    RunOnThreads([&](int t) {
        for (int i = 0; i < kIterations; ++i)
        {
            // Lives on this thread's stack for one iteration, so all five fences below must be
            // synced before it goes out of scope.
            Work work;
            JobFence first;
            ScheduleJobForEach(
                first, [](void* d, unsigned) { static_cast<Work*>(d)->firstDone.fetch_add(1); }, &work, kItems,
                [](void* d) { static_cast<Work*>(d)->completions.fetch_add(1); },
                (t + i) % 2 == 0 ? kJobScheduleQueued : kJobScheduleReady);

            JobFence second;
            ScheduleJob(
                second,
                [](void* d) {
                    Work* w = static_cast<Work*>(d);
                    w->secondSawFirst.store(w->firstDone.load());
                },
                &work, first);

            JobFence dispatched[3];
            {
                // The inner scope ends the dispatcher, and its destructor kicks the jobs still
                // held back, before the fences are synced.
                JobBatchDispatcher dispatcher(0, 2);
                for (JobFence& fence : dispatched)
                    dispatcher.ScheduleJob(
                        fence, [](void* d) { static_cast<Work*>(d)->dispatched.fetch_add(1); }, &work, second);
            }

            for (JobFence& fence : dispatched)
                SyncJobFence(fence);
            SyncJobFence(first);
            SyncJobFence(second);
            bool ok = work.firstDone.load() == kItems && work.secondSawFirst.load() == kItems &&
                      work.completions.load() == 1 && work.dispatched.load() == 3;
            // Failures are only counted here and checked once after the join, not reported from
            // eight threads.
            if (!ok)
                failures.fetch_add(1);
        }
    });
    DestroyJobScheduler();
    EXPECT_EQ(0, failures.load());
}

TEST(JobSchedulerStress, JobsThatScheduleAndSyncNestedJobs)
{
    CreateJobScheduler(3);
    struct Outer
    {
        std::atomic<int> inner{0};
    } outer;
    JobFence fence;
    ScheduleJobForEach(
        fence,
        [](void* d, unsigned) {
            JobFence nested;
            ScheduleJobForEach(
                nested, [](void* d2, unsigned) { static_cast<Outer*>(d2)->inner.fetch_add(1); }, d, 10, nullptr);
            // All three workers and the main thread can be waiting here at once, so the test ends
            // only if a waiting thread runs queued jobs itself.
            SyncJobFence(nested);
        },
        &outer, 64, nullptr);
    SyncJobFence(fence);
    DestroyJobScheduler();
    // 64 outer jobs with 10 nested ones each.
    EXPECT_EQ(640, outer.inner.load());
}
