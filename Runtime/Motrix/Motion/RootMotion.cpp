#include "Runtime/Motrix/Motion/RootMotion.h"

#include "Runtime/Motrix/Clip/Clip.h"
#include "Runtime/Motrix/Clip/ClipMuscle.h"
#include "Runtime/Motrix/Math/FastTrig.h"

#include <algorithm>
#include <cmath>

namespace motrix
{
namespace
{
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kMaxHalfTurn = 1.5707954f;

// Clip times and wrap counts of one evaluation.
struct ClipTimes
{
    float previous;
    float current;
    int previousWraps;
    int currentWraps;
    float deltaTime;
};

ClipTimes ComputeClipTimes(const ClipMuscleConstant& constant, const ClipInput& input)
{
    const float offset = constant.m_CycleOffset + input.cycleOffset;
    // The previous time wraps with the current time's sign, not its own.
    const bool negative = input.normalizedTime < 0.0f;
    float length;
    float normalized;
    ClipTimes times;
    times.current = ComputeClipTime(constant.m_LoopTime, input.normalizedTime, offset, negative, constant.m_StartTime,
                                    constant.m_StopTime, input.speed, length, normalized);
    times.previous = ComputeClipTime(constant.m_LoopTime, input.previousNormalizedTime, offset, negative,
                                     constant.m_StartTime, constant.m_StopTime, input.speed, length, normalized);
    float whole;
    std::modf(input.normalizedTime + offset, &whole);
    times.currentWraps = int(whole);
    std::modf(input.previousNormalizedTime + offset, &whole);
    times.previousWraps = int(whole);
    times.deltaTime = input.speed == 0.0f ? 0.0f
                                          : (input.normalizedTime - input.previousNormalizedTime) *
                                                (constant.m_StopTime - constant.m_StartTime) / std::fabs(input.speed);
    return times;
}

// The motion between the previous and the current transform, across the
// loop wraps between them; a wrap against the playing direction crosses from
// start to stop.
xform MotionDeltaX(const ClipMuscleConstant& constant, const ClipInput& input, const ClipTimes& times,
                   const xform& current, const xform& previous, const xform& start, const xform& stop)
{
    if (!constant.m_LoopTime)
    {
        return input.previousNormalizedTime == input.normalizedTime ? XformIdentity()
                                                                    : XformInverse(previous) * current;
    }
    const int wraps = times.currentWraps - times.previousWraps;
    const bool backward = (wraps < 0) != (input.speed < 0.0f);
    return ComputeLoopDeltaX(current, previous, backward ? stop : start, backward ? start : stop, std::abs(wraps));
}

// The delta's rotation as a turn with w >= 0, restricted to the vertical axis
// for root curves, and the loop-blend settings applied to the delta.
float4 CanonicalRotation(const ClipMuscleConstant& constant, bool hasRoot, xform& delta)
{
    const float w = delta.q.w != 0.0f ? delta.q.w : kSmallW;
    float4 r = {delta.q.x / w, delta.q.y / w, delta.q.z / w, 0.0f};
    if (hasRoot)
    {
        r.x = 0.0f;
        r.z = 0.0f;
        if (constant.m_LoopBlendPositionY)
            delta.t.y = 0.0f;
        if (constant.m_LoopBlendPositionXZ)
        {
            delta.t.x = 0.0f;
            delta.t.z = 0.0f;
        }
        if (constant.m_LoopBlendOrientation)
            r = {0.0f, 0.0f, 0.0f, 0.0f};
    }
    return QuatNormalize({r.x, r.y, r.z, 1.0f});
}

// Steps 2 to 4 of a motion transform from a root, without the loop blends.
xform RawMotionFromRootX(const ClipMuscleConstant& constant, const xform& root, const xform& startRoot)
{
    float4 q = MotionYaw(root.q);
    if (constant.m_KeepOriginalOrientation)
        q = QuatMul(q, QuatConj(MotionYaw(startRoot.q)));
    q = QuatNormalize(QuatMul(OrientationOffsetY(constant), q));
    float4 t = root.t;
    t.y += constant.m_Level;
    if (constant.m_KeepOriginalPositionY)
        t.y -= startRoot.t.y;
    if (constant.m_KeepOriginalPositionXZ)
    {
        t.x -= startRoot.t.x;
        t.z -= startRoot.t.z;
    }
    return {t, q, {1.0f, 1.0f, 1.0f, 1.0f}};
}
} // namespace

float4 MotionYaw(const float4& q)
{
    return QuatNormalize({0.0f, q.y, 0.0f, q.w});
}

float4 OrientationOffsetY(const ClipMuscleConstant& constant)
{
    const float a = constant.m_OrientationOffsetY * kDegreesToRadians;
    // Wrapped by its magnitude, then given the angle's sign back.
    const float magnitude = std::fmod(std::fabs(a) + kPi, kTwoPi) - kPi;
    const float wrapped = a < 0.0f ? -magnitude : magnitude;
    const float h = std::clamp(wrapped / 2.0f, -kMaxHalfTurn, kMaxHalfTurn);
    return QuatNormalize({0.0f, FastSin(h) / FastCos(h), 0.0f, 1.0f});
}

xform PowMotionX(const xform& x, int n)
{
    if (n <= 0)
        return XformIdentity();
    xform result = x;
    for (int i = 1; i < n; ++i)
        result = result * x;
    result.s = {1.0f, 1.0f, 1.0f, 1.0f};
    return result;
}

xform ComputeLoopDeltaX(const xform& current, const xform& previous, const xform& start, const xform& stop, int n)
{
    if (n <= 0)
        return XformInverse(previous) * current;
    const xform cycle = XformInverse(start) * stop;
    return XformInverse(previous) * stop * PowMotionX(cycle, n - 1) * XformInverse(start) * current;
}

xform MotionFromRootX(const ClipMuscleConstant& constant, const xform& root, const xform& startRoot)
{
    xform motion = RawMotionFromRootX(constant, root, startRoot);
    if (!constant.m_LoopBlendOrientation && !constant.m_LoopBlendPositionY && !constant.m_LoopBlendPositionXZ)
        return motion;
    const xform atStart = RawMotionFromRootX(constant, startRoot, startRoot);
    if (constant.m_LoopBlendOrientation)
        motion.q = atStart.q;
    if (constant.m_LoopBlendPositionY)
        motion.t.y = atStart.t.y;
    if (constant.m_LoopBlendPositionXZ)
    {
        motion.t.x = atStart.t.x;
        motion.t.z = atStart.t.z;
    }
    return motion;
}

void EvaluateGenericRootMotion(const ClipMuscleConstant& constant, const ClipInput& input, MotionOutput& out,
                               ClipMemory& memory)
{
    out.velocity = {0.0f, 0.0f, 0.0f, 0.0f};
    out.angularVelocity = {0.0f, 0.0f, 0.0f, 0.0f};
    out.motionX = XformIdentity();
    const bool hasMotion = ClipHasMotionCurves(constant);
    const bool hasRoot = ClipHasRootCurves(constant);
    if (!hasMotion && !hasRoot)
        return;
    const ClipTimes times = ComputeClipTimes(constant, input);
    xform start;
    xform stop;
    xform previous;
    xform current;
    if (hasMotion)
    {
        start = GetClipMotionStartX(constant);
        stop = GetClipMotionStopX(constant);
        previous = ReadClipMotionX(constant, times.previous, memory);
        current = ReadClipMotionX(constant, times.current, memory);
    }
    else
    {
        const xform rootStart = GetClipRootStartX(constant);
        start = MotionFromRootX(constant, rootStart, rootStart);
        stop = MotionFromRootX(constant, GetClipRootStopX(constant), rootStart);
        previous = MotionFromRootX(constant, ReadClipRootX(constant, times.previous, memory), rootStart);
        current = MotionFromRootX(constant, ReadClipRootX(constant, times.current, memory), rootStart);
    }
    out.motionX = current;
    out.motionStartX = start;
    out.motionStopX = stop;
    xform delta = MotionDeltaX(constant, input, times, current, previous, start, stop);
    const float4 rotation = CanonicalRotation(constant, hasRoot, delta);
    out.deltaTime = times.deltaTime;
    SetMotionVelocity(out, delta.t);
    SetMotionAngularVelocity(out, rotation);
}
} // namespace motrix
