/*
 * Drives TimeManager with a virtual clock, so that game time, fixed steps and real time can be
 * checked against exact numbers. Frame advances the clock, calls Update once and drains
 * StepFixedTime, whose final false return makes the dynamic record active again for the getters.
 * Without a capture rate, a new manager needs two updates before it measures real time: one starts
 * the clocks, the next takes the 0.02 reset step.
 */
#include "Runtime/Core/Time/TimeManager.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/VirtualClock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace
{
struct TimeManagerTest : testing::Test
{
    void SetUp() override { manager.emplace(); }
    void TearDown() override { manager.reset(); }

    // One frame after `seconds` of real time; answers the fixed steps it ran.
    int Frame(double seconds)
    {
        clock.Advance(seconds);
        time().Update();
        int steps = 0;
        while (time().StepFixedTime())
            ++steps;
        return steps;
    }
    TimeManager& time() { return **manager; }

    VirtualClock clock{100.0};
    std::optional<ScopedObject<TimeManager>> manager;
};
} // namespace

TEST_F(TimeManagerTest, FirstUpdateOnlyStartsTheClocksAndTheSecondAdvancesByTheResetStep)
{
    time().SetTimeScale(2.0f);
    time().Update();
    EXPECT_EQ(time().GetCurTime(), 0.0);
    EXPECT_EQ(time().GetFrameCount(), 1);

    // The reset step ignores the 0.5 s that passed but is still scaled: game time moves 2 x 0.02 =
    // 0.04.
    clock.Advance(0.5);
    time().Update();
    EXPECT_EQ(time().GetCurTime(), double(2.0f * 0.02f));
    EXPECT_FLOAT_EQ(time().GetDeltaTime(), 0.04f);
    // The reset frame restarts the smoothing: the next smoothed delta is that frame's delta.
    Frame(0.1);
    EXPECT_FLOAT_EQ(time().GetSmoothDeltaTime(), time().GetDeltaTime());
}

TEST_F(TimeManagerTest, AStallAdvancesByTheMaximumStepAndRunsTheFixedStepsItCovers)
{
    int steps = 0;
    for (int frame = 0; frame < 30; ++frame)
        steps += Frame(1.0 / 60.0);
    EXPECT_GT(steps, 0);
    const double before = time().GetCurTime();

    // Two seconds exceed the maximum step, so game time moves 1/3 s. That holds 16.7 steps of
    // 0.02, hence 16 or 17 depending on the remainder the earlier frames left.
    const int stallSteps = Frame(2.0);
    EXPECT_DOUBLE_EQ(time().GetCurTime() - before, double(1.0f / 3.0f));
    EXPECT_GE(stallSteps, 16);
    EXPECT_LE(stallSteps, 17);
    // After the steps the dynamic record is current again; the fixed clock trails it.
    EXPECT_FALSE(time().IsUsingFixedTimeStep());
    EXPECT_LE(time().GetDynamicTime() - time().GetFixedTime(), double(time().GetFixedDeltaTime()));
    EXPECT_DOUBLE_EQ(time().GetUnscaledDeltaTime(), 2.0);
}

TEST_F(TimeManagerTest, InsideAFixedStepTheDeltaIsTheUnscaledFixedStep)
{
    time().SetTimeScale(0.5f);
    Frame(0.0);
    Frame(0.0);
    // The reset frame left game time at 0.01; 0.2 s at half scale adds 0.1, so a step to 0.02 is
    // due. StepFixedTime is called once here, not drained, which keeps the fixed record active.
    clock.Advance(0.2);
    time().Update();
    ASSERT_TRUE(time().StepFixedTime());
    EXPECT_TRUE(time().IsUsingFixedTimeStep());
    EXPECT_FLOAT_EQ(time().GetDeltaTime(), 0.02f);
    EXPECT_EQ(time().GetCurTime(), time().GetFixedTime());
}

TEST_F(TimeManagerTest, TimeScaleZeroHoldsGameTimeWhileRealTimeRuns)
{
    time().SetTimeScale(0.0f);
    Frame(0.0);
    Frame(0.1); // the very first fixed step runs without advancing
    int steps = 0;
    for (int frame = 0; frame < 10; ++frame)
        steps += Frame(0.1);
    EXPECT_EQ(time().GetCurTime(), 0.0);
    EXPECT_EQ(steps, 0);
    EXPECT_NEAR(time().GetRealtime(), 1.1, 1e-9);
    EXPECT_NEAR(time().GetUnscaledDeltaTime(), 0.1, 1e-9);
}

TEST_F(TimeManagerTest, UnitScaleFollowsThePlatformClockExactly)
{
    Frame(0.0);
    Frame(0.0);
    // Matches the manager's m_ZeroTime after the reset frame. The frames below stay under 0.027 s,
    // far from the maximum step, so at scale 1 the clock takes the elapsed time as it is.
    const double zero = clock.Now() - time().GetCurTime();
    for (int frame = 0; frame < 100; ++frame)
        Frame(1.0 / 60.0 + frame * 1e-4);
    EXPECT_EQ(time().GetCurTime(), clock.Now() - zero);
}

