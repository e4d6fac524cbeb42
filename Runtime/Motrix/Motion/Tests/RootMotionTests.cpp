#include "Runtime/Motrix/Motion/RootMotion.h"

#include "Runtime/Motrix/Clip/Clip.h"
#include "Runtime/Motrix/Clip/ClipMuscle.h"
#include "Runtime/Motrix/Clip/Tests/ClipTestSupport.h"
#include "Runtime/Motrix/Tests/Float4Testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace motrix
{
namespace
{
using test::TestClip;

// A one-second clip whose transform curves (translation, then rotation,
// seven per slot group) are sampled densely from a function of the clip
// time giving one transform per group.
struct MotionClip
{
    template<class Function>
    MotionClip(int firstSlot, Function transformAt)
        : MotionClip(std::vector<int>{firstSlot},
                     [transformAt](float time) { return std::vector<xform>{transformAt(time)}; })
    {
    }

    template<class Function>
    MotionClip(const std::vector<int>& firstSlots, Function transformsAt)
    {
        constexpr int kFrames = 1001;
        const int curves = 7 * int(firstSlots.size());
        std::vector<float> samples;
        for (int frame = 0; frame < kFrames; ++frame)
        {
            for (const xform& x : transformsAt(float(frame) / float(kFrames - 1)))
                samples.insert(samples.end(), {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w});
        }
        clip.Dense(kFrames, uint32_t(curves), float(kFrames - 1), 0.0f, samples);
        constant = memory::NewRecord<ClipMuscleConstant>(&clip.Arena(), 16);
        constant->m_Clip.Set(&clip.Get());
        std::vector<ValueDelta> deltas;
        for (int curve = 0; curve < curves; ++curve)
            deltas.push_back({samples[size_t(curve)], samples[size_t((kFrames - 1) * curves + curve)]});
        clip.Fill(constant->m_ValueArrayDelta, deltas);
        for (size_t group = 0; group < firstSlots.size(); ++group)
        {
            for (int curve = 0; curve < 7; ++curve)
                constant->m_IndexArray[firstSlots[group] + curve] = int(7 * group) + curve;
        }
        clipMemory = CreateClipMemory(clip.Get(), GetClipCurveCount(*constant), clip.Arena());
    }

    MotionOutput Evaluate(float previous, float current, float speed = 1.0f)
    {
        ClipInput input{current, previous, 0, 0.0f, speed, false, 0.0f};
        MotionOutput out;
        ResetMotionOutput(out);
        out.deltaTime = -1.0f;
        EvaluateGenericRootMotion(*constant, input, out, *clipMemory);
        return out;
    }

    // Both humanoid halves around the evaluation of the curves at the
    // current clip time, as the clip playable runs them.
    MotionOutput EvaluateHuman(const ClipInput& input, HumanPose& pose)
    {
        MotionOutput out;
        ResetMotionOutput(out);
        InitHumanPose(pose);
        ReadPreviousHumanMotionValues(*constant, input, out, *clipMemory);
        float length;
        float normalized;
        const float time = ComputeClipTime(
            constant->m_LoopTime, input.normalizedTime, constant->m_CycleOffset + input.cycleOffset,
            input.normalizedTime < 0.0f, constant->m_StartTime, constant->m_StopTime, input.speed, length, normalized);
        ClipOutput* values = CreateClipOutput(clip.Get(), clip.Arena());
        EvaluateClip(clip.Get(), time, *clipMemory, *values);
        EvaluateHumanClipMotion(*constant, input, values->m_Values, out, pose, *clipMemory);
        return out;
    }

    TestClip clip;
    ClipMuscleConstant* constant;
    ClipMemory* clipMemory;
};

float4 TurnY(float radians)
{
    return {0.0f, std::sin(radians / 2.0f), 0.0f, std::cos(radians / 2.0f)};
}

// Moving along x at 2 per second while turning 0.5 rad per second about y.
xform Walk(float time)
{
    return {{2.0f * time, 0.0f, 0.0f, 0.0f}, TurnY(0.5f * time), {1.0f, 1.0f, 1.0f, 1.0f}};
}

// The displacement the output's velocity gives over its delta time.
float4 Displacement(const MotionOutput& out)
{
    return out.velocity * out.deltaTime;
}

TEST(RootMotion, MotionCurvesGiveVelocitiesInThePreviousMotionSpace)
{
    MotionClip clip(kMotionTSlot, &Walk);
    const MotionOutput out = clip.Evaluate(0.2f, 0.5f);
    EXPECT_NEAR(out.deltaTime, 0.3f, 1e-6f);
    EXPECT_TRUE(Float4Near(out.velocity, {1.99f, 0.0f, 0.1997f, 0.0f}, 1e-3f));
    EXPECT_TRUE(Float4Near(out.angularVelocity, {0.0f, 0.4956f, 0.0f, 0.0f}, 5e-3f));
    EXPECT_TRUE(Float4Near(out.motionX.t, {1.0f, 0.0f, 0.0f, 0.0f}, 1e-5f));
    EXPECT_TRUE(Float4Near(out.motionStopX.t, {2.0f, 0.0f, 0.0f, 0.0f}, 0.0f));

    const MotionOutput still = clip.Evaluate(0.5f, 0.5f);
    EXPECT_EQ(still.deltaTime, 0.0f);
    EXPECT_TRUE(Float4Near(still.velocity, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f));
    EXPECT_TRUE(Float4Near(still.angularVelocity, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f));

    // Past the end of a clip that does not loop, the motion stops at the stop.
    const MotionOutput past = clip.Evaluate(0.8f, 1.3f);
    EXPECT_NEAR(past.deltaTime, 0.5f, 1e-6f);
    const xform expected = XformInverse(Walk(0.8f)) * Walk(1.0f);
    EXPECT_TRUE(Float4Near(Displacement(past), expected.t, 1e-4f));
}

TEST(RootMotion, LoopWrapsAddWholeCyclesInEitherDirection)
{
    MotionClip clip(kMotionTSlot, &Walk);
    clip.constant->m_LoopTime = true;
    const xform start = Walk(0.0f);
    const xform stop = Walk(1.0f);
    const xform cycle = XformInverse(start) * stop;
    const MotionOutput once = clip.Evaluate(0.9f, 1.2f);
    const xform oneWrap = XformInverse(Walk(0.9f)) * cycle * Walk(0.2f);
    EXPECT_TRUE(Float4Near(Displacement(once), oneWrap.t, 1e-4f));
    const MotionOutput twice = clip.Evaluate(0.9f, 2.2f);
    const xform twoWraps = XformInverse(Walk(0.9f)) * cycle * cycle * Walk(0.2f);
    EXPECT_TRUE(Float4Near(Displacement(twice), twoWraps.t, 1e-4f));
    EXPECT_NEAR(twice.deltaTime, 1.3f, 1e-6f);

    // Running back across the wrap crosses from start to stop.
    const MotionOutput back = clip.Evaluate(1.2f, 0.9f);
    const xform unwrapped = XformInverse(Walk(0.2f)) * XformInverse(cycle) * Walk(0.9f);
    EXPECT_TRUE(Float4Near(Displacement(back), unwrapped.t, 1e-4f));

    // A cycle offset moves where the clip is read: 0.3 -> 0.6 at offset 0.5
    // reads 0.8 and 0.1, across one wrap.
    clip.constant->m_CycleOffset = 0.5f;
    const MotionOutput offset = clip.Evaluate(0.3f, 0.6f);
    const xform offsetWrap = XformInverse(Walk(0.8f)) * cycle * Walk(0.1f);
    EXPECT_TRUE(Float4Near(Displacement(offset), offsetWrap.t, 1e-4f));
    EXPECT_TRUE(Float4Near(offset.motionX.t, Walk(0.1f).t, 1e-5f));
}

TEST(RootMotion, OrientationOffsetWrapsIntoHalfATurn)
{
    ClipMuscleConstant constant;
    for (auto [degrees, turn] : {std::pair{100.0f, 100.0f}, {200.0f, -160.0f}, {-30.0f, -30.0f}})
    {
        constant.m_OrientationOffsetY = degrees;
        EXPECT_TRUE(Float4Near(OrientationOffsetY(constant), TurnY(turn * 0.017453292f), 2e-3f)) << degrees;
    }
}

TEST(RootMotion, RootCurvesKeepTheirOriginalHeightAndLevel)
{
    // The root rises from 1 to 2 while moving along z.
    MotionClip clip(kRootTSlot, [](float time) {
        return xform{{0.0f, 1.0f + time, 3.0f * time, 0.0f}, QuatIdentity(), {1.0f, 1.0f, 1.0f, 1.0f}};
    });
    ClipMuscleConstant& constant = *clip.constant;
    constant.m_Level = 0.25f;
    const xform rootStart = GetClipRootStartX(constant);
    EXPECT_NEAR(MotionFromRootX(constant, rootStart, rootStart).t.y, 0.25f, 1e-6f);
    const MotionOutput rising = clip.Evaluate(0.0f, 0.5f);
    EXPECT_NEAR(rising.motionX.t.y, 0.75f, 1e-5f);
    EXPECT_NEAR(Displacement(rising).y, 0.5f, 1e-5f);
    constant.m_LoopBlendPositionY = true;
    const MotionOutput level = clip.Evaluate(0.0f, 0.5f);
    EXPECT_NEAR(level.motionX.t.y, 0.25f, 1e-6f);
    EXPECT_NEAR(Displacement(level).y, 0.0f, 1e-6f);
    EXPECT_NEAR(Displacement(level).z, 1.5f, 1e-4f);
}

TEST(RootMotion, ClipWithoutMotionOrRootCurvesLeavesDeltaTime)
{
    MotionClip clip(kGoalSlotStart, &Walk);
    const MotionOutput out = clip.Evaluate(0.2f, 0.5f);
    EXPECT_EQ(out.deltaTime, -1.0f);
    EXPECT_EQ(out.motionX, XformIdentity());
    EXPECT_TRUE(Float4Near(out.velocity, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f));
}

TEST(RootMotion, PowMotionComposesWithUnitScale)
{
    const xform step{{1.0f, 0.0f, 0.0f, 0.0f}, TurnY(0.5f), {2.0f, 2.0f, 2.0f, 1.0f}};
    EXPECT_EQ(PowMotionX(step, 0), XformIdentity());
    EXPECT_EQ(PowMotionX(step, 1), step) << "one cycle is the transform itself, scale included";
    const xform three = PowMotionX(step, 3);
    EXPECT_TRUE(Float4Near(three.q, TurnY(1.5f), 1e-5f));
    EXPECT_TRUE(Float4Near(three.s, {1.0f, 1.0f, 1.0f, 1.0f}, 0.0f));
    EXPECT_TRUE(Float4Near((step * XformInverse(step)).t, {0.0f, 0.0f, 0.0f, 0.0f}, 1e-6f));
}

// A humanoid clip of root and feet curves: the root walks along x at 2 per
// second 0.95 high, turning `turnRate` rad per second about y; in root
// space the left foot hangs 0.85 below it, stepping forward at 0.2 per second
// and turning 0.1 rad per second, the right foot 0.75 below it stays where
// it stands while the root does not turn. The
// constant's start transforms and delta pose are those of the curves.
struct HumanClip : MotionClip
{
    explicit HumanClip(float turnRate)
        : MotionClip({kRootTSlot, kGoalSlotStart + kGoalSlotCount * kLeftFootGoal,
                      kGoalSlotStart + kGoalSlotCount * kRightFootGoal},
                     [turnRate](float time) { return Transforms(turnRate, time); })
    {
        const std::vector<xform> start = Transforms(turnRate, 0.0f);
        const std::vector<xform> stop = Transforms(turnRate, 1.0f);
        constant->m_StartX = start[0];
        constant->m_LeftFootStartX = start[1];
        constant->m_RightFootStartX = start[2];
        constant->m_DeltaPose.m_RootX = XformInverse(stop[0]) * start[0];
        constant->m_DeltaPose.m_GoalArray[kLeftFootGoal].m_X = XformInverse(stop[1]) * start[1];
        constant->m_DeltaPose.m_GoalArray[kRightFootGoal].m_X = XformInverse(stop[2]) * start[2];
    }

    static std::vector<xform> Transforms(float turnRate, float time)
    {
        const float4 unit{1.0f, 1.0f, 1.0f, 1.0f};
        return {{{2.0f * time, 0.95f, 0.0f, 0.0f}, TurnY(turnRate * time), unit},
                {{-0.1f, -0.85f, 0.2f * time, 0.0f}, TurnY(0.1f * time), unit},
                {{0.1f - 2.0f * time, -0.75f, 0.0f, 0.0f}, QuatIdentity(), unit}};
    }
};

TEST(HumanRootMotion, HeightFromFeetPutsTheMotionOnTheLowestFoot)
{
    HumanClip clip(0.0f);
    clip.constant->m_HeightFromFeet = true;
    clip.constant->m_KeepOriginalPositionY = false;
    HumanPose pose;
    const MotionOutput out = clip.EvaluateHuman({0.5f, 0.2f, 0, 0.0f, 1.0f, false, 0.0f}, pose);
    EXPECT_NEAR(out.motionX.t.y, 0.1f, 1e-5f);
    EXPECT_NEAR(pose.m_RootX.t.y, 0.85f, 1e-5f);
    EXPECT_NEAR(out.deltaTime, 0.3f, 1e-6f);
    EXPECT_TRUE(Float4Near(out.velocity, {2.0f, 0.0f, 0.0f, 0.0f}, 1e-3f));
    EXPECT_EQ(out.pivotWeight, 1.0f);
    // The goals are in motion space: the left foot touches the ground.
    EXPECT_NEAR(pose.m_GoalArray[kLeftFootGoal].m_X.t.y, 0.0f, 1e-5f);
    // Speeds in the previous motion space: the left foot moves with the body.
    EXPECT_NEAR(out.leftFootSpeedT, std::sqrt(4.04f), 1e-3f);
    EXPECT_NEAR(out.leftFootSpeedQ, 0.1f, 1e-3f);
    EXPECT_NEAR(out.rightFootSpeedT, 0.0f, 1e-4f);
    EXPECT_NEAR(out.rightFootSpeedQ, 0.0f, 1e-4f);

    clip.constant->m_LoopBlendPositionXZ = true;
    EXPECT_EQ(clip.EvaluateHuman({0.5f, 0.2f, 0, 0.0f, 1.0f, false, 0.0f}, pose).pivotWeight, 0.0f);
    const MotionOutput still = clip.EvaluateHuman({0.5f, 0.2f, 0, 0.0f, 0.0f, false, 0.0f}, pose);
    EXPECT_EQ(still.deltaTime, 0.0f);
    EXPECT_EQ(still.leftFootSpeedT, 0.0f);
}

TEST(HumanRootMotion, MirroringReflectsVelocitiesFeetAndTargetButNotTheMotion)
{
    HumanClip clip(0.5f);
    HumanPose plainPose;
    HumanPose mirroredPose;
    const ClipInput plainInput{0.5f, 0.2f, 2, 0.7f, 1.0f, false, 0.0f};
    ClipInput mirroredInput = plainInput;
    mirroredInput.mirror = true;
    const MotionOutput plain = clip.EvaluateHuman(plainInput, plainPose);
    const MotionOutput mirrored = clip.EvaluateHuman(mirroredInput, mirroredPose);

    EXPECT_GT(plain.angularVelocity.y, 0.1f);
    EXPECT_TRUE(Float4Near(mirrored.velocity, {-plain.velocity.x, plain.velocity.y, plain.velocity.z, 0.0f}, 1e-6f));
    EXPECT_TRUE(Float4Near(mirrored.angularVelocity,
                           {plain.angularVelocity.x, -plain.angularVelocity.y, -plain.angularVelocity.z, 0.0f}, 1e-6f));
    EXPECT_EQ(mirrored.motionX, plain.motionX);
    EXPECT_GT(plain.leftFootSpeedT, plain.rightFootSpeedT);
    EXPECT_EQ(mirrored.leftFootSpeedT, plain.rightFootSpeedT);
    EXPECT_EQ(mirrored.rightFootSpeedT, plain.leftFootSpeedT);
    EXPECT_EQ(mirrored.rightFootSpeedQ, plain.leftFootSpeedQ);
    const xform left = MirrorGoalX(plain.rightFootX, kLeftFootGoal);
    EXPECT_TRUE(Float4Near(mirrored.leftFootX.t, left.t, 1e-6f));
    EXPECT_TRUE(Float4Near(mirrored.leftFootX.q, left.q, 1e-6f));
    EXPECT_TRUE(Float4Near(mirrored.rightFootX.t, MirrorGoalX(plain.leftFootX, kRightFootGoal).t, 1e-6f));
    EXPECT_NEAR(mirroredPose.m_RootX.t.x, -plainPose.m_RootX.t.x, 1e-6f);

    // The mirrored left foot target is the right foot's, reflected.
    const xform target =
        MirrorGoalX(clip.EvaluateHuman({0.5f, 0.2f, 3, 0.7f, 1.0f, false, 0.0f}, plainPose).targetX, kLeftFootGoal);
    EXPECT_TRUE(Float4Near(mirrored.targetX.t, target.t, 1e-5f));
    EXPECT_TRUE(Float4Near(mirrored.targetX.q, target.q, 1e-5f));
}

TEST(HumanRootMotion, TargetsAreReadAtTheTargetTimeInTheCurrentMotionSpace)
{
    HumanClip clip(0.5f);
    ClipMuscleConstant& constant = *clip.constant;
    HumanPose pose;
    // Part 0 at the stop: the motion of the stop root.
    const MotionOutput atStop = clip.EvaluateHuman({0.5f, 0.2f, 0, 1.0f, 1.0f, false, 0.0f}, pose);
    const xform stopMotion = MotionFromRootX(constant, HumanClip::Transforms(0.5f, 1.0f)[0], constant.m_StartX);
    const xform expected = XformInverse(atStop.motionX) * stopMotion;
    EXPECT_TRUE(Float4Near(atStop.targetX.t, expected.t, 1e-4f));
    EXPECT_TRUE(Float4Near(atStop.targetX.q, expected.q, 1e-4f));
    // Part 1: the body root itself.
    const MotionOutput body = clip.EvaluateHuman({0.5f, 0.2f, 1, 0.7f, 1.0f, false, 0.0f}, pose);
    const xform root = XformInverse(body.motionX) * HumanClip::Transforms(0.5f, 0.7f)[0];
    EXPECT_TRUE(Float4Near(body.targetX.t, root.t, 1e-4f));

    // Looping: a later cycle reads as the same point of the current one
    // unless the loop pose adds one cycle for each wrap ahead.
    constant.m_LoopTime = true;
    auto targetAt = [&](float time) { return clip.EvaluateHuman({0.5f, 0.2f, 0, time, 1.0f, false, 0.0f}, pose); };
    const xform near = targetAt(0.3f).targetX;
    EXPECT_TRUE(Float4Near(targetAt(1.3f).targetX.t, near.t, 1e-5f));
    constant.m_LoopBlend = true;
    const xform cycle = XformInverse(MotionFromRootX(constant, constant.m_StartX, constant.m_StartX)) * stopMotion;
    EXPECT_TRUE(Float4Near(targetAt(1.3f).targetX.t, (near * cycle).t, 1e-4f));
    EXPECT_TRUE(Float4Near(targetAt(3.3f).targetX.t, (near * cycle * cycle * cycle).t, 1e-3f));
}
} // namespace
} // namespace motrix
