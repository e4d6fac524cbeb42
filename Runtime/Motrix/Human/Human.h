#pragma once

#include "Runtime/Motrix/Human/HumanPose.h"
#include "Runtime/Motrix/Memory/OffsetPtr.h"
#include "Runtime/Motrix/Skeleton/Skeleton.h"

#include <cstdint>

// A humanoid avatar's body: which node of its human skeleton plays each human
// bone, how heavy each part is, and the factors of the inverse kinematics;
// the muscle space, in which three muscle values of a bone stand for its
// local rotation; and the retargeting that turns a human pose, free of the
// avatar's proportions, into the local pose of the human skeleton. Every
// operation is a pure function over caller-owned records; none allocates.
namespace motrix
{
enum HumanBone : int32_t
{
    kBoneHips = 0,
    kBoneLeftUpperLeg = 1,
    kBoneRightUpperLeg = 2,
    kBoneLeftLowerLeg = 3,
    kBoneRightLowerLeg = 4,
    kBoneLeftFoot = 5,
    kBoneRightFoot = 6,
    kBoneSpine = 7,
    kBoneChest = 8,
    kBoneNeck = 9,
    kBoneHead = 10,
    kBoneLeftShoulder = 11,
    kBoneRightShoulder = 12,
    kBoneLeftUpperArm = 13,
    kBoneRightUpperArm = 14,
    kBoneLeftLowerArm = 15,
    kBoneRightLowerArm = 16,
    kBoneLeftHand = 17,
    kBoneRightHand = 18,
    kBoneLeftToes = 19,
    kBoneRightToes = 20,
    kBoneLeftEye = 21,
    kBoneRightEye = 22,
    kBoneJaw = 23,
    kHumanBoneCount = 24,
};

constexpr int kFingerCount = 5;
constexpr int kPhalangeCount = 3;
// A hand pose's muscles per finger: "1 Stretched", "Spread", "2 Stretched", "3 Stretched".
constexpr int kFingerMuscleCount = 4;

// The finger nodes of one hand.
struct Hand
{
    // Finger-major, thumb first, each finger proximal, intermediate, distal;
    // -1 where the avatar lacks the phalanx.
    int32_t m_FingerNode[kFingerCount * kPhalangeCount];
};

struct Human
{
    // Its rotation is the body's reference orientation.
    xform m_ReferenceX;
    OffsetPtr<Skeleton> m_HumanSkeleton;
    // The default local pose of the human skeleton.
    OffsetPtr<SkeletonPose> m_HumanSkeletonPose;
    // Valid only with m_HasLeftHand and m_HasRightHand.
    OffsetPtr<Hand> m_LeftHand;
    OffsetPtr<Hand> m_RightHand;
    // The human skeleton node of each human bone, -1 where the avatar lacks it.
    int32_t m_BoneNode[kHumanBoneCount];
    // The mass of each bone's body part, for the centre of mass.
    float m_BoneMass[kHumanBoneCount];
    // Translations of the root, the goals and the translation offsets are
    // multiplied by it.
    float m_HumanScale;
    float m_UpperArmTwist;
    float m_LowerArmTwist;
    float m_UpperLegTwist;
    float m_LowerLegTwist;
    // How far the arm and leg goals may stretch their limbs.
    float m_ArmReachStretch;
    float m_LegReachStretch;
    // Sideways offset of the foot goals.
    float m_FootSpacing;
    bool m_HasLeftHand;
    bool m_HasRightHand;
    // The translation offsets of a pose are applied.
    bool m_HasTranslationDoF;
};

// A node's local rotation taken into its joint axes frame, and back; the
// identity of the axes frame is the joint's zero-muscle rotation.
float4 RotationToAxesFrame(const JointAxes& axes, const float4& rotation);
float4 RotationFromAxesFrame(const JointAxes& axes, const float4& rotation);
// Muscle values and joint angles, per axis x, y, z (the results' w is 0).
// -1 and +1 reach m_RangeMin and m_RangeMax; a side whose range is 0 maps
// everything on that side to 0.
float4 AngleFromMuscle(const JointAxes& axes, const float4& muscles);
float4 MuscleFromAngle(const JointAxes& axes, const float4& angles);
// Joint angles to a rotation of the axes frame and back, by the axes' type
// and signs. Angles beyond +-pi wrap. Type 3 gives the zero quaternion one
// way and Euler angles the other.
float4 AxesRotationFromAngles(const JointAxes& axes, const float4& angles);
float4 AnglesFromAxesRotation(const JointAxes& axes, const float4& rotation);

// Writes the node's local rotation from three muscle values; translation
// and scale stay. A node without joint axes takes normalise(x, y, z, 1).
void MusclesToBoneRotation(const Skeleton& skeleton, SkeletonPose& pose, const float4& muscles, int32_t node);
// The muscles (x, y, z, 0) of the node's local rotation; 0 without joint
// axes. For types 0 to 2 it inverts MusclesToBoneRotation within the ranges.
float4 BoneRotationToMuscles(const Skeleton& skeleton, const SkeletonPose& pose, int32_t node);
// Turns rotation so that the node's bone points as it does under reference,
// keeping rotation's twist about the bone; nothing without joint axes.
void AlignBoneAxis(const Skeleton& skeleton, const float4& reference, float4& rotation, int32_t node);

// Turns pose (its muscles and goals taken from second, when given) into the
// local pose of the human skeleton under the avatar transform avatarX; the
// retargeted pose goes to output. global is written as scratch.
void RetargetHumanPose(const Human& human, const HumanPose& pose, const HumanPose* second, const xform& avatarX,
                       HumanPose& output, SkeletonPose& local, SkeletonPose& global);
// Adds the pose's translation offsets to the local translations of their
// bones; global is written as scratch.
void ApplyTranslationDoF(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global);
} // namespace motrix
