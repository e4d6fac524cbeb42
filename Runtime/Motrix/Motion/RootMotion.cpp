/*
 * Turns a clip's motion or root curves into root motion: the transform that carries the character,
 * and velocities for the step from the previous to the current time. Both evaluators follow one
 * path: ComputeClipTimes places the two times in the clip, motion transforms are read or derived
 * through MotionFromRootX, MotionDeltaX joins them across loop wraps, and CanonicalRotation cleans
 * the delta before it becomes velocities. For humanoid clips ReadPreviousHumanMotionValues has to
 * run first, because EvaluateHumanClipMotion takes the previous root and feet from the output's
 * scratch fields and overwrites the feet in place.
 */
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
// Just under half of pi, so that the tangent taken in OrientationOffsetY stays finite for a turn
// of 180 degrees.
constexpr float kMaxHalfTurn = 1.5707954f;

// The integral part of a normalised time plus the cycle offset: the loops
// it has completed.
int CompletedLoops(float normalizedTime, float offset)
{
    // modf truncates towards zero: 2.3 gives 2 and -1.3 gives -1, while 0.4 and -0.4 both give 0.
    float whole;
    std::modf(normalizedTime + offset, &whole);
    return int(whole);
}

// Clip times and wrap counts of one evaluation.
struct ClipTimes
{
    float previous;
    float current;
    // Only the difference of the two counts matters for the delta; the current count also tells
    // how many cycles ahead a target lies.
    int previousWraps;
    int currentWraps;
    // Elapsed seconds, negative when the state time steps back and 0 at speed 0.
    float deltaTime;
    // The normalised clip times (0 at the start, 1 at the stop).
    float previousNormalized;
    // Doubles as the weight of the loop pose, which is why the previous and the current time each
    // keep their own.
    float currentNormalized;
};

ClipTimes ComputeClipTimes(const ClipMuscleConstant& constant, const ClipInput& input)
{
    const float offset = constant.m_CycleOffset + input.cycleOffset;
    // The previous time wraps with the current time's sign, not its own.
    const bool negative = input.normalizedTime < 0.0f;
    float length;
    ClipTimes times;
    times.current = ComputeClipTime(constant.m_LoopTime, input.normalizedTime, offset, negative, constant.m_StartTime,
                                    constant.m_StopTime, input.speed, length, times.currentNormalized);
    times.previous =
        ComputeClipTime(constant.m_LoopTime, input.previousNormalizedTime, offset, negative, constant.m_StartTime,
                        constant.m_StopTime, input.speed, length, times.previousNormalized);
    times.currentWraps = CompletedLoops(input.normalizedTime, offset);
    times.previousWraps = CompletedLoops(input.previousNormalizedTime, offset);
    // Only the speed's magnitude counts here, as its sign affects where the clip is read. From
    // 0.25 to 0.5 in a two-second clip at speed -2, this is 0.25 * 2 / 2 = 0.25 seconds. Speed 0
    // is caught first to avoid the division.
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
        // Equal times return the exact identity, where the product of an inverse and its transform
        // could leave rounding noise that shows up as a slow drift.
        return input.previousNormalizedTime == input.normalizedTime ? XformIdentity()
                                                                    : XformInverse(previous) * current;
    }
    const int wraps = times.currentWraps - times.previousWraps;
    // Going from wrap count 3 to 1 at speed 1 gives wraps = -2, so start and stop change places
    // and two cycles are undone. At speed -1 the same wraps are ordinary playback and keep the
    // order. With no wraps the choice has no effect, as ComputeLoopDeltaX then ignores both ends.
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
        // A blended component stays in the pose, so it must not move the character too. The delta
        // is changed through the reference, so callers take its translation only after this call.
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
    // Only the heading of the root enters the motion; its lean and tilt remain in the pose.
    float4 q = MotionYaw(root.q);
    // Taking off the start's yaw makes the motion begin at no turn, before the offset below is
    // applied.
    if (constant.m_KeepOriginalOrientation)
        q = QuatMul(q, QuatConj(MotionYaw(startRoot.q)));
    q = QuatNormalize(QuatMul(OrientationOffsetY(constant), q));
    float4 t = root.t;
    // The level is added whether or not the start height is taken off: a root at 1.2 with level
    // 0.1 and a start height of 1.0 gives 0.3, or 1.3 without the setting.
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

