/*
 * Sets, copies, masks, combines, mirrors and blends whole humanoid poses. Three walkers hand
 * matching parts of one or more poses to a small function together with the part's mask bit, and
 * most operations are three such passes: transforms, muscles, offsets. Look-at values, goal
 * weights and hints and the hands' grab values lie outside the walkers, so only the two Init
 * functions write them. A plain mix runs ZeroHumanPose, then HumanPoseAccumulate per input, then
 * HumanPoseAccumulateFinish with the sum of the weights. Layers go on top with HumanPoseBlend to
 * override or HumanPoseAddBlend to add.
 */
#include "Runtime/Motrix/Human/HumanPose.h"

#include <algorithm>
#include <utility>

namespace motrix
{
namespace
{
// Also serves as the empty quaternion sum in ZeroHumanPose, where it is not a valid rotation.
const float4 kPoseZero = {0.0f, 0.0f, 0.0f, 0.0f};
const float4 kPoseUnitScale = {1.0f, 1.0f, 1.0f, 1.0f};

// The walkers below call function(mask bit, part of each pose...) for every
// part of one sort, with the bit that selects the part in a HumanPoseMask.
// The root and the four goal transforms.
template<class Function, class... Poses>
void ForEachTransform(Function&& function, Poses&... poses)
{
    function(kMaskRootIndex, poses.m_RootX...);
    for (int goal = 0; goal < kHumanGoalCount; ++goal)
        function(kMaskGoalStart + goal, poses.m_GoalArray[goal].m_X...);
}

// The body muscles, then the muscles of the left and the right hand.
template<class Function, class... Poses>
void ForEachMuscle(Function&& function, Poses&... poses)
{
    for (int muscle = 0; muscle < kHumanMuscleCount; ++muscle)
        function(kMaskDoFStart + muscle, poses.m_DoFArray[muscle]...);
    // All muscles of a hand share one mask bit, so a mask takes or leaves a hand as a whole, while
    // body muscles have a bit each.
    for (int muscle = 0; muscle < kHandMuscleCount; ++muscle)
        function(kMaskLeftHandIndex, poses.m_LeftHandPose.m_DoFArray[muscle]...);
    for (int muscle = 0; muscle < kHandMuscleCount; ++muscle)
        function(kMaskRightHandIndex, poses.m_RightHandPose.m_DoFArray[muscle]...);
}

// The translation offsets.
template<class Function, class... Poses>
void ForEachOffset(Function&& function, Poses&... poses)
{
    // The seven offsets use bits 59 to 65 and so cross from the mask's second word into its third.
    for (int offset = 0; offset < kHumanTDoFCount; ++offset)
        function(kMaskTDoFStart + offset, poses.m_TDoFArray[offset]...);
}

void SetMuscles(HandPose& hand, float value)
{
    std::fill_n(hand.m_DoFArray, kHandMuscleCount, value);
}
} // namespace

void InitHandPose(HandPose& hand)
{
    hand.m_GrabX = XformIdentity();
    SetMuscles(hand, 0.0f);
    hand.m_Override = 0.0f;
    hand.m_CloseOpen = 0.0f;
    hand.m_InOut = 0.0f;
    hand.m_Grab = 0.0f;
}

void InitHumanPose(HumanPose& pose)
{
    // ResetHumanPose leaves look-at values, goal weights, hints and grab values alone, so they
    // have to be set here before it fills in the rest.
    pose.m_LookAtPosition = kPoseZero;
    pose.m_LookAtWeight = kPoseZero;
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
        goal.m_HintT = kPoseZero;
        goal.m_HintWeightT = 0.0f;
    }
    InitHandPose(pose.m_LeftHandPose);
    InitHandPose(pose.m_RightHandPose);
    ResetHumanPose(pose);
}

void ResetHumanPose(HumanPose& pose)
{
    ForEachTransform([](int, xform& x) { x = XformIdentity(); }, pose);
    ForEachMuscle([](int, float& muscle) { muscle = 0.0f; }, pose);
    ForEachOffset([](int, float4& offset) { offset = kPoseZero; }, pose);
}

