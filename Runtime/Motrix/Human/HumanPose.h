#pragma once

#include "Runtime/Motrix/Math/Xform.h"

#include <cstdint>

// The humanoid pose as the evaluation carries it from the clips through the
// mixers to retargeting, and every operation on whole poses. The operations
// are straight-line loops over fixed counts; none allocates or keeps state.
namespace motrix
{
constexpr int kHumanGoalCount = 4;
constexpr int kHumanMuscleCount = 52;
constexpr int kHandMuscleCount = 20;
constexpr int kHumanTDoFCount = 7;

enum HumanGoalIndex
{
    kLeftFootGoal = 0,
    kRightFootGoal = 1,
    kLeftHandGoal = 2,
    kRightHandGoal = 3,
};

struct HumanGoal
{
    xform m_X;
    float m_WeightT;
    float m_WeightR;
    float4 m_HintT;
    float m_HintWeightT;
};

struct HandPose
{
    xform m_GrabX;
    // Four per finger, thumb to little.
    float m_DoFArray[kHandMuscleCount];
    float m_Override;
    float m_CloseOpen;
    float m_InOut;
    float m_Grab;
};

struct HumanPose
{
    xform m_RootX;
    float4 m_LookAtPosition;
    float4 m_LookAtWeight;
    HumanGoal m_GoalArray[kHumanGoalCount];
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    // The body muscle values.
    float m_DoFArray[kHumanMuscleCount];
    // Translation offsets of spine, chest, neck, left and right upper leg,
    // left and right shoulder.
    float4 m_TDoFArray[kHumanTDoFCount];
};

// The bits of a HumanPoseMask: which parts of a pose an operation touches.
constexpr int kMaskRootIndex = 0;
// Body muscle n at bit kMaskDoFStart + n.
constexpr int kMaskDoFStart = 1;
// Goal n at bit kMaskGoalStart + n.
constexpr int kMaskGoalStart = 53;
constexpr int kMaskLeftHandIndex = 57;
constexpr int kMaskRightHandIndex = 58;
// Translation offset n at bit kMaskTDoFStart + n.
constexpr int kMaskTDoFStart = 59;
constexpr int kMaskBitCount = 66;

// One bit set over three words: bit n in word n / 32.
struct HumanPoseMask
{
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;

    bool Test(int bit) const { return ((Word(bit) >> (bit % 32)) & 1u) != 0; }
    void Set(int bit, bool value)
    {
        const uint32_t flag = 1u << (bit % 32);
        uint32_t& word = Word(bit);
        word = value ? word | flag : word & ~flag;
    }

    friend constexpr bool operator==(const HumanPoseMask&, const HumanPoseMask&) = default;

private:
    uint32_t Word(int bit) const { return bit < 32 ? word0 : bit < 64 ? word1 : word2; }
    uint32_t& Word(int bit) { return bit < 32 ? word0 : bit < 64 ? word1 : word2; }
};

// Initial values.
// Every transform identity, every weight, hint, muscle and offset 0.
void InitHumanPose(HumanPose& pose);
void InitHandPose(HandPose& hand);
// Root and goal transforms identity, body and hand muscles and offsets 0;
// look-at, goal weights and hints, grab values unchanged.
void ResetHumanPose(HumanPose& pose);
// The start of a weighted sum: the parts ResetHumanPose resets, with the
// rotations (0, 0, 0, 0) instead of the identity.
void ZeroHumanPose(HumanPose& pose);

// Copies.
void CopyHandPose(HandPose& destination, const HandPose& source);
// Root and goal transforms (unless skipRoot), body and hand muscles and
// offsets; look-at values, goal weights and hints and grab values stay.
void CopyHumanPose(HumanPose& destination, const HumanPose& source, bool skipRoot);
// The masked parts copied, the others reset; with the full mask CopyHumanPose.
void HumanPoseMaskedCopy(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask);
// Resets every part whose bit is clear.
void ApplyHumanPoseMask(HumanPose& pose, const HumanPoseMask& mask);
HumanPoseMask FullHumanPoseMask();
bool MaskHasLeftFootGoal(const HumanPoseMask& mask);
bool MaskHasRightFootGoal(const HumanPoseMask& mask);

// Arithmetic; the result may be one of the operands.
// Transforms a * b, muscles and offsets a + b.
void HumanPoseAdd(HumanPose& result, const HumanPose& a, const HumanPose& b);
// The difference from b to a, in b's space; scales 1.
void HumanPoseSub(HumanPose& result, const HumanPose& a, const HumanPose& b);
// Translations, muscles and offsets times w, rotations weighted towards the
// identity; scales 1.
void HumanPoseWeight(HumanPose& result, const HumanPose& pose, float w);
// Reflects the pose left to right in place; look-at values stay.
void HumanPoseMirror(HumanPose& pose);
// The mirror image of a rotation in the plane x = 0.
inline float4 MirrorRotation(const float4& q)
{
    return {q.x, -q.y, -q.z, q.w};
}
// The mirror image of a transform of goal `goal` (the goal is not exchanged
// with its other side): x negated, the rotation mirrored and turned so that
// the goal keeps its own frame.
xform MirrorGoalX(const xform& x, int goal);

// Blending.
// Adds one input of a plain mixer (a sum started with ZeroHumanPose).
void HumanPoseAccumulate(HumanPose& sum, const HumanPose& pose, float w);
// Fills the rotation weight missing to 1 with the identity and normalises.
void HumanPoseAccumulateFinish(HumanPose& sum, float weightSum);
// The override layer: masked parts move towards the source by w (copied at w
// of at least 1); nothing happens unless w > 0.
void HumanPoseBlend(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float w);
// The additive layer: w times the masked parts of the source added on.
void HumanPoseAddBlend(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float w);
} // namespace motrix