// A humanoid root lowered to its lowest foot (for a target, to its higher
// foot) when the clip measures its height from the feet; the feet are in
// root space.
xform RootOverFeet(const ClipMuscleConstant& constant, xform root, const xform& leftFoot, const xform& rightFoot,
                   bool higherFoot)
{
    if (!constant.m_HeightFromFeet)
        return root;
    const float left = (root * leftFoot).t.y;
    const float right = (root * rightFoot).t.y;
    // The outer minimum means the root is only ever lowered. With the root at 1.0 and the feet at
    // 0.1 and 0.3 the result is 0.1, or 0.3 for a target; horizontal position and rotation stay.
    root.t.y = std::min(root.t.y, higherFoot ? std::max(left, right) : std::min(left, right));
    return root;
}

// A delta pose's goal, weighted towards the identity.
xform WeightedGoalX(const xform& goal, float w)
{
    // The translation shrinks linearly with w, so at 0 no offset is left and at 1 the full goal
    // offset applies.
    return {w * goal.t, qweight(goal.q, w), {1.0f, 1.0f, 1.0f, 1.0f}};
}

// How fast a foot moved from its previous transform to the current one
// (both in the previous motion space): distance and turn per second.
void FootSpeeds(const xform& current, const xform& previous, float deltaTime, float& speedT, float& speedQ)
{
    // Requires a non-zero deltaTime, which the caller checks. A foot that moved 0.1 in 0.05
    // seconds has a speed of 2.
    speedT = Length3(current.t - previous.t) / deltaTime;
    // The conjugate of the previous rotation times the current one is the turn between them, and
    // the length of its axis-angle vector is the angle.
    speedQ = Length3(RotationAxisAngles(QuatNormalize(QuatMul(QuatConj(previous.q), current.q)))) / deltaTime;
}

// The motion transforms of one humanoid evaluation.
struct HumanMotion
{
    xform start;
    xform stop;
    xform previous;
    xform current;
    xform target;
};
} // namespace

float4 MotionYaw(const float4& q)
{
    // This is the twist about y of a swing-twist split. A pure tilt such as (0.38, 0, 0, 0.92)
    // loses its x and normalises to no turn at all.
    return QuatNormalize({0.0f, q.y, 0.0f, q.w});
}

float4 OrientationOffsetY(const ClipMuscleConstant& constant)
{
    const float a = constant.m_OrientationOffsetY * kDegreesToRadians;
    // Wrapped by its magnitude, then given the angle's sign back.
    const float magnitude = std::fmod(std::fabs(a) + kPi, kTwoPi) - kPi;
    // Adding pi before the remainder and taking it off after brings the angle into -pi to pi. 270
    // degrees is 4.712, plus pi 7.854, remainder 1.571, less pi -1.571: a turn of -90 degrees. For
    // -270 degrees the sign flips this to +90.
    const float wrapped = a < 0.0f ? -magnitude : magnitude;
    const float h = std::clamp(wrapped / 2.0f, -kMaxHalfTurn, kMaxHalfTurn);
    // The tangent of the half angle over a w of 1 normalises to its sine and cosine, the same form
    // CanonicalRotation uses.
    return QuatNormalize({0.0f, FastSin(h) / FastCos(h), 0.0f, 1.0f});
}

