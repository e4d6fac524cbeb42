/*
 * Drives DelayedCallManager on a virtual clock and checks which calls run, in what order, and when
 * their clean-ups run. The fixture puts a time manager and a call manager into the manager context
 * and creates a live object for the calls to act on. Calls made through Schedule carry an integer
 * tag as user data, and the recording callbacks append such tags to two global lists. A test
 * typically schedules, advances time with NextFrame, runs Update with a phase mask and compares
 * the lists.
 */
#include "Runtime/Core/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace
{
// Global because the callbacks are plain function pointers that cannot reach the fixture; SetUp
// empties both lists for each test.
std::vector<intptr_t> gCalls;
std::vector<intptr_t> gCleanups;

void Record(Object*, void* userData)
{
    gCalls.push_back(intptr_t(userData));
}
// Negates the tag, so a run through this function can be told from one through Record.
void RecordOther(Object*, void* userData)
{
    gCalls.push_back(-intptr_t(userData));
}
void RecordCleanup(void* userData)
{
    gCleanups.push_back(intptr_t(userData));
}

// Every mode bit from 0x01 to 0x20; kRunOnClearAll (0x40) is left out.
constexpr uint32_t kAllPhases = 0x3F;

struct DelayedCallTest : testing::Test
{
    void SetUp() override
    {
        gCalls.clear();
        gCleanups.clear();
        time.emplace();
        calls.emplace();
        target.emplace();
        SetManagerPtrInContext(ManagerContext::kTimeManager, time->object);
        SetManagerPtrInContext(ManagerContext::kDelayedCallManager, calls->object);
        // Past the frame that only starts the clocks.
        NextFrame(0.1);
        NextFrame(0.1);
    }
    void TearDown() override
    {
        // The call manager goes first: emptying it can still run calls marked kRunOnClearAll, and
        // those look up the target.
        calls.reset();
        time.reset();
        target.reset();
    }

    void NextFrame(double seconds)
    {
        clock.Advance(seconds);
        (*time)->Update();
    }
    // The clean-up is always recorded, so gCleanups shows each call that leaves the manager for
    // good. A rate of 0 means no repeat.
    DelayedCall* Schedule(intptr_t tag, uint32_t mode, float delay, float rate = 0.0f,
                          DelayedCallFunction* call = &Record)
    {
        return manager().ScheduleDelayedCall(call, (*target)->GetInstanceID(), reinterpret_cast<void*>(tag),
                                             &RecordCleanup, mode, delay, rate);
    }
    DelayedCallManager& manager() { return **calls; }

    VirtualClock clock{10.0};
    std::optional<ScopedObject<TimeManager>> time;
    std::optional<ScopedObject<DelayedCallManager>> calls;
    std::optional<ScopedObject<EditorExtension>> target;
};

// Lets the callbacks below reach the running fixture; a test that schedules one of them sets it
// first.
DelayedCallTest* gTest = nullptr;

void ScheduleAnotherWithNegativeDelay(Object*, void*)
{
    gCalls.push_back(100);
    gTest->Schedule(101, 3, -5.0f);
}

// Tags travel as pointer values, so comparing the pointers compares the tags.
int SameTag(void* callUserData, void* tag)
{
    return callUserData == tag;
}

void CancelTheNextCall(Object*, void*)
{
    gCalls.push_back(200);
    gTest->manager().CancelDelayedCall((*gTest->target)->GetInstanceID(), &Record);
}
} // namespace

TEST_F(DelayedCallTest, DueCallsRunInTimeOrderAndEqualTimesInSchedulingOrder)
{
    // Call 1 goes in front of 3, and 2 then joins 1's due time behind it, which gives 1, 2, 3.
    // Call 4 is not due yet and stays as the one remaining call.
    Schedule(3, 3, 0.2f);
    Schedule(1, 3, 0.0f);
    Schedule(2, 3, 0.0f);
    Schedule(4, 3, 5.0f);
    NextFrame(0.3);
    manager().Update(kAllPhases);
    EXPECT_EQ(gCalls, (std::vector<intptr_t>{1, 2, 3}));
    EXPECT_EQ(gCleanups, (std::vector<intptr_t>{1, 2, 3}));
    EXPECT_EQ(manager().GetCallCount(), 1u);
}

