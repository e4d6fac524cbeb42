#pragma once

#include "Runtime/Motrix/Avatar/Avatar.h"

#include <cstdint>

// The avatar's steps around and after the evaluation of its playable graph:
// the motion of a generic root-motion bone taken out of the bone's values,
// and, for a humanoid avatar, the frame's root motion pivoted on the feet,
// the avatar transform moved, the human pose retargeted onto the skeleton
// with feet goals, the inverse kinematics and the avatar skeleton pose that
// results. In the humanoid steps "the pose" is the avatar output's second
// human pose (the graph's first) and "the other pose" its first. Every step
// but MoveAvatar and RootMotionFromBone does nothing for an avatar that is
// not humanoid (IsHumanoidAvatar). Nothing allocates but the retarget
// step's scratch pose on the stack; nothing is reported.
namespace motrix
{
// Takes the motion transform out of the values of the root-motion bone (the
// last node of the avatar's root-motion chain): the bone keeps its place in
// the skeleton's space while the chain's root moves by motion. local and
// global are poses of the root-motion skeleton, written as scratch.
void RootMotionFromBone(const AvatarConstant& constant, const int32_t* nodeValueIndices, const xform& motion,
                        ValueArray& values, SkeletonPose& local, SkeletonPose& global);

// Pivots the frame's root motion about the point between the feet, moves
// that point toward the foot that stands still, and gives the workspace the
// avatar transform after this frame's motion.
void EvaluateAvatarRootMotion(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory,
                              AvatarWorkspace& workspace, AvatarOutput& output);
// Moves the memory's avatar transform by the frame's motion (scaled by the
// human's scale for a humanoid); nothing without a motion output.
void MoveAvatar(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                AvatarWorkspace& workspace);
// Retargets the other pose (placing the body) with the pose's muscles and
// goals onto the human skeleton, the result into the pose; with singlePose
// the pose is copied into the other pose first and serves alone. Clears the
// goal and look-at weights, then holds the feet when the input asks for
// foot IK.
void EvaluateAvatarRetarget(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output,
                            AvatarMemory& memory, AvatarWorkspace& workspace, bool singlePose);
// Gives the foot goal full weight; when the input stabilises the feet (not
// on the first evaluation), lets the held foot follow the goal no faster
// than the avatar and the foot move, and makes it the goal; then offsets
// the goal sideways by the foot spacing.
void StabilizeFootGoal(HumanGoalIndex side, const AvatarConstant& constant, const AvatarInput& input,
                       AvatarMemory& memory, AvatarWorkspace& workspace, AvatarOutput& output);
// Solves the inverse kinematics of the pose on the workspace's local pose
// when some goal or the look-at has weight (whole body: also every goal's
// hint from the current skeleton), records the feet the next frame holds,
// and clears the weights.
void EvaluateAvatarIK(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output,
                      AvatarMemory& memory, AvatarWorkspace& workspace, bool wholeBody);
// The avatar skeleton pose from the workspace's local pose: limb twists
// fixed, the human root at the avatar's own node, the hips at their global
// place, every other avatar node at its bind pose.
void EvaluateAvatarEnd(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output,
                       AvatarMemory& memory, AvatarWorkspace& workspace);
} // namespace motrix
