/*
 * Bends a posed human skeleton so that it looks at a target and its arms and legs reach their
 * goals. SolveHumanIK clamps the target, turns body, head and eyes, then solves the goals'
 * positions and hints, and last their rotations. The local pose holds the result; the global pose
 * is a working copy that falls behind as local rotations change, so the steps after the body turn
 * refresh their chain before measuring. The scratch pose holds rotations relative to a limb's
 * parent and must be separate from the global one. FixLimbTwists is an independent pass over the
 * local pose.
 */
#include "Runtime/Motrix/Human/HumanIK.h"

#include "Runtime/Motrix/Human/HumanTables.h"
#include "Runtime/Motrix/Math/FastTrig.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace motrix
{
namespace
{
// LookAtRotation subtracts the axis, so +y here makes the head's axes frame look along -y.
const float4 kLookUp = {0.0f, 1.0f, 0.0f, 0.0f};
// An eye looks along +x of its axes; the look rotation measures from -axis.
const float4 kEyeLookAxis = {-1.0f, 0.0f, 0.0f, 0.0f};
// A share of the limb's length: a middle joint nearer than this to the line from top to end is too
// straight to follow a hint.
constexpr float kHintFactor = 0.05f;
// End twists smaller than this stay where they are, which leaves the middle joint untouched.
constexpr float kTwistToleranceDegrees = 0.05f;
constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kRadiansPerDegree = 0.017453292f;
// The share of its bend the middle joint keeps before the two-bone solve.
constexpr float kPreBend = 0.9f;
constexpr int kHeadLookPasses = 3;

// The upper and lower limb bones with their children, in the order the end
// step projects them.
constexpr int kLimbTwistPairs[][2] = {
    {kBoneLeftLowerArm, kBoneLeftHand},   {kBoneLeftUpperArm, kBoneLeftLowerArm},
    {kBoneRightLowerArm, kBoneRightHand}, {kBoneRightUpperArm, kBoneRightLowerArm},
    {kBoneLeftLowerLeg, kBoneLeftFoot},   {kBoneLeftUpperLeg, kBoneLeftLowerLeg},
    {kBoneRightLowerLeg, kBoneRightFoot}, {kBoneRightUpperLeg, kBoneRightLowerLeg},
};

float Clamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

// log2 of a positive x from its exponent and a polynomial of its mantissa.
float FastLog2(float x)
{
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    const float exponent = static_cast<float>(static_cast<int>((bits >> 23) & 0xFFu) - 127);
    // The mantissa's fraction m lies in [0, 1), and the polynomial runs from 0 to about 1 over it,
    // so the result has no visible step at powers of two. For 6 the exponent is 2 and m is 0.5,
    // giving about 2.585. Zero gives -127 instead of minus infinity, which SolveTwoBoneLimb relies
    // on at full weight.
    const float m = std::bit_cast<float>((bits & 0x7FFFFFu) | 0x3F800000u) - 1.0f;
    return exponent + m * (1.4379071f + m * (-0.6322882f + 0.19438113f * m));
}

// 2^f from its whole part in the exponent and a polynomial of its fraction.
float FastExp2(float f)
{
    // At -127 the exponent bits below become 0 and the power is exactly 0, so very small results
    // end at zero instead of corrupting the sign bit. There is no upper bound, so f must stay
    // below 128.
    f = std::max(f, -127.0f);
    // Floor rather than truncation keeps the fraction in [0, 1) for negative input: -0.5 splits
    // into -1 and 0.5.
    const float whole = std::floor(f);
    const float fraction = f - whole;
    const float power = std::bit_cast<float>(static_cast<uint32_t>(static_cast<int>(whole) + 127) << 23);
    return power * (1.0f + fraction * (0.6822701f + 0.31772992f * fraction));
}

// A quaternion moved toward another by weight and normalised.
float4 QuatBlend(const float4& from, const float4& to, float weight)
{
    return QuatNormalize(from + (QuatAlign(to, from) - from) * weight);
}

float4 Position(const SkeletonPose& pose, int32_t node)
{
    return pose.m_Transforms.Get()[node].t;
}

// Turns a node by a rotation applied on the left of its global rotation,
// making its local rotation follow; its global position and its children
// are not refreshed.
void ApplyLookRotation(const Skeleton& skeleton, const float4& rotation, SkeletonPose& local, SkeletonPose& global,
                       int32_t node)
{
    xform& x = global.m_Transforms.Get()[node];
    // The rotation is in global space, hence on the left. The parent's global rotation must be
    // current, as the local rotation is derived from it.
    x.q = QuatNormalize(QuatMul(rotation, x.q));
    ChainRotationToLocal(skeleton, global, local, node, node);
}

// Where the head looks from (between the eyes when it has both) and the
// rotation of its axes frame, which looks along -y.
struct LookSource
{
    float4 position;
    float4 rotation;
};

LookSource HeadLookSource(const Human& human, const SkeletonPose& global)
{
    const int32_t head = human.m_BoneNode[kBoneHead];
    const xform& headX = global.m_Transforms.Get()[head];
    LookSource source = {headX.t, AxesPostRotate(human, head, headX.q)};
    const int32_t leftEye = human.m_BoneNode[kBoneLeftEye];
    const int32_t rightEye = human.m_BoneNode[kBoneRightEye];
    if (leftEye >= 0 && rightEye >= 0)
    {
        // The midpoint comes from the default pose and is carried by the head's current transform.
        // Eye rotations and offsets in the current pose therefore do not move the look source, and
        // only the head's global transform has to be current.
        const xform* defaults = human.m_HumanSkeletonPose.Get()->m_Transforms.Get();
        const float4 between = (defaults[leftEye].t + defaults[rightEye].t) * 0.5f;
        source.position = headX.t + QuatRotate(headX.q, headX.s * between);
    }
    return source;
}

// The target pulled toward the head's look direction when it lies outside
// the cone around it whose half-angle shrinks from 180 degrees as the clamp
// weight grows to 1.
float4 ClampLookTarget(const Human& human, const SkeletonPose& global, const float4& target, float clampWeight)
{
    const LookSource source = HeadLookSource(human, global);
    const float4 toTarget = target - source.position;
    // The look direction gets the target's distance, so a clamped target stays about as far away
    // as the real one.
    const float4 ahead = QuatRotate(source.rotation, {0.0f, -Length3(toTarget), 0.0f, 0.0f});
    float4 q = RotationBetween(ahead, toTarget);
    // q and -q are the same rotation; a w of at least 0 picks the shorter turn and makes w
    // comparable with the cosine below.
    if (q.w < 0.0f)
        q = -q;
    // A quaternion's w is the cosine of half its angle, hence the extra 0.5. A clamp weight of 0.5
    // gives a 90 degree cone and c = 0.707. The division below is never by zero, since c exceeds a
    // w that is not negative.
    const float c = FastCos((1.0f - clampWeight) * 180.0f * kRadiansPerDegree * 0.5f);
    if (c > q.w)
    {
        // Pulled toward the look direction, the further the target lies
        // outside the cone; the rotation below takes it unnormalised.
        const float j = (c - q.w) / c;
        // With c = 0.707, a target 120 degrees off has w = 0.5 and j = 0.293, and ends up about 75
        // degrees off. At the cone's edge j is 0 and nothing jumps; straight behind, j is 1 and
        // the result is straight ahead.
        q = {q.x * (1.0f - j), q.y * (1.0f - j), q.z * (1.0f - j), c + (1.0f - c) * j};
    }
    return source.position + QuatRotate(q, ahead);
}

void LookWithBody(const Human& human, const float4& target, float weight, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_HumanSkeleton.Get();
    const int32_t spine = human.m_BoneNode[kBoneSpine];
    const int32_t chest = human.m_BoneNode[kBoneChest];
    const int32_t head = human.m_BoneNode[kBoneHead];
    const xform* globalX = global.m_Transforms.Get();
    // With a chest, the spine takes half the turn and the chest the rest.
    const float spineWeight = chest >= 0 ? weight * 0.5f : weight;
    // The spine's and head's global transforms are read without a refresh, so they must already
    // match the local pose when this is called.
    const float4 spineTurn = LookAtRotation(globalX[spine], globalX[head].t, HeadLookSource(human, global).rotation,
                                            kLookUp, target, spineWeight);
    ApplyLookRotation(skeleton, spineTurn, local, global, spine);
    if (chest < 0)
        return;
    // The spine's turn moved the chest and head. Without this refresh the chest would measure the
    // old error and turn too far.
    ChainToGlobal(skeleton, local, global, head, spine);
    // The full weight applies to the error left after the spine's half turn, so at weight 1 the
    // chest closes the remaining gap.
    const float4 chestTurn = LookAtRotation(globalX[chest], globalX[head].t, HeadLookSource(human, global).rotation,
                                            kLookUp, target, weight);
    ApplyLookRotation(skeleton, chestTurn, local, global, chest);
}

void LookWithHead(const Human& human, const float4& target, float weight, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_HumanSkeleton.Get();
    const int32_t spine = human.m_BoneNode[kBoneSpine];
    const int32_t neck = human.m_BoneNode[kBoneNeck];
    const int32_t head = human.m_BoneNode[kBoneHead];
    const xform* globalX = global.m_Transforms.Get();
    // The body step leaves the head's global transform behind its local one, so the chain is
    // rebuilt from the spine first.
    ChainToGlobal(skeleton, local, global, head, spine);
    if (neck >= 0)
    {
        const LookSource source = HeadLookSource(human, global);
        ApplyLookRotation(
            skeleton, LookAtRotation(globalX[neck], source.position, source.rotation, kLookUp, target, weight * 0.5f),
            local, global, neck);
        // The neck's global rotation was already written by ApplyLookRotation, so the head is the
        // only node refreshed here; this counts on the head hanging directly from the neck.
        ChainToGlobal(skeleton, local, global, head, head);
    }
    // The look source sits away from the head joint, so turning the head also moves the source and
    // one turn leaves an error. Each pass measures again and turns by the squared weight of what
    // remains: a weight of 0.5 gives 0.25 a pass.
    for (int pass = 0; pass < kHeadLookPasses; ++pass)
    {
        const LookSource source = HeadLookSource(human, global);
        ApplyLookRotation(
            skeleton, LookAtRotation(globalX[head], source.position, source.rotation, kLookUp, target, weight * weight),
            local, global, head);
        ChainToGlobal(skeleton, local, global, head, head);
    }
}

void LookWithEyes(const Human& human, const float4& target, float weight, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_HumanSkeleton.Get();
    const int32_t spine = human.m_BoneNode[kBoneSpine];
    const xform* globalX = global.m_Transforms.Get();
    for (int bone : {kBoneLeftEye, kBoneRightEye})
    {
        const int32_t eye = human.m_BoneNode[bone];
        if (eye < 0)
            continue;
        // The earlier look steps may have turned everything above the eye, so its chain is rebuilt
        // from the spine.
        ChainToGlobal(skeleton, local, global, eye, spine);
        const float4 axes = AxesPostRotate(human, eye, globalX[eye].q);
        // The eye is both pivot and look source, so turning it does not shift the view point and
        // one pass is enough. Each eye aims from its own position, so the two converge on a near
        // target.
        ApplyLookRotation(skeleton, LookAtRotation(globalX[eye], globalX[eye].t, axes, kEyeLookAxis, target, weight),
                          local, global, eye);
    }
}

// The goal's limb nodes, false when the human lacks one of its bones.
bool FindGoalChain(const Human& human, int goal, int32_t& top, int32_t& middle, int32_t& end)
{
    const HumanGoalChain& chain = kGoalChains[goal];
    top = human.m_BoneNode[chain.m_Top];
    middle = human.m_BoneNode[chain.m_Middle];
    end = human.m_BoneNode[chain.m_End];
    return top >= 0 && middle >= 0 && end >= 0;
}

void SolveGoalPosition(const Human& human, const HumanGoal& goal, int goalIndex, SkeletonPose& local,
                       SkeletonPose& global)
{
    int32_t top, middle, end;
    if (!FindGoalChain(human, goalIndex, top, middle, end))
        return;
    const Skeleton& skeleton = *human.m_HumanSkeleton.Get();
    const int32_t hips = human.m_BoneNode[kBoneHips];
    if (goal.m_WeightT > 0.0f)
    {
        const float weight = std::min(goal.m_WeightT, 1.0f);
        // The chain is rebuilt from the hips because the look steps can have turned the spine
        // under the arms.
        ChainToGlobal(skeleton, local, global, end, hips);
        const float4 endPosition = Position(global, end);
        const float4 target = endPosition + (goal.m_X.t - endPosition) * weight;
        const float reachStretch = IsFootGoal(goalIndex) ? human.m_LegReachStretch : human.m_ArmReachStretch;
        // The stretch sees the target already blended by the weight, while the two-bone solve
        // takes the full goal and blends its rotations itself. The refresh between them is needed
        // because the stretch changes only local translations.
        StretchLimb(skeleton, top, middle, end, target, weight * reachStretch, local, global);
        ChainToGlobal(skeleton, local, global, end, top);
        SolveTwoBoneLimb(skeleton, top, middle, end, goal.m_X, local, global, weight);
    }
    if (goal.m_HintWeightT > 0.0f)
    {
        // The two-bone solve leaves the top's global rotation unblended and its children out of
        // date, so the hint must not measure from them.
        ChainToGlobal(skeleton, local, global, end, top);
        SolveLimbHint(skeleton, top, middle, end, goal.m_HintT, local, global, Clamp01(goal.m_HintWeightT),
                      kHintFactor);
    }
}

void SolveGoalRotation(const Human& human, const HumanGoal& goal, int goalIndex, SkeletonPose& local,
                       SkeletonPose& global, SkeletonPose& scratch)
{
    int32_t top, middle, end;
    if (goal.m_WeightR <= 0.0f || !FindGoalChain(human, goalIndex, top, middle, end))
        return;
    ChainToGlobal(*human.m_HumanSkeleton.Get(), local, global, end, human.m_BoneNode[kBoneHips]);
    // The goal's rotation is given for the end's axes frame, so the blend happens there and its
    // result is converted back to the node's own global rotation before it is set.
    const float4 current = AxesPostRotate(human, end, global.m_Transforms.Get()[end].q);
    const float4 wanted = QuatBlend(current, goal.m_X.q, Clamp01(goal.m_WeightR));
    SetLimbEndRotation(human, AxesPostRotateInverse(human, end, wanted), goalIndex, local, global, scratch);
}
} // namespace

void SolveHumanIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global,
                  SkeletonPose& scratch)
{
    const float4& w = pose.m_LookAtWeight;
    const float4 weights = {Clamp01(w.x), Clamp01(w.y), Clamp01(w.z), Clamp01(w.w)};
    float4 target = pose.m_LookAtPosition;
    const bool hasHead = human.m_BoneNode[kBoneHead] >= 0;
    // The cone is measured on the head as it was passed in. Clamping once, before any turn, gives
    // body, head and eyes the same target; clamping after a turn would move the cone along with
    // the head.
    if (hasHead && weights.x > 0.0f)
        target = ClampLookTarget(human, global, target, weights.x);
    if (hasHead && human.m_BoneNode[kBoneSpine] >= 0 && weights.y > 0.0f)
        LookWithBody(human, target, weights.y, local, global);
    if (hasHead && weights.z > 0.0f)
        LookWithHead(human, target, weights.z, local, global);
    if (weights.w > 0.0f)
        LookWithEyes(human, target, weights.w, local, global);

    // All positions come before all rotations: bending a limb carries its end along, so a rotation
    // set earlier would be lost.
    for (int goal = 0; goal < kHumanGoalCount; ++goal)
        SolveGoalPosition(human, pose.m_GoalArray[goal], goal, local, global);
    for (int goal = 0; goal < kHumanGoalCount; ++goal)
        SolveGoalRotation(human, pose.m_GoalArray[goal], goal, local, global, scratch);
}

