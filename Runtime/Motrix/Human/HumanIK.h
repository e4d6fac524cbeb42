#pragma once

#include "Runtime/Motrix/Human/Human.h"

#include <cstdint>

// The humanoid inverse kinematics: after retargeting, the human skeleton's
// pose is corrected toward the targets a human pose names (a look-at point
// for spine, chest, neck, head and eyes; a position, rotation and middle-joint
// hint for each limb goal), and at the end of the evaluation the limb bones
// are brought back onto the joint axes they can move. Skeleton nodes are
// those of the human skeleton. A step whose bones the human lacks is
// skipped. Nothing is reported and nothing allocates.
namespace motrix
{
// The whole pass: writes local rotations (and the translations of stretched
// limbs), keeping global refreshed where later steps read it. global must
// be valid for local on entry; scratch is another pose of the skeleton.
void SolveHumanIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global,
                  SkeletonPose& scratch);

// The rotation, to be applied on the left of the bone's global rotation,
// that turns the point straight ahead of the source (at source, looking
// along axis under sourceRotation, at the target's distance), as seen from
// the bone, toward the target; partially by weight.
float4 LookAtRotation(const xform& bone, const float4& source, const float4& sourceRotation, const float4& axis,
                      const float4& target, float weight);

// Lengthens middle and end (local translations) smoothly by up to 1 +
// stretch as the target moves from 1 - stretch to 1 + stretch times the
// limb's reach, measured on global positions.
void StretchLimb(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& target,
                 float stretch, SkeletonPose& local, const SkeletonPose& global);
// Bends the middle joint and turns the top so that the end reaches the
// goal's position; the weight blends the middle by itself and the top by
// 1 - (1 - weight)^4.
void SolveTwoBoneLimb(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const xform& goal,
                      SkeletonPose& local, SkeletonPose& global, float weight);
// Swings the limb about its top-to-end axis so that the middle joint turns
// toward the hint; limbs bent less than factor times their reach are left
// alone and the swing fades in up to twice that.
void SolveLimbHint(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& hint,
                   SkeletonPose& local, SkeletonPose& global, float weight, float factor);
// Gives the goal's end bone the global rotation, then passes its twist on to
// the middle bone.
void SetLimbEndRotation(const Human& human, const float4& rotation, int goal, SkeletonPose& local,
                        const SkeletonPose& global, SkeletonPose& scratch);
// Re-twists the middle bone so that the end bone sits at its zero-muscle
// rotation about its axis, keeping both bones' directions and the end's
// rotation; nothing when the end's twist is below the tolerance (degrees).
void TransferEndTwist(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int middleBone, int endBone,
                      float toleranceDegrees);
// The end step: each upper and lower limb bone projected on its joint axes.
void FixLimbTwists(const Human& human, SkeletonPose& local, SkeletonPose& scratch);
// Drops the bone's angles on sides of its axes that have no range, keeping
// its direction, and the child's rotation relative to the bone's parent.
void ProjectBoneOnDoF(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int bone, int childBone);
} // namespace motrix
