#include "Runtime/Motrix/Avatar/AvatarSteps.h"

#include "Runtime/Motrix/Avatar/ClipValues.h"
#include "Runtime/Motrix/Human/HumanIK.h"
#include "Runtime/Motrix/Human/HumanTables.h"
#include "Runtime/Motrix/Math/FastTrig.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace motrix
{
namespace
{
// A held foot follows its goal only above these speeds (per second), and
// twice as fast above the second ones.
constexpr float kFootFollowSpeed = 0.1f;
constexpr float kFootFastSpeed = 1.0f;
constexpr float kFootFollowTurn = 0.17453292f;
constexpr float kFootFastTurn = 1.7453293f;

float4 Lerp(const float4& a, const float4& b, float w)
{
    return a + (b - a) * w;
}

// How far a foot moved this frame in its own frame: its current goal
// carried by the frame's motion, against where it was.
float FootTravel(const xform& delta, const xform& goal, const xform& previousFoot)
{
    const float4 moved = delta.t + QuatRotate(delta.q, goal.t * delta.s) - previousFoot.t;
    return Length3(Reciprocal(previousFoot.s) * QuatRotate(QuatConj(previousFoot.q), moved));
}

// The speed a held foot may follow its goal with: none below the first
// threshold (also for a speed that is not a number), double above the second.
float AllowedFootSpeed(float speed, float follow, float fast)
{
    if (!(speed > follow))
        return 0.0f;
    return speed > fast ? 2.0f * speed : speed;
}

// The share of a step of `amount` a held foot takes at the allowed speed
// within the frame; none in a frame without time.
float FootFollowShare(float allowed, float amount, float deltaTime)
{
    if (!(deltaTime > 0.0f))
        return 0.0f;
    return std::min(allowed * deltaTime / amount, 1.0f);
}

// The rotation of the given angles about each axis, each wrapped into
// [-pi, pi] before it is halved.
float4 RotationFromAxisAngles(const float4& angles)
{
    auto halfTangent = [](float angle) { return std::tan(std::remainder(angle, kTwoPi) / 2.0f); };
    return QuatNormalize({halfTangent(angles.x), halfTangent(angles.y), halfTangent(angles.z), 1.0f});
}

void ClearGoalAndLookAtWeights(HumanPose& pose)
{
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
        goal.m_HintWeightT = 0.0f;
    }
    pose.m_LookAtWeight = {0.0f, 0.0f, 0.0f, 0.0f};
}

bool HasGoalOrLookAtWeight(const HumanPose& pose)
{
    const float4& lookAt = pose.m_LookAtWeight;
    if (lookAt.x > 0.0f || lookAt.y > 0.0f || lookAt.z > 0.0f || lookAt.w > 0.0f)
        return true;
    return std::any_of(std::begin(pose.m_GoalArray), std::end(pose.m_GoalArray), [](const HumanGoal& goal) {
        return goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f || goal.m_HintWeightT > 0.0f;
    });
}
} // namespace

void RootMotionFromBone(const AvatarConstant& constant, const int32_t* nodeValueIndices, const xform& motion,
                        ValueArray& values, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton* chain = constant.m_RootMotionSkeleton.Get();
    if (chain == nullptr || chain->m_NodeCount == 0)
        return;
    const int32_t* map = constant.m_RootMotionSkeletonIndexArray.data();
    const int32_t bone = int32_t(chain->m_NodeCount) - 1;
    xform* transforms = local.m_Transforms.Get();
    SkeletonChainFromValues(*chain, *constant.m_AvatarSkeletonPose.Get(), values, nodeValueIndices, map, local, bone,
                            0);
    SkeletonPoseToGlobal(*chain, local, global);
    // The chain above the bone moves with the motion; the bone keeps its
    // global transform, so its local one gives the motion back.
    transforms[0] = motion;
    if (constant.m_RootMotionBoneIndex > 0 && bone > 0)
        ChainToGlobal(*chain, local, global, bone - 1, 0);
    ChainToLocal(*chain, global, local, bone, bone);
    transforms[0] = XformIdentity();
    ValuesFromSkeletonChain(*chain, local, nodeValueIndices, map, values, bone, 0);
}