float4 LookAtRotation(const xform& bone, const float4& source, const float4& sourceRotation, const float4& axis,
                      const float4& target, float weight)
{
    const float4 toTarget = target - bone.t;
    // This is the point the source now looks at, at the target's distance, seen from the bone.
    // Turning the bone from that direction to the target's accounts for a source that lies away
    // from the pivot.
    const float4 ahead = source - QuatRotate(sourceRotation, axis * Length3(target - source)) - bone.t;
    return qweight(RotationBetween(ahead, toTarget), weight);
}

void StretchLimb(const Skeleton&, int32_t top, int32_t middle, int32_t end, const float4& target, float stretch,
                 SkeletonPose& local, const SkeletonPose& global)
{
    const float4 topPosition = Position(global, top);
    const float4 middlePosition = Position(global, middle);
    const float reach = Length3(middlePosition - topPosition) + Length3(Position(global, end) - middlePosition);
    const float ratio = Length3(target - topPosition) / reach;
    // The negated comparison also returns when the ratio is not a number. With a stretch of 0, a
    // ratio above 1 divides by zero below, which clamps to k = 1 and a factor of 1, so the limb
    // keeps its length.
    if (!(ratio > 1.0f - stretch))
        return;
    // With a stretch of 0.1 the limb starts to lengthen at 0.9 of its reach. At ratio 1, k is 0.5
    // and the factor 1.025; at 1.1 both k is 1 and the factor 1.1, so the limb just reaches.
    // Beyond that it grows no further and falls short of the target.
    const float k = Clamp01((ratio - (1.0f - stretch)) / (2.0f * stretch));
    const float factor = 1.0f + stretch * k * k;
    xform* localX = local.m_Transforms.Get();
    localX[middle].t = localX[middle].t * factor;
    localX[end].t = localX[end].t * factor;
}

