/*
 * Exercises threads, semaphores and the tick clock with real threads. Most entry functions get a
 * pointer to an object on the test's stack, write what they saw into it, and the test reads it
 * after joining, so the object must outlive the thread. Priority tests swap the kernel for a
 * recording source, because the results would otherwise depend on the host's policy range.
 * Semaphores or polling hold a thread at a known point where a test needs it alive.
 */
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/TimeBase.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// The increment needs no atomic, since the count is read only after the join.
void* ReturnUserData(void* userData)
{
    *static_cast<int*>(userData) += 1;
    return nullptr;
}

TEST(Thread, RunsEntryWithUserDataAndStopsRunning)
{
    int calls = 0;
    Thread thread;
    thread.Run(&ReturnUserData, &calls, 0x20000);
    thread.WaitForExit();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(thread.IsRunning());
}

// Without a thread there is nothing to join, and the quit flag stays clear because WaitForExit
// raises it only for a running thread.
TEST(Thread, WaitForExitOnThreadThatNeverRanReturns)
{
    Thread thread;
    thread.WaitForExit();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitSignaled());
}

void* SpinUntilQuit(void* userData)
{
    Thread& self = *static_cast<Thread*>(userData);
    while (!self.IsQuitSignaled())
        Thread::Sleep(0.0001);
    return nullptr;
}

TEST(Thread, WaitForExitSignalsQuit)
{
    Thread thread;
    thread.Run(&SpinUntilQuit, &thread);
    EXPECT_TRUE(thread.IsRunning());
    // The entry loops until quit is requested, so the join can return only because the flag is
    // raised before it.
    thread.WaitForExit(true);
    EXPECT_TRUE(thread.IsQuitSignaled());
    EXPECT_FALSE(thread.IsRunning());

    // A new run clears the request.
    int calls = 0;
    thread.Run(&ReturnUserData, &calls);
    EXPECT_FALSE(thread.IsQuitSignaled());
    thread.WaitForExit(false);
}

struct ThreadTempMemory
{
    size_t blockBytes = 0;
    bool servedFromTheBlock = false;
};

void* UseTempMemory(void* userData)
{
    ThreadTempMemory& seen = *static_cast<ThreadTempMemory*>(userData);
    // The cast relies on the temporary label being served by a per-thread stack allocator; the
    // current one is that of the calling thread.
    auto* temp = static_cast<TLSAllocator<StackAllocator>*>(GetMemoryManager().GetAllocator(kMemTempAlloc));
    if (StackAllocator* stack = temp->GetCurrentAllocator())
    {
        seen.blockBytes = stack->GetReservedBytes();
        void* block = AllocateWithLabel(100, 16, kMemTempAlloc);
        // Exactly 100 bytes in use and none in overflow show that the request was met from this
        // thread's own block.
        seen.servedFromTheBlock = stack->GetAllocatedBytes() == 100 && stack->GetOverflowBytes() == 0;
        FreeWithLabel(block, kMemTempAlloc);
    }
    return nullptr;
}

TEST(Thread, BodyGivesTheThreadItsOwnTemporaryAllocatorForItsLife)
{
    BaseAllocator* temp = GetMemoryManager().GetAllocator(kMemTempAlloc);
    // Taken before the thread starts, so a block that is not given back would show up as a larger
    // total after the join.
    const size_t reservedBefore = temp->GetReservedBytes();
    ThreadTempMemory seen;
    Thread thread;
    thread.Run(&UseTempMemory, &seen);
    thread.WaitForExit();
    EXPECT_EQ(seen.blockBytes, MemoryManager::kThreadTempBlockSize);
    EXPECT_TRUE(seen.servedFromTheBlock);
    EXPECT_EQ(temp->GetReservedBytes(), reservedBefore) << "the thread's block went back when it ended";
}

void* ReadKernelName(void* userData)
{
    // Read from inside the thread, because the name is applied to the thread that is running.
    char name[64] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    *static_cast<std::string*>(userData) = name;
    return nullptr;
}

TEST(Thread, KernelNameIsCutToFifteenBytes)
{
    std::string kernelName;
    Thread thread;
    thread.SetName("BatchDeleteObjects");
    thread.Run(&ReadKernelName, &kernelName);
    thread.WaitForExit();
    // The full name has 18 characters; the kernel keeps the first 15 while the Thread object still
    // returns all of them.
    EXPECT_EQ(kernelName, "BatchDeleteObje");
    EXPECT_STREQ(thread.GetName(), "BatchDeleteObjects");
}