void ZeroHumanPose(HumanPose& pose)
{
    // Scales start at 1, not 0, because HumanPoseAccumulate sums translations and rotations but
    // never touches the scale.
    ForEachTransform([](int, xform& x) { x = {kPoseZero, kPoseZero, kPoseUnitScale}; }, pose);
    ForEachMuscle([](int, float& muscle) { muscle = 0.0f; }, pose);
    ForEachOffset([](int, float4& offset) { offset = kPoseZero; }, pose);
}

void CopyHandPose(HandPose& destination, const HandPose& source)
{
    // Only the finger muscles are copied; the destination keeps its own grab transform and grab
    // values.
    std::copy_n(source.m_DoFArray, kHandMuscleCount, destination.m_DoFArray);
}

void CopyHumanPose(HumanPose& destination, const HumanPose& source, bool skipRoot)
{
    // skipRoot holds back the four goal transforms as well as the root, since one walker covers
    // both.
    if (!skipRoot)
        ForEachTransform([](int, xform& to, const xform& from) { to = from; }, destination, source);
    std::copy_n(source.m_DoFArray, kHumanMuscleCount, destination.m_DoFArray);
    CopyHandPose(destination.m_LeftHandPose, source.m_LeftHandPose);
    CopyHandPose(destination.m_RightHandPose, source.m_RightHandPose);
    std::copy_n(source.m_TDoFArray, kHumanTDoFCount, destination.m_TDoFArray);
}

void HumanPoseMaskedCopy(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask)
{
    // Part by part; with the full mask this is CopyHumanPose.
    ForEachTransform([&](int bit, xform& to, const xform& from) { to = mask.Test(bit) ? from : XformIdentity(); },
                     destination, source);
    ForEachMuscle([&](int bit, float& to, const float& from) { to = mask.Test(bit) ? from : 0.0f; }, destination,
                  source);
    ForEachOffset([&](int bit, float4& to, const float4& from) { to = mask.Test(bit) ? from : kPoseZero; }, destination,
                  source);
}

// Does in place what HumanPoseMaskedCopy does between two poses: parts with a set bit keep their
// value, the others return to their reset value.
void ApplyHumanPoseMask(HumanPose& pose, const HumanPoseMask& mask)
{
    ForEachTransform(
        [&](int bit, xform& x) {
            if (!mask.Test(bit))
                x = XformIdentity();
        },
        pose);
    ForEachMuscle(
        [&](int bit, float& muscle) {
            if (!mask.Test(bit))
                muscle = 0.0f;
        },
        pose);
    ForEachOffset(
        [&](int bit, float4& offset) {
            if (!mask.Test(bit))
                offset = kPoseZero;
        },
        pose);
}

HumanPoseMask FullHumanPoseMask()
{
    HumanPoseMask mask;
    mask.word0 = 0xFFFFFFFFu;
    mask.word1 = 0xFFFFFFFFu;
    // 66 bits are in use, so the third word holds just bits 64 and 65, the last two offsets.
    // Further bits would select nothing but would make the mask compare unequal to one built bit
    // by bit with Set.
    mask.word2 = 3u;
    return mask;
}

bool MaskHasLeftFootGoal(const HumanPoseMask& mask)
{
    return mask.Test(kMaskGoalStart + kLeftFootGoal);
}

bool MaskHasRightFootGoal(const HumanPoseMask& mask)
{
    return mask.Test(kMaskGoalStart + kRightFootGoal);
}

void HumanPoseAdd(HumanPose& result, const HumanPose& a, const HumanPose& b)
{
    // Transforms are composed rather than summed, so exchanging a and b changes the root and goals
    // but not the muscles or offsets.
    ForEachTransform([](int, xform& r, const xform& x, const xform& y) { r = x * y; }, result, a, b);
    ForEachMuscle([](int, float& r, const float& x, const float& y) { r = x + y; }, result, a, b);
    ForEachOffset([](int, float4& r, const float4& x, const float4& y) { r = x + y; }, result, a, b);
}