xform PowMotionX(const xform& x, int n)
{
    if (n <= 0)
        return XformIdentity();
    if (n == 1)
        return x;
    xform result = x;
    // Starts from x itself, so n = 3 takes two multiplications; the cost grows with the number of
    // loops skipped.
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
    // Runs from previous to the stop, through the n - 1 whole cycles between, then from the start
    // to current. Along one axis, with a clip from 0 to 2, previous at 1.9 and current at 0.1, one
    // wrap gives 0.1 + 0.1 = 0.2 and two wraps give 2.2. The order matters, as transforms do not
    // commute.
    return XformInverse(previous) * stop * PowMotionX(cycle, n - 1) * XformInverse(start) * current;
}

xform MotionFromRootX(const ClipMuscleConstant& constant, const xform& root, const xform& startRoot)
{
    xform motion = RawMotionFromRootX(constant, root, startRoot);
    if (!constant.m_LoopBlendOrientation && !constant.m_LoopBlendPositionY && !constant.m_LoopBlendPositionXZ)
        return motion;
    // Evaluating the start root against itself gives the value each blended component is frozen
    // at. Such a component is then the same at every time, and whatever the root does there is
    // left in the pose.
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
    // Cleared before the early return, so a clip without curves reports no movement instead of an
    // earlier frame's.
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
        // Motion curves take precedence; root curves are consulted for the transforms only when
        // there are none.
        start = GetClipMotionStartX(constant);
        stop = GetClipMotionStopX(constant);
        previous = ReadClipMotionX(constant, times.previous, memory);
        current = ReadClipMotionX(constant, times.current, memory);
    }
    else
    {
        const xform rootStart = GetClipRootStartX(constant);
        // All four transforms use the same start root, so the keep-original settings subtract the
        // same amount and cancel out of the delta.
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
    // Has to be stored before the two setters, which divide by the output's deltaTime.
    out.deltaTime = times.deltaTime;
    SetMotionVelocity(out, delta.t);
    SetMotionAngularVelocity(out, rotation);
}

void ReadPreviousHumanMotionValues(const ClipMuscleConstant& constant, const ClipInput& input, MotionOutput& out,
                                   ClipMemory& memory)
{
    const float previous = ComputeClipTimes(constant, input).previous;
    // These are raw clip values: the feet are still relative to the root, and
    // EvaluateHumanClipMotion moves them to motion space once the previous motion transform is
    // known.
    out.previousMotionX = ReadClipMotionX(constant, previous, memory);
    out.previousRootX = ReadClipRootX(constant, previous, memory);
    out.leftFootX = ReadClipGoalX(constant, kLeftFootGoal, previous, memory);
    out.rightFootX = ReadClipGoalX(constant, kRightFootGoal, previous, memory);
}