TEST_F(TimeManagerTest, ACaptureFrameRateGivesExactFramesWhateverTheRealTime)
{
    time().SetCaptureFramerate(30);
    // A capture rate takes precedence over the first-frame and reset cases, so even the first
    // update advances by 1/30, and the 3 s frame is not cut to the maximum step.
    const double seconds[] = {0.0, 0.5, 0.001, 3.0};
    for (double real : seconds)
    {
        const double before = time().GetCurTime();
        Frame(real);
        EXPECT_EQ(time().GetCurTime() - before, double(1.0f / 30.0f)) << real;
    }
}

TEST_F(TimeManagerTest, FrozenTimeOnlyCountsFrames)
{
    Frame(0.0);
    Frame(0.1);
    time().SetTimeFrozen(true);
    const double before = time().GetCurTime();
    Frame(0.5);
    EXPECT_EQ(time().GetCurTime(), before);
    EXPECT_EQ(time().GetFrameCount(), 3);
    EXPECT_EQ(time().GetRenderFrameCount(), 3);
}

TEST_F(TimeManagerTest, SceneLoadRestartsTheTimeSinceLoad)
{
    Frame(0.0);
    for (int frame = 0; frame < 5; ++frame)
        Frame(0.1);
    const double atLoad = time().GetDynamicTime();
    ASSERT_GT(atLoad, 0.0);
    time().DidLoadScene();
    Frame(0.1); // starts the clocks again
    EXPECT_DOUBLE_EQ(time().GetTimeSinceSceneLoad(), 0.0);
    // The second frame after the load takes the 0.02 reset step, not the 0.2 s that passed since
    // the load.
    Frame(0.1);
    EXPECT_NEAR(time().GetTimeSinceSceneLoad(), 0.02, 1e-6);
}

TEST_F(TimeManagerTest, ConsistencyClampsTheFixedStepAndRaisesTheMaximum)
{
    struct Case
    {
        float fixedStep, maximumStep, expectedFixed, expectedMaximum;
    };
    // A step of 0 rises to 0.0001; 100 drops to 10 and pulls the maximum up from 0.5; a valid 0.05
    // still lifts a maximum of 0.01.
    const Case cases[] = {
        {0.0f, 0.5f, 0.0001f, 0.5f},
        {100.0f, 0.5f, 10.0f, 10.0f},
        {0.05f, 0.01f, 0.05f, 0.05f},
    };
    for (const Case& c : cases)
    {
        ScopedObject<TimeManager> stored;
        stored->Reset();
        const std::vector<uint8_t> defaults = WriteObjectToBytes(*stored);
        ASSERT_EQ(defaults.size(), 12u);
        std::vector<uint8_t> bytes = defaults;
        // Settings are stored in transfer order, so the fixed step sits at byte 0 and the maximum
        // at byte 4.
        std::memcpy(&bytes[0], &c.fixedStep, 4);
        std::memcpy(&bytes[4], &c.maximumStep, 4);
        ScopedObject<TimeManager> read;
        ReadObjectFromBytes<BinaryObjectReader>(bytes, *read);
        // Clamping has to come first: AwakeAfterLoad divides by the fixed step, which is 0 in the
        // first case.
        read->CheckConsistency();
        read->AwakeAfterLoad(0);
        EXPECT_EQ(read->GetFixedDeltaTime(), c.expectedFixed);
        EXPECT_EQ(read->GetMaximumTimestep(), c.expectedMaximum);
    }
}

TEST_F(TimeManagerTest, SettingsAreThreeFloatsUnderTheirKeys)
{
    TypeTree tree;
    BuildObjectTypeTree(time(), sizeof(TimeManager), tree);
    EXPECT_STREQ(tree.Root().Type(), "TimeManager");
    ASSERT_EQ(tree.NodeCount(), 4u);
    const char* const keys[] = {"Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale"};
    TypeTreeIterator field = tree.Root().FirstChild();
    for (const char* key : keys)
    {
        ASSERT_FALSE(field.IsEnd());
        EXPECT_STREQ(field.Name(), key);
        EXPECT_STREQ(field.Type(), "float");
        EXPECT_EQ(field.Node().m_MetaFlag, 0x800u);
        field = field.NextSibling();
    }

    time().SetTimeScale(0.25f);
    const std::vector<uint8_t> bytes = WriteObjectToBytes(time());
    ScopedObject<TimeManager> matching;
    ReadObjectMatching(tree, bytes, *matching);
    EXPECT_EQ(matching->GetTimeScale(), 0.25f);
    EXPECT_EQ(matching->GetMaximumTimestep(), 1.0f / 3.0f);
}