void SolveTwoBoneLimb(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const xform& goal,
                      SkeletonPose& local, SkeletonPose& global, float weight)
{
    xform* localX = local.m_Transforms.Get();
    xform* globalX = global.m_Transforms.Get();
    const float4 middleBefore = localX[middle].q;
    const float4 topBefore = localX[top].q;

    // The middle joint keeps only part of its bend, so that the solve below
    // starts from a pose of the joint's own making.
    const float4 muscles = BoneRotationToMuscles(skeleton, local, middle);
    // The twist stays, the y swing is dropped and the z bend is reduced. A middle joint without
    // joint axes yields zero muscles and so starts from the identity rotation.
    MusclesToBoneRotation(skeleton, local, {muscles.x, 0.0f, kPreBend * muscles.z, 0.0f}, middle);
    ChainToGlobal(skeleton, local, global, end, middle);

    // Bend the middle by the difference between its angle now and the angle
    // that puts the end at the goal's distance from the top.
    const float4 topPosition = globalX[top].t;
    const float4 upper = globalX[middle].t - topPosition;
    const float4 lower = globalX[end].t - globalX[middle].t;
    const float a = Length3(upper);
    const float b = Length3(lower);
    const float c = Length3(globalX[end].t - topPosition);
    const float g = Length3(goal.t - topPosition);
    const float inverse2ab = 1.0f / (2.0f * a * b);
    // By the law of cosines these are the angles between the two bones now and at the goal. With
    // bones of length 1, an end distance of 1.9 gives about 144 degrees and a goal at 1.414 gives
    // 90, so the joint bends by about 54 more. The clamp straightens the limb for a goal out of
    // reach and folds it for one too near.
    const float bend = FastAcos(std::clamp((a * a + b * b - c * c) * inverse2ab, -1.0f, 1.0f)) -
                       FastAcos(std::clamp((a * a + b * b - g * g) * inverse2ab, -1.0f, 1.0f));
    const float4 axis = Normalize3(Cross(upper, lower)) * FastSin(bend * 0.5f);
    const float4 turn = {axis.x, axis.y, axis.z, FastCos(bend * 0.5f)};
    globalX[middle].q = QuatNormalize(QuatMul(turn, globalX[middle].q));
    ChainToLocal(skeleton, global, local, middle, middle);
    // The blend starts from the rotation saved before the bend was reduced, so a weight near 0
    // returns to the original pose and not to the reduced one.
    localX[middle].q = QuatBlend(middleBefore, localX[middle].q, weight);

    // Point the limb at the goal.
    ChainToGlobal(skeleton, local, global, end, middle);
    // With the bend set, turning the top from the end's direction to the goal's puts the end on
    // the goal at full weight.
    globalX[top].q =
        QuatNormalize(QuatMul(RotationBetween(globalX[end].t - topPosition, goal.t - topPosition), globalX[top].q));
    ChainToLocal(skeleton, global, local, top, top);
    // The top follows with weight 1 - (1 - weight)^4.
    const float4 solved = localX[top].q;
    // The blend runs from solved back to the old rotation, so its weight is the share kept: 0.5
    // keeps 0.0625. At weight 1 the logarithm of 0 is -127, the exponent is cut to -127 and the
    // share is exactly 0. The weight must lie in 0 to 1.
    localX[top].q = QuatBlend(solved, topBefore, FastExp2(4.0f * FastLog2(1.0f - weight)));
}

