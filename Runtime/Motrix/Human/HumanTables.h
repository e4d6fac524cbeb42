#pragma once

#include "Runtime/Motrix/Human/Human.h"

#include <cstdint>

// The fixed description of the human body that the humanoid operations
// share: the names of bones, muscles and fingers, which muscles turn which
// bone, which bones carry translation offsets, the limb chains of the four
// goals, and small geometric helpers over a human and its skeleton.
namespace motrix
{
// The constant name strings; the index is trusted.
const char* FingerName(int index);
const char* PhalangeName(int index);
const char* FingerDoFName(int index);
const char* BoneName(int index);
const char* MuscleName(int index);

// The bone of translation offset index (spine, chest, neck, left and right
// upper leg, left and right shoulder), -1 past the seven.
int32_t TDoFBoneIndex(int index);

// The three body muscles that turn each bone, first to third, -1 where it has none.
inline constexpr int32_t kBoneMuscles[kHumanBoneCount][3] = {
    {-1, -1, -1}, {18, 19, 20}, {26, 27, 28}, {21, -1, 22}, {29, -1, 30}, {23, 24, -1}, {31, 32, -1}, {0, 1, 2},
    {3, 4, 5},    {6, 7, 8},    {9, 10, 11},  {34, 35, -1}, {43, 44, -1}, {36, 37, 38}, {45, 46, 47}, {39, -1, 40},
    {48, -1, 49}, {41, 42, -1}, {50, 51, -1}, {25, -1, -1}, {33, -1, -1}, {12, 13, -1}, {14, 15, -1}, {16, 17, -1},
};

// The bones of a goal's limb.
struct HumanGoalChain
{
    int32_t m_Top;
    int32_t m_Middle;
    int32_t m_End;
};

inline constexpr HumanGoalChain kGoalChains[kHumanGoalCount] = {
    {kBoneLeftUpperLeg, kBoneLeftLowerLeg, kBoneLeftFoot},
    {kBoneRightUpperLeg, kBoneRightLowerLeg, kBoneRightFoot},
    {kBoneLeftUpperArm, kBoneLeftLowerArm, kBoneLeftHand},
    {kBoneRightUpperArm, kBoneRightLowerArm, kBoneRightHand},
};

inline bool IsFootGoal(int goal)
{
    return goal == kLeftFootGoal || goal == kRightFootGoal;
}

// Muscles to rotations, on the local skeleton pose. Does nothing for a bone
// the human lacks.
void BoneMusclesToRotation(const Human& human, const HumanPose& pose, SkeletonPose& local, int bone);
// Bones 1 to 23, then the fingers of each hand the human has.
void HumanPoseToSkeletonRotations(const Human& human, const HumanPose& pose, SkeletonPose& local);
void HandMusclesToRotations(const Hand& hand, const Skeleton& skeleton, const float* handMuscles, SkeletonPose& local);
// Hands the muscles of neck, chest and shoulders the human lacks on to the
// bones that take their part, and zeroes them.
void TransferMissingBoneMuscles(const Human& human, HumanPose& pose);

// Positions of the global skeleton pose.
float4 HumanPartMassCenter(const Human& human, const SkeletonPose& global, int bone);
// The centre of the bones' part centres weighted by their masses; the hips'
// position when the masses add up to 0.
float4 HumanCenterOfMass(const Human& human, const SkeletonPose& global);
// The body's orientation from its hips and shoulders, relative to the
// human's reference orientation.
float4 HumanBodyRotation(const Human& human, const SkeletonPose& global);

// The fixed rotation offset of a goal: one for both feet, one for each hand.
float4 GoalRotationOffset(int goal);
// The point the goal's middle joint (knee or elbow) should turn toward.
float4 GoalHintPosition(const Human& human, const SkeletonPose& global, int goal);

// A node's rotation taken into its joint axes frame and back (the post
// rotation counts as the identity for a node without joint axes).
float4 AxesPostRotate(const Human& human, int32_t node, const float4& rotation);
float4 AxesPostRotateInverse(const Human& human, int32_t node, const float4& rotation);
} // namespace motrix