void* CheckMainThread(void* userData)
{
    *static_cast<bool*>(userData) = IsMainThread();
    return nullptr;
}

TEST(Thread, OnlyTheRecordedThreadIsMain)
{
    SetMainThread();
    EXPECT_TRUE(IsMainThread());
    // Starts as true so that the check passes only if the worker really wrote false.
    bool workerIsMain = true;
    Thread thread;
    thread.Run(&CheckMainThread, &workerIsMain);
    thread.WaitForExit();
    EXPECT_FALSE(workerIsMain);
}

// A policy with the range [15, 47] under which threads start at 31.
class FakeScheduling : public ThreadSchedulingSource
{
public:
    int GetMinPriority(int) override { return 15; }
    int GetMaxPriority(int) override { return 47; }

    bool GetPriority(ThreadID, int& policy, int& priority) override
    {
        MutexLock lock(m_Mutex);
        // SetPriority expects the same number back, which shows that Thread passes on the policy
        // it read.
        policy = 7;
        priority = m_Current;
        return true;
    }

    void SetPriority(ThreadID, int policy, int priority) override
    {
        MutexLock lock(m_Mutex);
        EXPECT_EQ(policy, 7);
        // Kept as the current value so that the next GetPriority reports it, as a kernel would;
        // Thread compares against it before applying a change.
        m_Current = priority;
        m_Applied.push_back(priority);
    }

    std::vector<int> Applied()
    {
        MutexLock lock(m_Mutex);
        return m_Applied;
    }

private:
    Mutex m_Mutex;
    int m_Current = 31;
    std::vector<int> m_Applied;
};

// Keeps the thread alive while the test changes priorities, since a change is applied at once only
// to a running thread.
void* WaitForRelease(void* userData)
{
    static_cast<Semaphore*>(userData)->WaitForSignal();
    return nullptr;
}

class ThreadPriorityTest : public ::testing::Test
{
protected:
    void SetUp() override { Thread::SetSchedulingSource(&m_Scheduling); }
    // Puts the kernel source back before the fixture, and the fake inside it, is destroyed.
    void TearDown() override { Thread::SetSchedulingSource(nullptr); }

    FakeScheduling m_Scheduling;
    Semaphore m_Release;
};

TEST_F(ThreadPriorityTest, EnginePrioritiesMapIntoThePolicyRange)
{
    Thread thread;
    thread.Run(&WaitForRelease, &m_Release);
    thread.SetPriority(Thread::kBelowNormalPriority);
    // Same priority as before, so SetPriority returns early and nothing is recorded.
    thread.SetPriority(Thread::kBelowNormalPriority);
    thread.SetPriority(Thread::kHighPriority);
    thread.SetPriority(Thread::kLowPriority);
    thread.SetPriority(3);
    thread.SetPriority(Thread::kNormalPriority);
    m_Release.Signal();
    // With the range 15 to 47 and a start at 31, below normal gives 15 + (31 - 15) / 2 = 23, high
    // 47, low 15 and normal 31.
    thread.WaitForExit();
    // 3 maps to the lowest, which is already current: nothing to apply.
    EXPECT_EQ(m_Scheduling.Applied(), (std::vector<int>{23, 47, 15, 31}));
}

TEST_F(ThreadPriorityTest, PrioritySetBeforeRunIsAppliedAtRun)
{
    Thread thread;
    thread.SetPriority(Thread::kHighPriority);
    // No thread exists yet, so the priority is only remembered; Run applies it because it differs
    // from normal.
    EXPECT_TRUE(m_Scheduling.Applied().empty());
    thread.Run(&WaitForRelease, &m_Release);
    m_Release.Signal();
    thread.WaitForExit();
    EXPECT_EQ(m_Scheduling.Applied(), (std::vector<int>{47}));
}

void* JoinSelf(void* userData)
{
    static_cast<Thread*>(userData)->WaitForExit(false);
    // The thread object forgot the handle; nobody will join this thread now.
    pthread_detach(pthread_self());
    return nullptr;
}