void SolveLimbHint(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& hint,
                   SkeletonPose& local, SkeletonPose& global, float weight, float factor)
{
    const float4 topPosition = Position(global, top);
    const float4 toMiddle = Position(global, middle) - topPosition;
    const float4 toEnd = Position(global, end) - topPosition;
    if (Length3(toEnd) == 0.0f)
        return;
    const float4 axis = Normalize3(toEnd);
    // Both directions are reduced to their part across the line from top to end. The turn between
    // them then spins the limb about that line, which moves the middle joint but leaves the end in
    // place.
    const auto offAxis = [&](const float4& v) { return v - axis * Dot3(v, axis); };
    const float4 bent = offAxis(toMiddle);
    const float4 wanted = offAxis(hint - topPosition);
    const float bentLength = Length3(bent);
    if (bentLength == 0.0f || Length3(wanted) == 0.0f)
        return;
    const float straight = factor * (Length3(toMiddle) + Length3(toEnd - toMiddle));
    if (!(bentLength > straight))
        return;
    // The turn fades in so that the joint does not snap as the limb bends. For a limb of length 1
    // and a factor of 0.05, an offset of 0.05 or less does nothing, 0.075 gives half the turn and
    // 0.1 all of it.
    const float fade = bentLength > 2.0f * straight ? 1.0f : (bentLength - straight) / straight;
    xform& topX = global.m_Transforms.Get()[top];
    topX.q = QuatNormalize(QuatMul(qweight(RotationBetween(bent, wanted), weight * fade), topX.q));
    ChainToLocal(skeleton, global, local, top, top);
}

