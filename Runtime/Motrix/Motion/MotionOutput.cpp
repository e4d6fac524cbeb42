/*
 * Copies, blends and averages motion outputs, and converts between the movement of one time step
 * and velocities. The combining functions turn their flags and human mask into groups through
 * SelectGroups, and fields outside the selected groups keep the destination's values. An average
 * runs in three stages: ClearMotionOutputSum, AddWeightedMotionOutput for each source, then
 * FinishMotionOutputSum with the total weight and the same flags and mask. Combining leaves
 * deltaTime alone, while the conversions read it from the output, so it has to be set before they
 * are called.
 */
#include "Runtime/Motrix/Motion/MotionOutput.h"

#include "Runtime/Motrix/Math/FastTrig.h"

#include <algorithm>
#include <cmath>

namespace motrix
{
namespace
{
const float4 kMotionZero = {0.0f, 0.0f, 0.0f, 0.0f};

// Which groups of an output an operation takes.
struct MotionGroups
{
    // Covers both velocities and the gravity weight, which are taken for a masked-in human root
    // even without root motion.
    bool rootParts;
    bool motionTransforms;
    bool human;
    bool root;
    bool leftFoot;
    bool rightFoot;
};

MotionGroups SelectGroups(bool rootMotion, bool human, const HumanPoseMask& mask)
{
    const bool root = human && mask.Test(kMaskRootIndex);
    // These values fill MotionGroups by position, so their order must match its fields; as all are
    // bool, a swap would still compile.
    return {rootMotion || root,
            rootMotion,
            human,
            root,
            human && MaskHasLeftFootGoal(mask),
            human && MaskHasRightFootGoal(mask)};
}

// Calls function(destination transform, source transform) for each selected
// motion and human transform.
template<class Function>
void ForEachSelectedTransform(const MotionGroups& groups, MotionOutput& destination, const MotionOutput& source,
                              Function&& function)
{
    if (groups.motionTransforms)
    {
        function(destination.motionX, source.motionX);
        function(destination.motionStartX, source.motionStartX);
        function(destination.motionStopX, source.motionStopX);
    }
    if (groups.root)
    {
        function(destination.previousRootX, source.previousRootX);
        function(destination.targetX, source.targetX);
    }
    // Each foot goal has its own mask condition, so one can be taken without the other. The foot
    // speeds do not pass through here: they follow the human flag alone.
    if (groups.leftFoot)
        function(destination.leftFootX, source.leftFootX);
    if (groups.rightFoot)
        function(destination.rightFootX, source.rightFootX);
}

// Each foot speed becomes the larger of the two.
void TakeFasterFeet(MotionOutput& destination, const MotionOutput& source)
{
    // No weight enters here: a source blended at 0.1 with speed 2 still raises a slower foot to 2.
    destination.leftFootSpeedT = std::max(destination.leftFootSpeedT, source.leftFootSpeedT);
    destination.leftFootSpeedQ = std::max(destination.leftFootSpeedQ, source.leftFootSpeedQ);
    destination.rightFootSpeedT = std::max(destination.rightFootSpeedT, source.rightFootSpeedT);
    destination.rightFootSpeedQ = std::max(destination.rightFootSpeedQ, source.rightFootSpeedQ);
}

float Length(const float4& v)
{
    return std::sqrt(Dot(v, v));
}
} // namespace

// Unlike ClearMotionOutputSum, this leaves identity rotations, so the result is usable as it
// stands. With deltaTime at 0 the delta getters report no movement, and the velocity setters store
// zero until a time step is set.
void ResetMotionOutput(MotionOutput& out)
{
    out.deltaTime = 0.0f;
    out.velocity = kMotionZero;
    out.angularVelocity = kMotionZero;
    out.motionX = XformIdentity();
    out.motionStartX = XformIdentity();
    out.motionStopX = XformIdentity();
    out.previousRootX = XformIdentity();
    out.leftFootX = XformIdentity();
    out.rightFootX = XformIdentity();
    out.targetX = XformIdentity();
    out.gravityWeight = 0.0f;
    out.pivotWeight = 0.0f;
}

void CopyMotionOutput(MotionOutput& destination, const MotionOutput& source, bool rootMotion, bool human,
                      const HumanPoseMask& mask)
{
    const MotionGroups groups = SelectGroups(rootMotion, human, mask);
    if (groups.rootParts)
    {
        destination.velocity = source.velocity;
        destination.angularVelocity = source.angularVelocity;
        destination.gravityWeight = source.gravityWeight;
    }
    ForEachSelectedTransform(groups, destination, source, [](xform& to, const xform& from) { to = from; });
    if (groups.human)
    {
        destination.pivotWeight = source.pivotWeight;
        destination.leftFootSpeedT = source.leftFootSpeedT;
        destination.leftFootSpeedQ = source.leftFootSpeedQ;
        destination.rightFootSpeedT = source.rightFootSpeedT;
        destination.rightFootSpeedQ = source.rightFootSpeedQ;
    }
}

void ClearMotionOutputSum(MotionOutput& sum)
{
    sum.velocity = kMotionZero;
    sum.angularVelocity = kMotionZero;
    // The rotation starts at all zeros, not identity, because an identity here would count as an
    // extra source of weight 1. The scale starts at 1 because adding sources never touches it.
    const xform empty = {kMotionZero, kMotionZero, {1.0f, 1.0f, 1.0f, 1.0f}};
    sum.motionX = empty;
    sum.motionStartX = empty;
    sum.motionStopX = empty;
    sum.previousRootX = empty;
    sum.leftFootX = empty;
    sum.rightFootX = empty;
    sum.targetX = empty;
    sum.gravityWeight = 0.0f;
    sum.pivotWeight = 0.0f;
    sum.leftFootSpeedT = 0.0f;
    sum.leftFootSpeedQ = 0.0f;
    sum.rightFootSpeedT = 0.0f;
    sum.rightFootSpeedQ = 0.0f;
}

void AddWeightedMotionOutput(MotionOutput& sum, const MotionOutput& source, bool rootMotion, bool human,
                             const HumanPoseMask& mask, float w)
{
    const MotionGroups groups = SelectGroups(rootMotion, human, mask);
    if (groups.rootParts)
    {
        sum.velocity += w * source.velocity;
        sum.angularVelocity += w * source.angularVelocity;
        sum.gravityWeight += w * source.gravityWeight;
    }
    ForEachSelectedTransform(groups, sum, source, [&](xform& total, const xform& x) {
        total.t += w * x.t;
        // q and -q are the same rotation, so each source is aligned with the running sum before it
        // is added; otherwise equal rotations of opposite sign would cancel.
        total.q += w * QuatAlign(x.q, total.q);
    });
    if (groups.human)
    {
        sum.pivotWeight += w * source.pivotWeight;
        TakeFasterFeet(sum, source);
    }
}

void FinishMotionOutputSum(MotionOutput& sum, bool rootMotion, bool human, const HumanPoseMask& mask, float weightSum)
{
    const MotionGroups groups = SelectGroups(rootMotion, human, mask);
    // Only the gravity and pivot weights become true averages; velocities and translations stay
    // plain weighted sums. Two sources at weight 0.25, each with speed 4 and gravity weight 1,
    // give speed 2 and gravity weight 0.5 / 0.5 = 1.
    if (groups.rootParts && weightSum > 0.0f)
        sum.gravityWeight /= weightSum;
    // Weight missing from a full 1 is filled with the identity rotation: a sum of 0.25 adds 0.75
    // to w. With no sources at all, the zero quaternion becomes identity instead of being
    // normalized from zero.
    const float4 identityPart = {0.0f, 0.0f, 0.0f, std::clamp(1.0f - weightSum, 0.0f, 1.0f)};
    // The sum is passed as its own source only to reuse the group selection; the function ignores
    // the second transform.
    ForEachSelectedTransform(groups, sum, sum,
                             [&](xform& total, const xform&) { total.q = QuatNormalize(total.q + identityPart); });
    if (groups.human && weightSum > 0.0f)
        sum.pivotWeight /= weightSum;
}

void BlendMotionOutput(MotionOutput& destination, const MotionOutput& source, bool rootMotion, bool human,
                       const HumanPoseMask& mask, float w)
{
    // A full weight copies, which also replaces the foot speeds instead of keeping the larger. A
    // NaN weight takes this path too, since it would otherwise spread into every blended field.
    if (w >= 1.0f || std::isnan(w))
    {
        CopyMotionOutput(destination, source, rootMotion, human, mask);
        return;
    }
    const MotionGroups groups = SelectGroups(rootMotion, human, mask);
    if (groups.rootParts)
    {
        destination.velocity += w * (source.velocity - destination.velocity);
        destination.angularVelocity += w * (source.angularVelocity - destination.angularVelocity);
        destination.gravityWeight += w * (source.gravityWeight - destination.gravityWeight);
    }
    ForEachSelectedTransform(groups, destination, source, [&](xform& to, const xform& from) {
        to.t += w * (from.t - to.t);
        // A straight-line blend of the aligned quaternions leaves unit length, so the result is
        // normalized again.
        to.q = QuatNormalize(to.q + w * (QuatAlign(from.q, to.q) - to.q));
        to.s += w * (from.s - to.s);
    });
    if (groups.human)
    {
        destination.pivotWeight += w * (source.pivotWeight - destination.pivotWeight);
        TakeFasterFeet(destination, source);
    }
}

float4 GetMotionDeltaPosition(const MotionOutput& out)
{
    return out.velocity * out.deltaTime;
}

float4 GetMotionDeltaRotation(const MotionOutput& out)
{
    // The rotation vector of the step: its direction is the axis and its length the angle in
    // radians. A rate of 2 about y over 0.5 seconds gives angle 1 and a quaternion of about (0,
    // 0.479, 0, 0.878).
    const float4 v = out.angularVelocity * out.deltaTime;
    const float angle = Length(v);
    // Without a rotation there is no axis, and the division by angle below would be 0 / 0.
    if (angle == 0.0f)
        return QuatIdentity();
    const float halfAngle = 0.5f * angle;
    const float4 axisPart = v * (FastSin(halfAngle) / angle);
    return {axisPart.x, axisPart.y, axisPart.z, FastCos(halfAngle)};
}

xform GetMotionDeltaX(const MotionOutput& out)
{
    return {GetMotionDeltaPosition(out), GetMotionDeltaRotation(out), {1.0f, 1.0f, 1.0f, 1.0f}};
}

void SetMotionVelocity(MotionOutput& out, const float4& displacement)
{
    // An output without a time step gets zero velocity rather than a division by zero.
    const float dt = out.deltaTime;
    out.velocity = dt != 0.0f
                       ? float4{displacement.x / dt, displacement.y / dt, displacement.z / dt, displacement.w / dt}
                       : kMotionZero;
}

void SetMotionAngularVelocity(MotionOutput& out, const float4& rotation)
{
    const float4 q = QuatNormalize(rotation);
    const float4 axis = {q.x, q.y, q.z, 0.0f};
    // For a unit quaternion this is the sine of half the angle; zero means there is no axis to
    // divide by.
    const float sine = Length(axis);
    if (sine == 0.0f || out.deltaTime == 0.0f)
    {
        out.angularVelocity = kMotionZero;
        return;
    }
    // A unit quaternion's vector part can come out a rounding step longer
    // than 1, where the arcsine has no value.
    const float angle = 2.0f * FastAsin(std::min(sine, 1.0f));
    // Dividing by sine makes the axis unit length. For a quarter turn about y, (0, 0.707, 0,
    // 0.707), the angle is about 1.571, and over 0.5 seconds the rate is about 3.142 radians per
    // second.
    out.angularVelocity = axis * (angle / (sine * out.deltaTime));
}

void SetMotionVelocities(MotionOutput& out, const xform& delta)
{
    // Only translation and rotation are used; the scale of delta has no effect.
    SetMotionVelocity(out, delta.t);
    SetMotionAngularVelocity(out, delta.q);
}
} // namespace motrix