TEST(Thread, JoiningItselfReportsBothErrors)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer forgets a thread that tried to join itself and then stops at its detach";
#endif
    SetStackTraceLogType(kStackTraceLogNone);
    LogCapture log;
    Thread thread;
    thread.SetName("Selfish");
    thread.Run(&JoinSelf, &thread);
    // The test cannot join this thread, so it polls. WaitForExit clears the running flag after
    // reporting both errors, so the log is complete when the loop ends.
    while (thread.IsRunning())
        Thread::Sleep(0.0001);
    SetStackTraceLogType(kStackTraceLogScriptOnly);

    char joinError[64];
    snprintf(joinError, sizeof(joinError), "Error joining threads: %d\n", EDEADLK);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"***Thread 'Selfish' tried to join itself!***\n", joinError}));
}

TEST(Thread, SleepDurationSplitsSecondsAndMicroseconds)
{
    const struct
    {
        double seconds;
        time_t wholeSeconds;
        long nanoseconds;
    } cases[] = {
        {0.0015, 0, 1500000},
        {2.25, 2, 250000000},
        {1.0000004, 1, 0},
        {0.0, 0, 0},
    };
    for (const auto& c : cases)
    {
        const struct timespec duration = SleepDurationFromSeconds(c.seconds);
        EXPECT_EQ(duration.tv_sec, c.wholeSeconds) << c.seconds;
        EXPECT_EQ(duration.tv_nsec, c.nanoseconds) << c.seconds;
    }
}

// The counter is a plain int: the two semaphores let one thread at a time touch it.
struct PingPong
{
    Semaphore ping;
    Semaphore pong;
    int rounds = 0;
};

void* Pong(void* userData)
{
    PingPong& game = *static_cast<PingPong*>(userData);
    for (int i = 0; i < 100; ++i)
    {
        game.ping.WaitForSignal();
        ++game.rounds;
        game.pong.Signal();
    }
    return nullptr;
}

TEST(Semaphore, HandsTurnsBetweenThreads)
{
    PingPong game;
    Thread thread;
    thread.Run(&Pong, &game);
    for (int i = 0; i < 100; ++i)
    {
        game.ping.Signal();
        game.pong.WaitForSignal();
        // The pong was given after the increment, so the count is exact here although the other
        // thread is still running.
        EXPECT_EQ(game.rounds, i + 1);
    }
    thread.WaitForExit();
}

// Runs on one thread, so a lost signal would leave a wait hanging instead of failing an
// expectation.
TEST(Semaphore, CountsSignalsGivenBeforeTheWait)
{
    Semaphore semaphore;
    semaphore.Signal();
    semaphore.Signal();
    semaphore.WaitForSignal();
    semaphore.WaitForSignal();
}

// Two signals pending, then a reset: a waiter blocks until a new signal.
TEST(Semaphore, AResetDropsThePendingSignals)
{
    struct Waiter
    {
        Semaphore semaphore;
        // Atomic because the test reads it while the waiter may be writing it.
        std::atomic<bool> woke{false};
    } waiter;
    waiter.semaphore.Signal();
    waiter.semaphore.Signal();
    waiter.semaphore.Reset();
    Thread thread;
    thread.Run(
        [](void* userData) -> void* {
            Waiter& self = *static_cast<Waiter*>(userData);
            self.semaphore.WaitForSignal();
            self.woke = true;
            return nullptr;
        },
        &waiter);
    // Gives the waiter 50 ms in which a signal that survived the reset would wake it.
    Thread::Sleep(0.05);
    EXPECT_FALSE(waiter.woke) << "the wait returned on a signal given before the reset";
    waiter.semaphore.Signal();
    thread.WaitForExit();
    EXPECT_TRUE(waiter.woke);
}

TEST(TimeBase, TicksConvertToNanoseconds)
{
    EXPECT_EQ(MachTimeToNanoseconds(0), 0u);
    // Ticks and nanoseconds are expected to be equal, one to one.
    EXPECT_EQ(MachTimeToNanoseconds(1234567), 1234567u);
    const uint64_t before = GetMonotonicTicks();
    Thread::Sleep(0.001);
    // The sleep asks for 1 ms, which is 1000000 ns; only the lower bound is checked, since a sleep
    // may take longer.
    EXPECT_GE(MachTimeToNanoseconds(GetMonotonicTicks() - before), 1000000u);
}
} // namespace