void HumanPoseSub(HumanPose& result, const HumanPose& a, const HumanPose& b)
{
    ForEachTransform(
        [](int, xform& r, const xform& x, const xform& y) {
            const float4 inverse = QuatConj(y.q);
            // The whole value is built before r is assigned, which lets result be a or b. The
            // translation difference is turned into y's frame; y's scale is not divided out.
            r = {QuatRotate(inverse, x.t - y.t), QuatNormalize(QuatMul(inverse, x.q)), kPoseUnitScale};
        },
        result, a, b);
    ForEachMuscle([](int, float& r, const float& x, const float& y) { r = x - y; }, result, a, b);
    ForEachOffset([](int, float4& r, const float4& x, const float4& y) { r = x - y; }, result, a, b);
}

void HumanPoseWeight(HumanPose& result, const HumanPose& pose, float w)
{
    ForEachTransform(
        [&](int, xform& r, const xform& x) {
            // The scale is set to 1 rather than weighted, so a weight of 0 does not collapse the
            // transform.
            r = {w * x.t, qweight(x.q, w), kPoseUnitScale};
        },
        result, pose);
    ForEachMuscle([&](int, float& r, const float& x) { r = w * x; }, result, pose);
    ForEachOffset([&](int, float4& r, const float4& x) { r = w * x; }, result, pose);
}

xform MirrorGoalX(const xform& x, int goal)
{
    // The mirrored goal keeps its own frame: feet turn half about y, hands
    // half about z.
    const bool foot = goal == kLeftFootGoal || goal == kRightFootGoal;
    // The half turn is multiplied on the right, so it acts in the goal's own frame. A foot with
    // identity rotation becomes (0, 1, 0, 0); mirroring that gives (0, -1, 0, 0), and the half
    // turn brings it back to the identity, so mirroring twice restores the goal.
    const float4 halfTurn = foot ? float4{0.0f, 1.0f, 0.0f, 0.0f} : float4{0.0f, 0.0f, 1.0f, 0.0f};
    return {{-x.t.x, x.t.y, x.t.z, x.t.w}, QuatNormalize(QuatMul(MirrorRotation(x.q), halfTurn)), x.s};
}

void HumanPoseMirror(HumanPose& pose)
{
    // The sideways and twisting muscles of spine, chest, neck, head and jaw
    // and the eyes' in-out muscles change sign; front-back and up-down ones
    // stay.
    constexpr float kTrunkSigns[] = {1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};
    // The 18 trunk muscles have no opposite side to trade with, so a change of sign is their whole
    // mirror image.
    for (int muscle = 0; muscle < 18; ++muscle)
        pose.m_DoFArray[muscle] *= kTrunkSigns[muscle];
    // Left and right legs (18 to 25, 26 to 33) and arms (34 to 42, 43 to 51).
    std::swap_ranges(pose.m_DoFArray + 18, pose.m_DoFArray + 26, pose.m_DoFArray + 26);
    // Limb muscles trade places without a change of sign: a left arm value of 0.3 becomes 0.3 on
    // the right arm.
    std::swap_ranges(pose.m_DoFArray + 34, pose.m_DoFArray + 43, pose.m_DoFArray + 43);

    HumanGoal* goals = pose.m_GoalArray;
    // Only the transforms change sides; weights and hints stay with their goal slot. The exchange
    // may come before the mirroring because both feet use the same half turn, as do both hands.
    std::swap(goals[kLeftFootGoal].m_X, goals[kRightFootGoal].m_X);
    std::swap(goals[kLeftHandGoal].m_X, goals[kRightHandGoal].m_X);
    for (int goal = 0; goal < kHumanGoalCount; ++goal)
        goals[goal].m_X = MirrorGoalX(goals[goal].m_X, goal);

    // Unlike the goals, the root gets no extra half turn: it is reflected in the plane x = 0 and
    // nothing more.
    pose.m_RootX.t.x = -pose.m_RootX.t.x;
    pose.m_RootX.q = MirrorRotation(pose.m_RootX.q);

    std::swap(pose.m_LeftHandPose.m_DoFArray, pose.m_RightHandPose.m_DoFArray);

    // The first three offsets, spine, chest and neck, lie on the middle line and only have x
    // negated; the paired ones are also exchanged below.
    for (float4& offset : pose.m_TDoFArray)
        offset.x = -offset.x;
    // Upper legs (3, 4) and shoulders (5, 6) change sides.
    std::swap(pose.m_TDoFArray[3], pose.m_TDoFArray[4]);
    std::swap(pose.m_TDoFArray[5], pose.m_TDoFArray[6]);
}

