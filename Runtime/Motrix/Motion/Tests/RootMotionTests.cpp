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

// A one-second clip whose seven transform curves (translation, then
// rotation) of one slot group are sampled densely from a function of the
// clip time.
struct MotionClip
{
    template<class Function>
    MotionClip(int firstSlot, Function transformAt)
    {
        constexpr int kFrames = 1001;
        std::vector<float> samples;
        for (int frame = 0; frame < kFrames; ++frame)
        {
            const xform x = transformAt(float(frame) / float(kFrames - 1));
            samples.insert(samples.end(), {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w});
        }
        clip.Dense(kFrames, 7, float(kFrames - 1), 0.0f, samples);
        constant = memory::NewRecord<ClipMuscleConstant>(&clip.Arena(), 16);
        constant->m_Clip.Set(&clip.Get());
        std::vector<ValueDelta> deltas;
        for (int curve = 0; curve < 7; ++curve)
            deltas.push_back({samples[size_t(curve)], samples[size_t((kFrames - 1) * 7 + curve)]});
        clip.Fill(constant->m_ValueArrayDelta, deltas);
        for (int curve = 0; curve < 7; ++curve)
            constant->m_IndexArray[firstSlot + curve] = curve;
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
    const xform three = PowMotionX(step, 3);
    EXPECT_TRUE(Float4Near(three.q, TurnY(1.5f), 1e-5f));
    EXPECT_TRUE(Float4Near(three.s, {1.0f, 1.0f, 1.0f, 1.0f}, 0.0f));
    EXPECT_TRUE(Float4Near((step * XformInverse(step)).t, {0.0f, 0.0f, 0.0f, 0.0f}, 1e-6f));
}
} // namespace
} // namespace motrix