void SetLimbEndRotation(const Human& human, const float4& rotation, int goal, SkeletonPose& local,
                        const SkeletonPose& global, SkeletonPose& scratch)
{
    const HumanGoalChain& chain = kGoalChains[goal];
    const int32_t end = human.m_BoneNode[chain.m_End];
    if (end < 0)
        return;
    const int32_t parent = ParentNode(*human.m_HumanSkeleton.Get(), end);
    const float4 parentRotation = parent >= 0 ? global.m_Transforms.Get()[parent].q : QuatIdentity();
    // The wanted rotation is global, so the parent's global rotation is removed from it; that
    // parent must be current. A root end has no parent to remove.
    local.m_Transforms.Get()[end].q = QuatNormalize(QuatMul(QuatConj(parentRotation), rotation));
    TransferEndTwist(human, local, scratch, chain.m_Middle, chain.m_End, kTwistToleranceDegrees);
}

void TransferEndTwist(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int middleBone, int endBone,
                      float toleranceDegrees)
{
    const Skeleton& skeleton = *human.m_HumanSkeleton.Get();
    const int32_t middle = human.m_BoneNode[middleBone];
    const int32_t end = human.m_BoneNode[endBone];
    if (middle < 0 || end < 0)
        return;
    const JointAxes* middleAxes = FindNodeAxes(skeleton, middle);
    const JointAxes* endAxes = FindNodeAxes(skeleton, end);
    if (middleAxes == nullptr || endAxes == nullptr)
        return;
    xform* localX = local.m_Transforms.Get();
    xform* scratchX = scratch.m_Transforms.Get();

    // The end's rotation relative to the middle's parent.
    const int32_t middleParent = ParentNode(skeleton, middle);
    // An identity parent makes the rotations below relative to the middle's parent, so the limb's
    // place in the body does not matter. This overwrites the parent's entry, which is why a
    // scratch pose is used.
    if (middleParent >= 0)
        scratchX[middleParent].q = QuatIdentity();
    ChainRotationToGlobal(skeleton, local, scratch, end, middle);
    const float4 endRotation = scratchX[end].q;
    const float4 middleBefore = localX[middle].q;

    const float4 endAngles = AnglesFromAxesRotation(*endAxes, RotationToAxesFrame(*endAxes, localX[end].q));
    // Returning here leaves the local pose unchanged, as only the scratch pose has been written so
    // far.
    if (std::fabs(endAngles.x * kDegreesPerRadian) < toleranceDegrees)
        return;

    // With both at zero muscles, the end's relative rotation shows what the
    // middle must become for the end to sit at zero twist.
    const float4 middleZero = RotationFromAxesFrame(*middleAxes, QuatIdentity());
    localX[middle].q = middleZero;
    localX[end].q = RotationFromAxesFrame(*endAxes, QuatIdentity());
    ChainRotationToGlobal(skeleton, local, scratch, end, middle);
    // Undoing the end's zero-pose rotation and applying the wanted one gives the middle rotation
    // under which an end at zero muscles would have exactly endRotation.
    float4 middleRotation = QuatNormalize(QuatMul(QuatMul(endRotation, QuatConj(scratchX[end].q)), middleZero));
    // That rotation may also swing the bone. Pointing it back where it was keeps the limb's
    // direction and leaves only the twist with the middle; the swing returns to the end below.
    AlignBoneAxis(skeleton, middleBefore, middleRotation, middle);
    localX[middle].q = middleRotation;

    // The end takes back its rotation relative to the middle's parent.
    ChainRotationToGlobal(skeleton, local, scratch, end, middle);
    scratchX[end].q = endRotation;
    // The end's local rotation is derived again under the new middle, so its overall rotation is
    // the same as before the transfer.
    ChainRotationToLocal(skeleton, scratch, local, end, end);
}