void HumanPoseAccumulate(HumanPose& sum, const HumanPose& pose, float w)
{
    ForEachTransform(
        [&](int, xform& total, const xform& x) {
            total.t += w * x.t;
            // q and -q are the same rotation, so each input is aligned with the running total
            // first; inputs of opposite sign would otherwise cancel. The total is left
            // unnormalised until HumanPoseAccumulateFinish.
            total.q += w * QuatAlign(x.q, total.q);
        },
        sum, pose);
    ForEachMuscle([&](int, float& total, const float& x) { total += w * x; }, sum, pose);
    ForEachOffset([&](int, float4& total, const float4& x) { total += w * x; }, sum, pose);
}

void HumanPoseAccumulateFinish(HumanPose& sum, float weightSum)
{
    // With weights summing to 0.25 the identity fills in 0.75; with no input at all the zero sum
    // becomes exactly the identity. Sums above 1 add nothing and are only normalised.
    // Translations, muscles and offsets are not divided by the sum.
    const float missing = std::clamp(1.0f - weightSum, 0.0f, 1.0f);
    const float4 identityPart = {0.0f, 0.0f, 0.0f, missing};
    ForEachTransform([&](int, xform& total) { total.q = QuatNormalize(total.q + identityPart); }, sum);
}

void HumanPoseBlend(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float w)
{
    // Written as a negation so that a NaN weight also returns here instead of spreading into the
    // pose.
    if (!(w > 0.0f))
        return;
    // Weights above 1 copy the source as well, so the override never overshoots it. Unlike
    // HumanPoseMaskedCopy, parts outside the mask keep the destination's values.
    if (w >= 1.0f)
    {
        ForEachTransform(
            [&](int bit, xform& to, const xform& from) {
                if (mask.Test(bit))
                    to = from;
            },
            destination, source);
        ForEachMuscle(
            [&](int bit, float& to, const float& from) {
                if (mask.Test(bit))
                    to = from;
            },
            destination, source);
        ForEachOffset(
            [&](int bit, float4& to, const float4& from) {
                if (mask.Test(bit))
                    to = from;
            },
            destination, source);
        return;
    }
    ForEachTransform(
        [&](int bit, xform& to, const xform& from) {
            if (!mask.Test(bit))
                return;
            to.t += w * (from.t - to.t);
            // A normalised linear blend: the source is aligned to the destination first so that
            // the blend takes the shorter way round.
            to.q = QuatNormalize(to.q + w * (QuatAlign(from.q, to.q) - to.q));
            to.s += w * (from.s - to.s);
        },
        destination, source);
    ForEachMuscle(
        [&](int bit, float& to, const float& from) {
            // For example, w = 0.25 takes 0.4 toward 0.8 as 0.3 + 0.2 = 0.5.
            if (mask.Test(bit))
                to = (1.0f - w) * to + w * from;
        },
        destination, source);
    ForEachOffset(
        [&](int bit, float4& to, const float4& from) {
            if (mask.Test(bit))
                to = (1.0f - w) * to + w * from;
        },
        destination, source);
}

// There is no copy shortcut as in HumanPoseBlend: a weight above 1 adds more than the whole
// source.
void HumanPoseAddBlend(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float w)
{
    if (!(w > 0.0f))
        return;
    ForEachTransform(
        [&](int bit, xform& to, const xform& from) {
            if (!mask.Test(bit))
                return;
            // The added translation is read in the destination's own frame: with a scale of 2 and
            // w = 0.5, a source x of 1 moves it 1 unit along its rotated x axis. This has to come
            // before the next line, which changes to.q. The source's scale is ignored.
            to.t += QuatRotate(to.q, (w * from.t) * to.s);
            to.q = QuatNormalize(QuatMul(to.q, qweight(from.q, w)));
        },
        destination, source);
    ForEachMuscle(
        [&](int bit, float& to, const float& from) {
            if (mask.Test(bit))
                to += w * from;
        },
        destination, source);
    ForEachOffset(
        [&](int bit, float4& to, const float4& from) {
            if (mask.Test(bit))
                to += w * from;
        },
        destination, source);
}
} // namespace motrix