void EvaluateAvatarRootMotion(const AvatarConstant& constant, const AvatarInput&, AvatarMemory& memory,
                              AvatarWorkspace& workspace, AvatarOutput& output)
{
    if (!IsHumanoidAvatar(constant))
        return;
    MotionOutput& motion = *output.m_MotionOutput;
    const HumanPose& pose = *output.m_SecondHumanPose;
    const xform& leftGoal = pose.m_GoalArray[kLeftFootGoal].m_X;
    const xform& rightGoal = pose.m_GoalArray[kRightFootGoal].m_X;
    xform delta = GetMotionDeltaX(motion);
    float leftSpeed = 0.0f;
    float rightSpeed = 0.0f;
    if (motion.deltaTime != 0.0f)
    {
        leftSpeed = FootTravel(delta, leftGoal, motion.leftFootX) / motion.deltaTime;
        rightSpeed = FootTravel(delta, rightGoal, motion.rightFootX) / motion.deltaTime;
    }
    // The frame's motion turns about the pivot between the feet rather than
    // about the body root.
    if (!memory.m_FirstEval)
    {
        float4 pivot = delta.s * (memory.m_Pivot - Lerp(motion.leftFootX.t, motion.rightFootX.t, memory.m_PivotWeight));
        pivot.y = 0.0f;
        delta.t = delta.t + QuatRotate(delta.q, pivot);
        SetMotionVelocity(motion, delta.t);
    }
    // A foot that moves shifts the pivot toward the other one.
    const float speedSum = leftSpeed + rightSpeed;
    const float share = speedSum > 0.0f ? std::clamp(leftSpeed / speedSum, 0.0f, 1.0f) : 0.5f;
    memory.m_PivotWeight = 0.5f + (share - 0.5f) * motion.pivotWeight;
    memory.m_Pivot = Lerp(leftGoal.t, rightGoal.t, memory.m_PivotWeight);
    delta.t = delta.t * constant.m_Human.Get()->m_HumanScale;
    workspace.m_NextAvatarX = memory.m_AvatarX * delta;
}

void MoveAvatar(const AvatarConstant& constant, const AvatarInput&, AvatarOutput& output, AvatarMemory& memory,
                AvatarWorkspace&)
{
    if (output.m_MotionOutput == nullptr)
        return;
    xform delta = GetMotionDeltaX(*output.m_MotionOutput);
    if (IsHumanoidAvatar(constant))
        delta.t = delta.t * constant.m_Human.Get()->m_HumanScale;
    memory.m_AvatarX = memory.m_AvatarX * delta;
}

void EvaluateAvatarRetarget(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output,
                            AvatarMemory& memory, AvatarWorkspace& workspace, bool singlePose)
{
    if (!IsHumanoidAvatar(constant))
        return;
    HumanPose& pose = *output.m_SecondHumanPose;
    HumanPose& other = *output.m_HumanPose;
    // The retarget writes into the pose, so a second pose read from it is a copy.
    HumanPose second;
    if (singlePose)
    {
        CopyHumanPose(other, pose, false);
    }
    else
    {
        InitHumanPose(second);
        CopyHumanPose(second, pose, false);
    }
    const xform avatar = memory.m_AvatarX;
    RetargetHumanPose(*constant.m_Human.Get(), other, singlePose ? nullptr : &second, avatar, pose,
                      *workspace.m_LocalPose, *workspace.m_GlobalPose);
    ClearGoalAndLookAtWeights(pose);
    if (!input.m_FootIK)
        return;
    StabilizeFootGoal(kLeftFootGoal, constant, input, memory, workspace, output);
    StabilizeFootGoal(kRightFootGoal, constant, input, memory, workspace, output);
}

void StabilizeFootGoal(HumanGoalIndex side, const AvatarConstant& constant, const AvatarInput& input,
                       AvatarMemory& memory, AvatarWorkspace& workspace, AvatarOutput& output)
{
    if (!IsHumanoidAvatar(constant))
        return;
    const Human& human = *constant.m_Human.Get();
    const bool left = side == kLeftFootGoal;
    HumanGoal& goal = output.m_SecondHumanPose->m_GoalArray[side];
    const xform& avatar = memory.m_AvatarX;
    goal.m_WeightT = 1.0f;
    goal.m_WeightR = 1.0f;
    if (input.m_StabilizeFeet && !memory.m_FirstEval)
    {
        xform& held = left ? memory.m_LeftFootX : memory.m_RightFootX;
        const MotionOutput& motion = *output.m_MotionOutput;
        const xform& next = workspace.m_NextAvatarX;
        const float dt = input.m_DeltaTime;
        // The held foot follows its goal no faster than the avatar and the
        // foot itself move.
        float4 step = QuatRotate(QuatConj(held.q), goal.m_X.t - held.t);
        const float distance = Length3(step);
        if (distance > 0.0f)
        {
            const float avatarSpeed = Length3(QuatRotate(QuatConj(avatar.q), next.t - avatar.t)) / dt;
            const float footSpeed = left ? motion.leftFootSpeedT : motion.rightFootSpeedT;
            const float allowed = AllowedFootSpeed(avatarSpeed + footSpeed, kFootFollowSpeed, kFootFastSpeed);
            step = step * FootFollowShare(allowed, distance, dt);
        }
        float4 turn = QuatNormalize(QuatMul(QuatConj(held.q), goal.m_X.q));
        float4 angles = RotationAxisAngles(turn);
        const float angle = Length3(angles);
        if (angle > 0.0f)
        {
            const float4 avatarTurn = QuatNormalize(QuatMul(QuatConj(avatar.q), next.q));
            const float avatarTurnSpeed = Length3(RotationAxisAngles(avatarTurn)) / dt;
            const float footTurnSpeed = left ? motion.leftFootSpeedQ : motion.rightFootSpeedQ;
            const float allowed = AllowedFootSpeed(avatarTurnSpeed + footTurnSpeed, kFootFollowTurn, kFootFastTurn);
            angles = angles * FootFollowShare(allowed, angle, dt);
            turn = RotationFromAxisAngles(angles);
        }
        held.t = held.t + QuatRotate(held.q, step * held.s);
        held.q = QuatNormalize(QuatMul(held.q, turn));
        goal.m_X = held;
    }
    // The feet stand apart by the foot spacing, sideways in the goal's frame.
    const float spacing = human.m_HumanScale * human.m_FootSpacing;
    float4 offset = QuatRotate(goal.m_X.q, {0.0f, 0.0f, left ? -spacing : spacing, 0.0f});
    offset.y = 0.0f;
    goal.m_X.t = goal.m_X.t + avatar.s * offset;
}