void FixLimbTwists(const Human& human, SkeletonPose& local, SkeletonPose& scratch)
{
    // Each step rewrites the child's local rotation as well, so the table's order matters: the
    // step for an upper bone changes the lower bone that the step before it projected.
    for (const auto& pair : kLimbTwistPairs)
        ProjectBoneOnDoF(human, local, scratch, pair[0], pair[1]);
}

void ProjectBoneOnDoF(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int bone, int childBone)
{
    const Skeleton& skeleton = *human.m_HumanSkeleton.Get();
    const int32_t node = human.m_BoneNode[bone];
    const int32_t child = human.m_BoneNode[childBone];
    if (node < 0 || child < 0)
        return;
    const JointAxes* axes = FindNodeAxes(skeleton, node);
    if (axes == nullptr)
        return;
    xform* localX = local.m_Transforms.Get();
    xform* scratchX = scratch.m_Transforms.Get();

    // The child's rotation relative to the bone's parent.
    const int32_t parent = ParentNode(skeleton, node);
    // As in TransferEndTwist, the identity makes the chain relative to the bone's parent and
    // overwrites that entry of the scratch pose.
    if (parent >= 0)
        scratchX[parent].q = QuatIdentity();
    ChainRotationToGlobal(skeleton, local, scratch, child, node);
    const float4 before = localX[node].q;
    const float4 childRotation = scratchX[child].q;

    // Angles on a side without range become 0; the others stay, unclamped.
    float4 angles = AnglesFromAxesRotation(*axes, RotationToAxesFrame(*axes, before));
    // An angle of 0.3 against a maximum of 0 becomes muscle 0 and angle 0. Against a maximum of
    // 0.2 it becomes muscle 1.5 and comes back as 0.3.
    angles = AngleFromMuscle(*axes, MuscleFromAngle(*axes, angles));
    float4 projected = RotationFromAxesFrame(*axes, AxesRotationFromAngles(*axes, angles));
    // Dropping an angle can swing the bone away. Pointing it back means that the result differs
    // from the old rotation only by a twist about the bone.
    AlignBoneAxis(skeleton, before, projected, node);
    localX[node].q = projected;

    ChainRotationToGlobal(skeleton, local, scratch, child, node);
    // The child gets its saved rotation back, so the twist removed from the bone moves into the
    // child's local rotation and the limb beyond it keeps its orientation.
    scratchX[child].q = childRotation;
    ChainRotationToLocal(skeleton, scratch, local, child, child);
}
} // namespace motrix
