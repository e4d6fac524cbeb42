/*
 * Tests the functions that read a ClipMuscleConstant: the mapping of time, the lookup of slots by
 * name hash, and the transforms and human poses gathered from slots. MuscleClip builds the
 * constant for the pose tests, with an index array that leads from a slot to a curve and curves
 * whose values do not change over time. An expected result can therefore be read straight from the
 * values a test passes in.
 */
#include "Runtime/Motrix/Clip/ClipMuscle.h"
#include "Runtime/Motrix/Clip/Tests/ClipTestSupport.h"
#include "Runtime/Motrix/Tests/Float4Testing.h"
#include "Runtime/Motrix/Values/NameHash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace motrix
{
namespace
{
using test::TestClip;

// A constant over constant curves whose values are given, with the slots that use them.
struct MuscleClip
{
    // With constant curves alone, curve i has values[i] at any time. It also starts at values[i]
    // but stops at the negative, so a stop value cannot be taken for a start value.
    MuscleClip(const std::vector<float>& values, const std::vector<std::pair<int, int32_t>>& slots)
    {
        clip.Constants(values);
        constant = memory::NewRecord<ClipMuscleConstant>(&clip.Arena(), 16);
        constant->m_Clip.Set(&clip.Get());
        std::vector<ValueDelta> deltas;
        for (float value : values)
            deltas.push_back({value, -value});
        clip.Fill(constant->m_ValueArrayDelta, deltas);
        for (auto [slot, curve] : slots)
            constant->m_IndexArray[slot] = curve;
        // Made last, since the curve count it needs comes from the curves filled in above.
        memory = CreateClipMemory(clip.Get(), GetClipCurveCount(clip.Get()), clip.Arena());
    }

    TestClip clip;
    // This and memory point into clip's arena and are valid only as long as clip is.
    ClipMuscleConstant* constant;
    ClipMemory* memory;
};
} // namespace

TEST(ClipMuscle, ClipTimeWrapsLoopingClipsClampsOthersAndMirrorsForNegativeSpeed)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        bool loop;
        // Counted in clip lengths: 1.7 lies 0.7 into the second round.
        float t;
        float offset;
        bool negative;
        float speed;
        float n;
    } cases[] = {
        {true, 1.7f, 0.0f, false, 1.0f, 0.7f},   {true, -0.3f, 0.0f, true, 1.0f, 0.7f},
        {true, 0.3f, 0.5f, false, 1.0f, 0.8f},   {false, 0.3f, 0.5f, false, 1.0f, 0.3f},
        {false, 1.5f, 0.0f, false, 1.0f, 1.0f},  {false, -0.5f, 0.0f, false, 1.0f, 0.0f},
        {false, 0.3f, 0.0f, false, -1.0f, 0.7f}, {false, 0.3f, 0.0f, false, -0.0f, 0.7f},
    };
    // The offset counts only for looping clips: 0.3 with offset 0.5 gives 0.8 when looping and 0.3
    // otherwise. Speed -0.0 mirrors 0.3 to 0.7 just as -1 does, so the sign bit decides and not a
    // comparison with zero.
    for (const Case& c : cases)
    {
        float length = 0.0f;
        float n = 0.0f;
        // Start 1 and stop 3 make the length 2, so a fraction of 0.7 must give the time 1 + 2 *
        // 0.7 = 2.4.
        const float time = ComputeClipTime(c.loop, c.t, c.offset, c.negative, 1.0f, 3.0f, c.speed, length, n);
        EXPECT_NEAR(n, c.n, 1e-6f) << c.t << " loop " << c.loop;
        EXPECT_NEAR(time, 1.0f + 2.0f * c.n, 1e-5f) << c.t;
        EXPECT_EQ(length, 2.0f);
    }
    float length = 0.0f;
    float n = 0.0f;
    // Clamping must not turn a NaN time into a fraction that looks valid.
    ComputeClipTime(false, nan, 0.0f, false, 0.0f, 1.0f, 1.0f, length, n);
    EXPECT_TRUE(std::isnan(n));
}

TEST(ClipMuscle, SlotsAreFoundByTheHashOfTheirNames)
{
    // A second build, as a second class initialisation would make, changes nothing.
    InitClipMuscleValueTable();
    InitClipMuscleValueTable();
    // The names sample the ends of each block: motion 0 to 6, root 7 to 13, four goals of 7 slots
    // from 14 to 41, 52 body muscles from 42, 20 finger values per hand from 94 and 114, and 7
    // offsets of 3 slots from 134 to 154. Case matters, so "rootq.w" is not found.
    const std::pair<const char*, int32_t> slots[] = {
        {"MotionT.x", 0},
        {"MotionQ.w", 6},
        {"RootT.x", 7},
        {"RootQ.w", 13},
        {"LeftFootT.x", 14},
        {"RightHandQ.w", 41},
        {"Spine Front-Back", 42},
        {"Right Hand In-Out", 93},
        {"LeftHand.Thumb.1 Stretched", 94},
        {"LeftHand.Little.3 Stretched", 113},
        {"RightHand.Thumb.1 Stretched", 114},
        {"SpineTDOF.x", 134},
        {"RightShoulderTDOF.z", 154},
        {"rootq.w", -1},
        {"", -1},
    };
    for (const auto& [name, slot] : slots)
        EXPECT_EQ(GetClipMuscleValueSlot(HashName(name)), slot) << name;
}

