#pragma once

#include "Runtime/Motrix/Human/Human.h"
#include "Runtime/Motrix/Human/HumanPose.h"
#include "Runtime/Motrix/Math/Xform.h"
#include "Runtime/Motrix/Memory/Allocator.h"
#include "Runtime/Motrix/Memory/OffsetPtr.h"
#include "Runtime/Motrix/Motion/MotionOutput.h"
#include "Runtime/Motrix/Skeleton/Skeleton.h"
#include "Runtime/Motrix/Values/ValueArray.h"

#include <cstdint>

// The run-time records of one animated object: what its evaluation reads
// of its avatar (the avatar constant), what the animator writes before each
// evaluation (the input), what carries over between evaluations (the
// memory), the scratch of one evaluation (the workspace) and its results
// (the avatar output, and the animation outputs of the playables that
// evaluate into buffers of their own). Every creator takes the allocator the
// record is destroyed with; every destroyer ignores null. Creators answer
// null when memory cannot be had, leaving nothing allocated.
namespace motrix
{
// The avatar as the evaluation reads it, built from an avatar asset or made
// by the animator when it has none. The skeletons, poses and human it
// refers to are not its own; its three node maps are.
struct AvatarConstant
{
    OffsetPtr<Skeleton> m_AvatarSkeleton;
    // The skeleton's bind pose.
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
    // The skeleton's default local pose.
    OffsetPtr<SkeletonPose> m_DefaultPose;
    // Per skeleton node the hash of its own name; empty in the records made here.
    OffsetArray<uint32_t> m_SkeletonNameIDArray;
    // None for a generic avatar.
    OffsetPtr<Human> m_Human;
    // Per node of the human's skeleton its avatar skeleton node, -1 when absent.
    OffsetArray<int32_t> m_HumanSkeletonIndexArray;
    // Per avatar skeleton node the human skeleton node mapped onto it, -1 when none.
    OffsetArray<int32_t> m_HumanSkeletonReverseIndexArray;
    // The avatar skeleton node that carries generic root motion, -1 when none.
    int32_t m_RootMotionBoneIndex = -1;
    // That node's default transform.
    xform m_RootMotionBoneX = XformIdentity();
    // The skeleton of the root-motion chain.
    OffsetPtr<Skeleton> m_RootMotionSkeleton;
    OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
    // Per root motion skeleton node its avatar skeleton node, -1 when absent.
    OffsetArray<int32_t> m_RootMotionSkeletonIndexArray;
};

// Written by the animator before each evaluation.
struct AvatarInput
{
    float m_DeltaTime = 0.0f;
    // The body part target matching aims, -1 for none.
    int32_t m_TargetIndex = -1;
    float m_TargetNormalizedTime = 1.0f;
    bool m_StabilizeFeet = false;
    // The evaluation carries one human pose only.
    bool m_NoSecondPose = false;
    bool m_LinearVelocityBlending = false;
    bool m_FootIK = false;
};

// What carries over from one evaluation to the next.
struct AvatarMemory
{
    // The avatar's world transform.
    xform m_AvatarX = XformIdentity();
    // The feet the feet step holds in place.
    xform m_LeftFootX = XformIdentity();
    xform m_RightFootX = XformIdentity();
    // The feet pivot point and the right foot's share in it.
    float4 m_Pivot{0.0f, 0.0f, 0.0f, 0.0f};
    float m_PivotWeight = 0.5f;
    bool m_FirstEval = true;
    bool m_SkeletonPoseOutputReady = false;
};

// Scratch of one evaluation. The poses, of the human's skeleton, exist only
// for an avatar with a human whose skeleton has nodes.
struct AvatarWorkspace
{
    SkeletonPose* m_LocalPose = nullptr;
    SkeletonPose* m_GlobalPose = nullptr;
    // Scratch of the inverse kinematics.
    SkeletonPose* m_IKPose = nullptr;
    // The avatar transform after this frame's root motion.
    xform m_NextAvatarX = XformIdentity();
    bool m_WholeBodyIK = false;
    bool m_RunIK = false;
    bool m_WritePending = false;
};

// The animator's evaluation result. Values and mask are made by the animator
// from its bindings; the rest by CreateAvatarOutput.
struct AvatarOutput
{
    ValueArray* m_Values = nullptr;
    ValueArrayMask* m_WrittenMask = nullptr;
    // Of the avatar skeleton.
    SkeletonPose* m_SkeletonPose = nullptr;
    MotionOutput* m_MotionOutput = nullptr;
    HumanPose* m_HumanPose = nullptr;
    HumanPose* m_SecondHumanPose = nullptr;
};

// The result of one playable that evaluates into a buffer of its own.
struct AnimationOutput
{
    ValueArray* m_Values = nullptr;
    ValueArrayMask* m_WrittenMask = nullptr;
    MotionOutput* m_MotionOutput = nullptr;
    HumanPose* m_HumanPose = nullptr;
    HumanPose* m_SecondHumanPose = nullptr;
};

// Whether the avatar has a skeleton and a human whose skeleton has nodes:
// only then do the humanoid records and steps exist.
bool IsHumanoidAvatar(const AvatarConstant& constant);

// Each reference may be null. With a human, the human skeleton's nodes are
// mapped to the avatar skeleton's and back; without one but with a root
// motion bone, the root motion skeleton's nodes are mapped to the avatar
// skeleton's.
AvatarConstant* CreateDefaultAvatarConstant(const Skeleton* skeleton, const SkeletonPose* skeletonPose,
                                            const SkeletonPose* defaultPose, const Human* human,
                                            const Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex,
                                            const xform& rootMotionBoneX, memory::Allocator& allocator);
// Frees the node maps and the record, not what it refers to.
void DestroyDefaultAvatarConstant(AvatarConstant* constant, memory::Allocator& allocator);

AvatarInput* CreateAvatarInput(memory::Allocator& allocator);
void DestroyAvatarInput(AvatarInput* input, memory::Allocator& allocator);
AvatarMemory* CreateAvatarMemory(memory::Allocator& allocator);
void DestroyAvatarMemory(AvatarMemory* memory, memory::Allocator& allocator);
// A copy through the allocator (the flat form, through an in-place one).
AvatarMemory* CopyAvatarMemory(const AvatarMemory& source, memory::Allocator& allocator);
// The owner's record (flatSize 0 for a structured one) becomes one block
// from the allocator; nothing when it is flat already or absent.
void FlattenAvatarMemory(AvatarMemory*& memory, size_t& flatSize, memory::Allocator& allocator);
// Writes source over the owner's record, in its block when that has room,
// else in a new one; null when no block can be had.
void CopyBackAvatarMemory(const AvatarMemory& source, AvatarMemory*& memory, size_t& flatSize,
                          memory::Allocator& allocator);
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, memory::Allocator& allocator);
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator);

// hasTransformHierarchy: the animator keeps its transforms, so a generic
// avatar needs no skeleton pose. The motion output is made unless the
// avatar has neither a human nor a root motion bone and applyRootMotion is
// off; the two human poses only with a human.
AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, bool hasTransformHierarchy, bool applyRootMotion,
                                 memory::Allocator& allocator);
// Frees values, mask, skeleton pose, motion output, both human poses and the record.
void DestroyAvatarOutput(AvatarOutput* output, memory::Allocator& allocator);

// Values (with their defaults) and a clear mask of the value constant; a
// motion output with rootMotion or human; a human pose with human, and a
// second one unless noSecondPose.
AnimationOutput* CreateAnimationOutput(const ValueArrayConstant& values, bool rootMotion, bool human, bool noSecondPose,
                                       memory::Allocator& allocator);
void DestroyAnimationOutput(AnimationOutput* output, memory::Allocator& allocator);
// Values, mask, the motion output's selected parts and, with human, the
// masked parts of the human poses (the second ones when the destination has one).
void CopyAnimationOutput(const AnimationOutput& source, AnimationOutput& destination, bool rootMotion, bool human,
                         const HumanPoseMask& mask);
} // namespace motrix