void EvaluateHumanClipMotion(const ClipMuscleConstant& constant, const ClipInput& input, const float* values,
                             MotionOutput& out, HumanPose& pose, ClipMemory& memory)
{
    const ClipTimes times = ComputeClipTimes(constant, input);
    const bool hasMotion = ClipHasMotionCurves(constant);
    // Mirroring in the clip and in the input cancel each other out.
    const bool mirrored = constant.m_Mirror != input.mirror;
    const float offset = constant.m_CycleOffset + input.cycleOffset;
    const HumanGoal* deltaGoals = constant.m_DeltaPose.m_GoalArray;
    // The stop transforms are the start ones less the clip's delta pose.
    const xform stopRoot = constant.m_StartX * XformInverse(constant.m_DeltaPose.m_RootX);
    const xform stopLeftFoot = constant.m_LeftFootStartX * XformInverse(deltaGoals[kLeftFootGoal].m_X);
    const xform stopRightFoot = constant.m_RightFootStartX * XformInverse(deltaGoals[kRightFootGoal].m_X);

    GetClipHumanPose(constant, values, pose);
    // Kept before the loop pose is added, since the motion transform and the final root are both
    // built from the clip's own root.
    const xform root = pose.m_RootX;

    // The target part at the target time; a goal target names the other
    // side's goal when the clip plays mirrored.
    const int part = input.targetPart;
    // Parts 2 to 5 are goals 0 to 3, and flipping the lowest bit swaps the two sides within a
    // pair: mirrored, part 3 reads goal 0 and part 4 reads goal 3.
    const int goal = part >= 2 ? (mirrored ? (part - 2) ^ 1 : part - 2) : -1;
    // A target time of exactly 1 means the end of the clip, so it bypasses ComputeClipTime and
    // uses the stop transforms directly.
    const bool targetAtStop = input.targetTime == 1.0f;
    float targetTime = constant.m_StopTime;
    float targetNormalized = 1.0f;
    if (!targetAtStop)
    {
        float length;
        targetTime = ComputeClipTime(constant.m_LoopTime, input.targetTime, offset, input.targetTime < 0.0f,
                                     constant.m_StartTime, constant.m_StopTime, input.speed, length, targetNormalized);
    }
    const xform targetRoot = targetAtStop ? stopRoot : ReadClipRootX(constant, targetTime, memory);
    xform targetGoal = goal >= 0 ? ReadClipGoalX(constant, goal, targetTime, memory) : XformIdentity();

    HumanMotion motion;
    if (hasMotion)
    {
        motion.start = GetClipMotionStartX(constant);
        motion.stop = GetClipMotionStopX(constant);
        // Filled by ReadPreviousHumanMotionValues for this same input.
        motion.previous = out.previousMotionX;
        motion.current = ReadClipMotionX(constant, times.current, memory);
        motion.target = targetAtStop ? motion.stop : ReadClipMotionX(constant, targetTime, memory);
    }
    else
    {
        const xform startRoot =
            RootOverFeet(constant, constant.m_StartX, constant.m_LeftFootStartX, constant.m_RightFootStartX, false);
        // Lowers each root to the feet before deriving its motion, against a start root lowered
        // the same way, so heights are comparable.
        auto motionOf = [&](const xform& rootX, const xform& leftFoot, const xform& rightFoot, bool higherFoot) {
            return MotionFromRootX(constant, RootOverFeet(constant, rootX, leftFoot, rightFoot, higherFoot), startRoot);
        };
        xform targetLeftFoot = stopLeftFoot;
        xform targetRightFoot = stopRightFoot;
        // The target's feet are read only when they can matter: RootOverFeet ignores them without
        // the height setting, and at the stop they are already known.
        if (constant.m_HeightFromFeet && !targetAtStop)
        {
            targetLeftFoot = ReadClipGoalX(constant, kLeftFootGoal, targetTime, memory);
            targetRightFoot = ReadClipGoalX(constant, kRightFootGoal, targetTime, memory);
        }
        motion.start = MotionFromRootX(constant, startRoot, startRoot);
        motion.stop = motionOf(stopRoot, stopLeftFoot, stopRightFoot, false);
        motion.previous = motionOf(out.previousRootX, out.leftFootX, out.rightFootX, false);
        motion.current =
            motionOf(root, pose.m_GoalArray[kLeftFootGoal].m_X, pose.m_GoalArray[kRightFootGoal].m_X, false);
        motion.target = motionOf(targetRoot, targetLeftFoot, targetRightFoot, true);
        out.pivotWeight = constant.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
    }

    // The loop pose closes the gap between stop and start in step with the
    // clip time; the root is left alone, as it is replaced below.
    const bool loopPose = constant.m_LoopTime && constant.m_LoopBlend;
    if (loopPose)
    {
        HumanPose delta;
        // The weight is 0 at the start and 1 at the stop, where the pose has taken on the full
        // delta and meets the start pose; halfway through it is half. The previous feet below use
        // the previous time's weight for the same reason.
        HumanPoseWeight(delta, constant.m_DeltaPose, times.currentNormalized);
        HumanPoseAdd(pose, pose, delta);
        out.leftFootX = out.leftFootX * WeightedGoalX(deltaGoals[kLeftFootGoal].m_X, times.previousNormalized);
        out.rightFootX = out.rightFootX * WeightedGoalX(deltaGoals[kRightFootGoal].m_X, times.previousNormalized);
        if (goal >= 0)
            targetGoal = targetGoal * WeightedGoalX(deltaGoals[goal].m_X, targetNormalized);
    }

    // The pose in the current motion space.
    xform motionRoot = XformInverse(motion.current) * root;
    motionRoot.s = {1.0f, 1.0f, 1.0f, 1.0f};
    pose.m_RootX = motionRoot;
    // The goals were relative to the root; applying the root's place in motion space puts them in
    // motion space as well.
    for (HumanGoal& poseGoal : pose.m_GoalArray)
    {
        poseGoal.m_X.t = motionRoot.t + QuatRotate(motionRoot.q, poseGoal.m_X.t);
        poseGoal.m_X.q = QuatNormalize(QuatMul(motionRoot.q, poseGoal.m_X.q));
    }
    // The previous feet in the previous motion space.
    const xform previousRoot = XformInverse(motion.previous) * out.previousRootX;
    out.leftFootX = previousRoot * out.leftFootX;
    out.rightFootX = previousRoot * out.rightFootX;

    out.motionX = motion.current;
    xform target = part == 0 ? motion.target : part == 1 ? targetRoot : targetRoot * targetGoal;
    if (loopPose)
    {
        // Whole cycles ahead of the current time, taken in the target's motion frame.
        const int cycles = CompletedLoops(input.targetTime, offset) - times.currentWraps;
        if (cycles >= 1)
            target = motion.target * PowMotionX(XformInverse(motion.start) * motion.stop, cycles) *
                     XformInverse(motion.target) * target;
    }
    out.targetX = XformInverse(motion.current) * target;

    // Only a motion derived from the root is held to the vertical axis and the loop-blend
    // settings; motion curves keep their full rotation.
    xform delta = MotionDeltaX(constant, input, times, motion.current, motion.previous, motion.start, motion.stop);
    const float4 rotation = CanonicalRotation(constant, !hasMotion, delta);
    out.deltaTime = times.deltaTime;
    SetMotionVelocity(out, delta.t);
    SetMotionAngularVelocity(out, rotation);

    if (out.deltaTime == 0.0f)
    {
        out.leftFootSpeedT = out.leftFootSpeedQ = out.rightFootSpeedT = out.rightFootSpeedQ = 0.0f;
    }
    else
    {
        // The current feet carried back into the previous motion space.
        const xform frame{delta.t, rotation, {1.0f, 1.0f, 1.0f, 1.0f}};
        FootSpeeds(frame * pose.m_GoalArray[kLeftFootGoal].m_X, out.leftFootX, out.deltaTime, out.leftFootSpeedT,
                   out.leftFootSpeedQ);
        FootSpeeds(frame * pose.m_GoalArray[kRightFootGoal].m_X, out.rightFootX, out.deltaTime, out.rightFootSpeedT,
                   out.rightFootSpeedQ);
    }

    if (!mirrored)
        return;
    // Everything above was worked out unmirrored, so the reflection comes last and touches each
    // result once.
    HumanPoseMirror(pose);
    // The foot that was right becomes left, so the transforms change places before each is
    // mirrored for its new side.
    std::swap(out.leftFootX, out.rightFootX);
    out.leftFootX = MirrorGoalX(out.leftFootX, kLeftFootGoal);
    out.rightFootX = MirrorGoalX(out.rightFootX, kRightFootGoal);
    if (part >= 2)
    {
        out.targetX = MirrorGoalX(out.targetX, part - 2);
    }
    else
    {
        out.targetX.t.x = -out.targetX.t.x;
        out.targetX.q = MirrorRotation(out.targetX.q);
    }
    out.velocity.x = -out.velocity.x;
    // A reflection in x flips a velocity's x, but an angular velocity keeps its x and flips y and
    // z. The foot speeds are scalars and only change sides.
    out.angularVelocity.y = -out.angularVelocity.y;
    out.angularVelocity.z = -out.angularVelocity.z;
    std::swap(out.leftFootSpeedT, out.rightFootSpeedT);
    std::swap(out.leftFootSpeedQ, out.rightFootSpeedQ);
}
} // namespace motrix