TEST_F(DelayedCallTest, TimeAndSchedulingOrderHoldThroughCancellationsAndReusedEntries)
{
    // Few distinct delays, so that many calls share a due time; calls go in
    // before, between and after the waiting ones, and cancellations take the
    // first, middle and last calls of a time before later calls join it.
    uint32_t seed = 12345;
    // A fixed seed makes each run repeat the same sequence. The high 16 bits are used because the
    // low bits of such a generator have short periods.
    const auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 16) % range;
    };
    struct Waiting
    {
        float delay;
        intptr_t tag;
    };
    std::vector<Waiting> waiting;
    intptr_t tag = 0;
    for (int round = 0; round < 6; ++round)
    {
        for (int i = 0; i < 15; ++i)
        {
            // One of 0, 0.05, 0.1, 0.15 or 0.2 s. No frame passes while scheduling, so equal
            // delays give exactly equal due times.
            const float delay = 0.05f * float(next(5));
            Schedule(++tag, 3, delay);
            waiting.push_back({delay, tag});
        }
        for (int i = 0; i < 6 && !waiting.empty(); ++i)
        {
            const size_t index = next(uint32_t(waiting.size()));
            manager().CancelDelayedCall((*target)->GetInstanceID(), &Record, &SameTag,
                                        reinterpret_cast<void*>(waiting[index].tag));
            waiting.erase(waiting.begin() + std::ptrdiff_t(index));
        }
    }
    // 6 rounds add 15 calls and cancel 6 each, so 54 of 90 remain.
    ASSERT_EQ(manager().GetCallCount(), waiting.size());

    // `waiting` is still in scheduling order, so a stable sort by delay yields the order the
    // manager has to keep.
    std::stable_sort(waiting.begin(), waiting.end(),
                     [](const Waiting& a, const Waiting& b) { return a.delay < b.delay; });
    std::vector<intptr_t> expected;
    for (const Waiting& call : waiting)
        expected.push_back(call.tag);
    NextFrame(1.0);
    manager().Update(kAllPhases);
    EXPECT_EQ(gCalls, expected);
    EXPECT_EQ(manager().GetCallCount(), 0u);
}

TEST_F(DelayedCallTest, ACallDueAtNoTimeNeverRunsAndHoldsUpNoOther)
{
    // Not-a-number is ordered as infinity, so calls 1 and 3 share the last place in scheduling
    // order and the walk stops before them. Cancelling therefore cleans up 1, then 3.
    Schedule(1, 3, std::numeric_limits<float>::quiet_NaN());
    Schedule(2, 3, 0.1f);
    Schedule(3, 3, std::numeric_limits<float>::infinity());
    Schedule(4, 3, 0.2f);
    NextFrame(0.3);
    manager().Update(kAllPhases);
    EXPECT_EQ(gCalls, (std::vector<intptr_t>{2, 4}));
    EXPECT_EQ(manager().GetCallCount(), 2u);
    manager().CancelDelayedCall((*target)->GetInstanceID(), &Record);
    EXPECT_EQ(gCleanups, (std::vector<intptr_t>{2, 4, 1, 3}));
}

TEST_F(DelayedCallTest, ACallScheduledDuringARunWaitsForTheNextRun)
{
    gTest = this;
    Schedule(0, 3, 0.0f, 0.0f, &ScheduleAnotherWithNegativeDelay);
    manager().Update(kAllPhases);
    // Call 101 is due 5 s in the past, so it is linked at the front, which the walk has already
    // passed. The next run starts from the front and has a new counter value, so it runs there.
    EXPECT_EQ(gCalls, (std::vector<intptr_t>{100}));
    manager().Update(kAllPhases);
    EXPECT_EQ(gCalls, (std::vector<intptr_t>{100, 101}));
}

TEST_F(DelayedCallTest, CancellingTheNextCallFromInsideACallSkipsIt)
{
    gTest = this;
    Schedule(0, 3, 0.0f, 0.0f, &CancelTheNextCall);
    Schedule(1, 3, 0.0f);
    Schedule(2, 3, 0.0f);
    manager().Update(kAllPhases);
    EXPECT_EQ(gCalls, (std::vector<intptr_t>{200}));
    // Cancelling inside the call moves the run's next entry past 1 and 2 and cleans them up at
    // once; the clean-up of call 0 follows when its function returns.
    EXPECT_EQ(gCleanups, (std::vector<intptr_t>{1, 2, 0}));
    EXPECT_EQ(manager().GetCallCount(), 0u);
}

TEST_F(DelayedCallTest, CancellingEitherOfTwoFunctionsRemovesInTimeOrder)
{
    Schedule(1, 3, 0.5f);
    Schedule(2, 3, 0.1f, 0.0f, &RecordOther);
    Schedule(3, 3, 0.3f);
    Schedule(4, 3, 0.2f, 0.0f, &RecordOther);
    manager().CancelDelayedCallEither((*target)->GetInstanceID(), &Record, &RecordOther);
    // Sorted by delay: 0.1, 0.2, 0.3, 0.5.
    EXPECT_EQ(gCleanups, (std::vector<intptr_t>{2, 4, 3, 1}));
    EXPECT_EQ(manager().GetCallCount(), 0u);
}