void EvaluateAvatarIK(const AvatarConstant& constant, const AvatarInput&, AvatarOutput& output, AvatarMemory& memory,
                      AvatarWorkspace& workspace, bool wholeBody)
{
    if (!IsHumanoidAvatar(constant))
        return;
    const Human& human = *constant.m_Human.Get();
    HumanPose& pose = *output.m_SecondHumanPose;
    SkeletonPose& local = *workspace.m_LocalPose;
    SkeletonPose& global = *workspace.m_GlobalPose;
    const bool weighted = HasGoalOrLookAtWeight(pose);
    local.m_Transforms.Get()[0] = pose.m_RootX;
    if (weighted || wholeBody)
    {
        SkeletonPoseToGlobal(*human.m_HumanSkeleton.Get(), local, global);
        if (wholeBody)
        {
            for (int goal = 0; goal < kHumanGoalCount; ++goal)
                pose.m_GoalArray[goal].m_HintT = GoalHintPosition(human, global, goal);
        }
        if (weighted)
            SolveHumanIK(human, pose, local, global, *workspace.m_IKPose);
    }
    // The feet the next frame's feet step holds.
    memory.m_LeftFootX = pose.m_GoalArray[kLeftFootGoal].m_X;
    memory.m_RightFootX = pose.m_GoalArray[kRightFootGoal].m_X;
    ClearGoalAndLookAtWeights(pose);
}

void EvaluateAvatarEnd(const AvatarConstant& constant, const AvatarInput&, AvatarOutput& output, AvatarMemory& memory,
                       AvatarWorkspace& workspace)
{
    if (!IsHumanoidAvatar(constant))
        return;
    const Human& human = *constant.m_Human.Get();
    const Skeleton& humanSkeleton = *human.m_HumanSkeleton.Get();
    const Skeleton& avatarSkeleton = *constant.m_AvatarSkeleton.Get();
    const int32_t* humanToAvatar = constant.m_HumanSkeletonIndexArray.data();
    const int32_t rootNode = humanToAvatar[0];
    SkeletonPose& working = *workspace.m_GlobalPose;
    SkeletonPose& result = *output.m_SkeletonPose;
    CopySkeletonPose(*workspace.m_LocalPose, working);
    FixLimbTwists(human, working, *workspace.m_IKPose);

    CopySkeletonPose(*constant.m_AvatarSkeletonPose.Get(), result);
    xform* avatarNodes = result.m_Transforms.Get();
    xform* humanNodes = working.m_Transforms.Get();
    avatarNodes[0] = memory.m_AvatarX;
    // The hips keep their global placement while the human root takes the
    // avatar's own transform of its node.
    ChainToGlobal(avatarSkeleton, result, result, rootNode, 0);
    const bool hasHips = humanSkeleton.m_NodeCount > 1;
    if (hasHips)
        ChainToGlobal(humanSkeleton, working, working, 1, 1);
    humanNodes[0] = avatarNodes[rootNode];
    ChainToLocal(avatarSkeleton, result, result, rootNode, 0);
    if (hasHips)
        ChainToLocal(humanSkeleton, working, working, 1, 1);
    humanNodes[0] = avatarNodes[rootNode];
    ScatterSkeletonPose(working, result, humanSkeleton.m_NodeCount, humanToAvatar);
}
} // namespace motrix