TEST(ClipMuscle, SlotsWithoutCurvesReadIdentityTransformsAndAZeroPose)
{
    // No curves also means no start and stop values, so reading the stop transform must not index
    // the empty array.
    MuscleClip muscle({}, {});
    EXPECT_FALSE(ClipHasMotionCurves(*muscle.constant));
    EXPECT_FALSE(ClipHasRootCurves(*muscle.constant));
    for (const xform& x : {ReadClipMotionX(*muscle.constant, 0.5f, *muscle.memory),
                           ReadClipRootX(*muscle.constant, 0.5f, *muscle.memory), GetClipRootStopX(*muscle.constant)})
        EXPECT_EQ(x, XformIdentity());

    HumanPose pose;
    InitHumanPose(pose);
    // Values other than the defaults show that the call below overwrites the pose and does not
    // merely leave it alone.
    pose.m_DoFArray[3] = 5.0f;
    pose.m_GoalArray[2].m_X.q = {1.0f, 0.0f, 0.0f, 0.0f};
    pose.m_GoalArray[2].m_WeightT = 0.5f;
    // The null values are acceptable here because no slot has a curve to look up in them.
    GetClipHumanPose(*muscle.constant, nullptr, pose);
    EXPECT_EQ(pose.m_DoFArray[3], 0.0f);
    EXPECT_EQ(pose.m_GoalArray[2].m_X.q, QuatIdentity());
    EXPECT_EQ(pose.m_GoalArray[2].m_WeightT, 0.5f) << "goal weights are not the clip's";
}

TEST(ClipMuscle, TransformsAndPosesReadTheirSlotsFromCurvesOrStartValues)
{
    // Curves: 0 RootT.x, 1 RootT.z, 2 RootQ.y, 3 RootQ.w (a rotation of length 2),
    // 4 a body muscle, 5 a left-hand finger, 6 a right-hand finger, 7 a
    // translation offset's y, 8 the right foot goal's x.
    MuscleClip muscle({1.0f, 3.0f, 0.0f, 2.0f, 0.25f, -0.5f, 0.75f, 9.0f, 4.0f},
                      {{kRootTSlot, 0},
                       {kRootTSlot + 2, 1},
                       {kRootQSlot + 1, 2},
                       {kRootQSlot + 3, 3},
                       {kMuscleSlotStart + 5, 4},
                       {kLeftHandSlotStart + 3, 5},
                       {kRightHandSlotStart, 6},
                       {kTDoFSlotStart + 3 * 2 + 1, 7},
                       {kGoalSlotStart + kGoalSlotCount * kRightFootGoal, 8}});
    const ClipMuscleConstant& constant = *muscle.constant;
    EXPECT_TRUE(ClipHasRootCurves(constant));
    EXPECT_FALSE(ClipHasMotionCurves(constant));

    // RootT.y has no curve and reads 0. The rotation (0, 0, 0, 2) divided by its length is the
    // identity.
    const xform root = ReadClipRootX(constant, 0.0f, *muscle.memory);
    EXPECT_TRUE(Float4Near(root.t, {1.0f, 0.0f, 3.0f, 0.0f}, 0.0f));
    EXPECT_TRUE(Float4Near(root.q, QuatIdentity(), 1e-6f)) << "the rotation is normalised";
    EXPECT_TRUE(Float4Near(root.s, {1.0f, 1.0f, 1.0f, 1.0f}, 0.0f));
    EXPECT_EQ(ReadClipGoalX(constant, kRightFootGoal, 0.0f, *muscle.memory).t.x, 4.0f);
    // The stop values are the negated curve values.
    EXPECT_EQ(GetClipRootStopX(constant).t.z, -3.0f);
    EXPECT_EQ(GetClipRootStartX(constant).t.x, 1.0f);

    // These are indexed by curve and not by slot; the constant's index array makes the link.
    std::vector<float> values = {1.0f, 3.0f, 0.0f, 2.0f, 0.25f, -0.5f, 0.75f, 9.0f, 4.0f};
    HumanPose pose;
    InitHumanPose(pose);
    GetClipHumanPose(constant, values.data(), pose);
    EXPECT_EQ(pose.m_RootX.t.z, 3.0f);
    EXPECT_EQ(pose.m_DoFArray[5], 0.25f);
    EXPECT_EQ(pose.m_LeftHandPose.m_DoFArray[3], -0.5f);
    EXPECT_EQ(pose.m_RightHandPose.m_DoFArray[0], 0.75f);
    // Each offset takes three slots, so slot 3 * 2 + 1 of the block is the y of entry 2.
    EXPECT_TRUE(Float4Near(pose.m_TDoFArray[2], {0.0f, 9.0f, 0.0f, 0.0f}, 0.0f));
    EXPECT_EQ(pose.m_GoalArray[kRightFootGoal].m_X.t.x, 4.0f);

    // Takes the start values in place of evaluated ones; curve 4 starts at 0.25.
    GetClipStartHumanPose(constant, constant.m_ValueArrayDelta.data(), pose);
    EXPECT_EQ(pose.m_DoFArray[5], 0.25f);
    EXPECT_EQ(GetClipCurveCount(constant), 9u);
}
} // namespace motrix