TEST_F(DelayedCallTest, ALoneRepeatingCallRunsOncePerUpdateAndFallsBehind)
{
    // Frames of 2 s of game time: the maximum step of 1/3 s at scale 6.
    (*time)->SetTimeScale(6.0f);
    // Each run inserts a copy due 0.5 s later, but the walk took its successor before that and
    // ends. After three frames the due time has moved 1.5 s while the game moved 6 s.
    Schedule(7, 3, 0.0f, 0.5f);
    for (int frame = 1; frame <= 3; ++frame)
    {
        NextFrame(5.0);
        manager().Update(kAllPhases);
        EXPECT_EQ(gCalls.size(), size_t(frame));
    }
    // A repeating call keeps its user data for the next run, so no clean-up is due yet.
    EXPECT_TRUE(gCleanups.empty());
    EXPECT_EQ(manager().GetCallCount(), 1u);
}

TEST_F(DelayedCallTest, APollingCallRunsOncePerFrameUntilCancelled)
{
    // Mode 10 is kRunDynamicFrameRate with kWaitForNextFrame. The negative rate still counts as
    // repeating and keeps the due time in the past, so only the frame number holds the call back.
    Schedule(9, 10, 0.0f, -1.0f);
    NextFrame(0.1);
    manager().Update(2);
    // Same frame: the repeated call now waits for the next one, so this pass skips it.
    manager().Update(2);
    NextFrame(0.1);
    manager().Update(2);
    EXPECT_EQ(gCalls.size(), 2u);

    manager().CancelDelayedCall((*target)->GetInstanceID(), &Record);
    NextFrame(0.1);
    manager().Update(2);
    EXPECT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(gCleanups, (std::vector<intptr_t>{9}));
}

TEST_F(DelayedCallTest, OnlyThePhasesInTheMaskRunACall)
{
    struct Case
    {
        uint32_t mode, mask;
        bool runs;
    };
    // One shared bit is enough, as mode 7 with mask 4 shows.
    const Case cases[] = {{2, 32, false}, {32, 2, false}, {2, 2, true}, {32, 32, true}, {7, 4, true}, {1, 2, false}};
    for (const Case& c : cases)
    {
        gCalls.clear();
        // Already due when scheduled, so the mask alone decides.
        Schedule(1, c.mode, -1.0f);
        manager().Update(c.mask);
        EXPECT_EQ(gCalls.size(), c.runs ? 1u : 0u) << c.mode << " " << c.mask;
        // Removes a call that its mask left waiting, so that it cannot run in a later case.
        manager().CancelDelayedCall((*target)->GetInstanceID(), &Record);
    }
}

TEST_F(DelayedCallTest, ACallScheduledInLateUpdateRunsInTheSecondPassUnlessItWaitsForTheNextFrame)
{
    NextFrame(0.1);
    manager().Update(2); // after Update
    // Stamped with the first pass's counter, so the second pass may run call 1. Call 2 also
    // carries the next frame's number and is held until then.
    Schedule(1, 2, 0.0f);
    Schedule(2, 10, 0.0f);
    manager().Update(2); // after LateUpdate
    EXPECT_EQ(gCalls, (std::vector<intptr_t>{1}));
    NextFrame(0.1);
    manager().Update(2);
    EXPECT_EQ(gCalls, (std::vector<intptr_t>{1, 2}));
}

TEST_F(DelayedCallTest, ACallOfADestroyedObjectIsDroppedWithItsCleanup)
{
    Schedule(5, 3, 0.0f);
    target.reset();
    manager().Update(kAllPhases);
    EXPECT_TRUE(gCalls.empty());
    // The lookup finds no object, so the function is skipped, but the user data is still cleaned
    // up.
    EXPECT_EQ(gCleanups, (std::vector<intptr_t>{5}));
    EXPECT_EQ(manager().GetCallCount(), 0u);
}

TEST_F(DelayedCallTest, ClearingRunsTheCallsMarkedForItAndEveryCleanup)
{
    // 0x43 adds kRunOnClearAll to mode 3. Both calls are 100 s away, which shows that clearing
    // ignores due times.
    Schedule(1, 0x43, 100.0f);
    Schedule(2, 3, 100.0f);
    calls.reset();
    EXPECT_EQ(gCalls, (std::vector<intptr_t>{1}));
    EXPECT_EQ(gCleanups, (std::vector<intptr_t>{1, 2}));
}

TEST_F(DelayedCallTest, DelayedDestructionDestroysTheObjectWhenDue)
{
    const InstanceID id = (*target)->GetInstanceID();
    manager().ScheduleDelayedCall(&DestroyCallback, id, nullptr, nullptr, 0x43, 0.5f, 0.0f);
    manager().Update(kAllPhases);
    EXPECT_NE(FindLiveObject(id), nullptr);
    // Two steps of 0.3 s pass the 0.5 s delay; a single longer frame would be cut to the maximum
    // step of 1/3 s.
    NextFrame(0.3);
    NextFrame(0.3);
    manager().Update(kAllPhases);
    EXPECT_EQ(FindLiveObject(id), nullptr);
    target->object = nullptr; // already deleted
}
