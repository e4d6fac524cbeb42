#include "Runtime/Motrix/Human/Human.h"

#include "Runtime/Motrix/Human/HumanTables.h"
#include "Runtime/Motrix/Math/FastTrig.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace motrix
{
namespace
{
// Just inside +-pi/2, so that the tangent of a half angle stays finite.
constexpr float kHalfAngleLimit = std::bit_cast<float>(0x3FC90FD3u);

// How the three half-angle tangents make a rotation of the axes frame.
enum JointAxesType
{
    // Taken together as one rotation's vector part.
    kAxesTypeTangents = 0,
    // A twist about x and a swing about y and z, composed with the twist
    // applied first or last.
    kAxesTypeTwistFirst = 1,
    kAxesTypeTwistLast = 2,
    // Euler angles one way; the other way has no conversion.
    kAxesTypeEuler = 3,
};

// The bone each translation offset is measured from: hips, spine, chest,
// hips, hips, chest, chest.
constexpr int32_t kTDoFReferenceBones[kHumanTDoFCount] = {kBoneHips, kBoneSpine, kBoneChest, kBoneHips,
                                                          kBoneHips, kBoneChest, kBoneChest};

float AngleFromMuscle(float muscle, float min, float max)
{
    if (muscle < 0.0f)
        return min < 0.0f ? -(min * muscle) : min > 0.0f ? muscle : 0.0f;
    return max > 0.0f ? muscle * max : max < 0.0f ? muscle : 0.0f;
}

float MuscleFromAngle(float angle, float min, float max)
{
    if (angle < 0.0f)
        return min < 0.0f ? -(angle * Reciprocal(min)) : min > 0.0f ? angle : 0.0f;
    return max > 0.0f ? angle * Reciprocal(max) : max < 0.0f ? angle : 0.0f;
}

// The tangent of half the angle wrapped into [-pi, pi], by the fast sine and
// cosine, negated where the sign says.
float HalfAngleTangent(float angle, float sign)
{
    float wrapped = std::fabs(angle) + kPi;
    wrapped = wrapped - std::trunc(wrapped / kTwoPi) * kTwoPi - kPi;
    if (angle < 0.0f)
        wrapped = -wrapped;
    const float half = std::clamp(wrapped * 0.5f, -kHalfAngleLimit, kHalfAngleLimit);
    const float tangent = FastSin(half) * Reciprocal(FastCos(half));
    return std::signbit(sign) ? -tangent : tangent;
}

float SignedAngle(float tangent, float sign)
{
    return 2.0f * std::atan(std::signbit(sign) ? -tangent : tangent);
}

// The joint axes of a human bone, null when the human lacks the bone or the
// bone has no axes.
const JointAxes* BoneAxes(const Human& human, int bone)
{
    const int32_t node = human.m_BoneNode[bone];
    return node < 0 ? nullptr : FindNodeAxes(*human.m_HumanSkeleton.Get(), node);
}

// The goal's transform retargeted: scaled by the human, placed by the
// avatar, and for a foot moved back by the foot's length so that it targets
// the foot bone.
xform RetargetGoal(const Human& human, int goal, const xform& source, const xform& avatarX)
{
    xform x = source;
    x.t = x.t * human.m_HumanScale;
    x = avatarX * x;
    if (IsFootGoal(goal))
    {
        const JointAxes* foot = BoneAxes(human, kGoalChains[goal].m_End);
        const float length = foot != nullptr ? foot->m_Length : 0.0f;
        x.t -= QuatRotate(x.q, {x.s.x * length, 0.0f, 0.0f, 0.0f});
    }
    return x;
}

void MusclesToRotations(const Human& human, HumanPose& pose, SkeletonPose& local)
{
    TransferMissingBoneMuscles(human, pose);
    HumanPoseToSkeletonRotations(human, pose, local);
}
} // namespace

float4 RotationFromAxesFrame(const JointAxes& axes, const float4& rotation)
{
    return QuatNormalize(QuatMul(QuatMul(axes.m_PreRotation, rotation), QuatConj(axes.m_PostRotation)));
}

float4 RotationToAxesFrame(const JointAxes& axes, const float4& rotation)
{
    return QuatNormalize(QuatMul(QuatMul(QuatConj(axes.m_PreRotation), rotation), axes.m_PostRotation));
}

float4 AngleFromMuscle(const JointAxes& axes, const float4& muscles)
{
    const float4& min = axes.m_RangeMin;
    const float4& max = axes.m_RangeMax;
    return {AngleFromMuscle(muscles.x, min.x, max.x), AngleFromMuscle(muscles.y, min.y, max.y),
            AngleFromMuscle(muscles.z, min.z, max.z), 0.0f};
}

float4 MuscleFromAngle(const JointAxes& axes, const float4& angles)
{
    const float4& min = axes.m_RangeMin;
    const float4& max = axes.m_RangeMax;
    return {MuscleFromAngle(angles.x, min.x, max.x), MuscleFromAngle(angles.y, min.y, max.y),
            MuscleFromAngle(angles.z, min.z, max.z), 0.0f};
}

float4 AxesRotationFromAngles(const JointAxes& axes, const float4& angles)
{
    const float x = HalfAngleTangent(angles.x, axes.m_Sign.x);
    const float y = HalfAngleTangent(angles.y, axes.m_Sign.y);
    const float z = HalfAngleTangent(angles.z, axes.m_Sign.z);
    switch (axes.m_Type)
    {
    case kAxesTypeTangents: return QuatNormalize({x, y, z, 1.0f});
    case kAxesTypeTwistFirst: return QuatNormalize({x, y + x * z, z - x * y, 1.0f});
    case kAxesTypeTwistLast: return QuatNormalize({x, y - x * z, z + x * y, 1.0f});
    default: return {0.0f, 0.0f, 0.0f, 0.0f};
    }
}

float4 AnglesFromAxesRotation(const JointAxes& axes, const float4& q)
{
    if (axes.m_Type == kAxesTypeEuler)
    {
        // The arcsine's argument can leave [-1, 1] by rounding near the poles.
        const float sinY = std::clamp(2.0f * (q.w * q.y - q.z * q.x), -1.0f, 1.0f);
        return {std::atan2(2.0f * (q.w * q.x + q.y * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)), std::asin(sinY),
                std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z)), 0.0f};
    }
    const float inverseW = Reciprocal(q.w == 0.0f ? kSmallW : q.w);
    const float x = q.x * inverseW;
    float y = q.y * inverseW;
    float z = q.z * inverseW;
    if (axes.m_Type == kAxesTypeTwistFirst || axes.m_Type == kAxesTypeTwistLast)
    {
        const float twist = axes.m_Type == kAxesTypeTwistFirst ? x : -x;
        const float inverseLength = Reciprocal(1.0f + x * x);
        const float swingY = (y - twist * z) * inverseLength;
        const float swingZ = (z + twist * y) * inverseLength;
        y = swingY;
        z = swingZ;
    }
    return {SignedAngle(x, axes.m_Sign.x), SignedAngle(y, axes.m_Sign.y), SignedAngle(z, axes.m_Sign.z), 0.0f};
}

void MusclesToBoneRotation(const Skeleton& skeleton, SkeletonPose& pose, const float4& muscles, int32_t node)
{
    float4& rotation = pose.m_Transforms.Get()[node].q;
    const JointAxes* axes = FindNodeAxes(skeleton, node);
    if (axes == nullptr)
    {
        rotation = QuatNormalize({muscles.x, muscles.y, muscles.z, 1.0f});
        return;
    }
    rotation = RotationFromAxesFrame(*axes, AxesRotationFromAngles(*axes, AngleFromMuscle(*axes, muscles)));
}

float4 BoneRotationToMuscles(const Skeleton& skeleton, const SkeletonPose& pose, int32_t node)
{
    const JointAxes* axes = FindNodeAxes(skeleton, node);
    if (axes == nullptr)
        return {0.0f, 0.0f, 0.0f, 0.0f};
    const float4 rotation = RotationToAxesFrame(*axes, pose.m_Transforms.Get()[node].q);
    return MuscleFromAngle(*axes, AnglesFromAxesRotation(*axes, rotation));
}

void AlignBoneAxis(const Skeleton& skeleton, const float4& reference, float4& rotation, int32_t node)
{
    const JointAxes* axes = FindNodeAxes(skeleton, node);
    if (axes == nullptr)
        return;
    const float4 boneAxis = {1.0f, 0.0f, 0.0f, 0.0f};
    const float4 wanted = QuatRotate(QuatMul(reference, axes->m_PostRotation), boneAxis);
    const float4 current = QuatRotate(QuatMul(rotation, axes->m_PostRotation), boneAxis);
    rotation = QuatNormalize(QuatMul(RotationBetween(current, wanted), rotation));
}

void RetargetHumanPose(const Human& human, const HumanPose& pose, const HumanPose* second, const xform& avatarX,
                       HumanPose& output, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_HumanSkeleton.Get();
    const HumanPose& goalSource = second != nullptr ? *second : pose;
    // Read before the copy below: output may be one of the inputs.
    xform goals[kHumanGoalCount];
    for (int goal = 0; goal < kHumanGoalCount; ++goal)
        goals[goal] = RetargetGoal(human, goal, goalSource.m_GoalArray[goal].m_X, avatarX);

    CopyHumanPose(output, pose, false);
    output.m_RootX.t = output.m_RootX.t * human.m_HumanScale;
    output.m_RootX = avatarX * output.m_RootX;
    for (int goal = 0; goal < kHumanGoalCount; ++goal)
        output.m_GoalArray[goal].m_X = goals[goal];

    CopySkeletonPose(*human.m_HumanSkeletonPose.Get(), local);
    MusclesToRotations(human, output, local);

    // The hips are placed relative to the body's centre of mass and
    // orientation, which the first skeleton node then carries.
    SkeletonPoseToGlobal(skeleton, local, global);
    const float4 center = HumanCenterOfMass(human, global);
    const float4 inverseBody = QuatConj(HumanBodyRotation(human, global));
    const int32_t hips = human.m_BoneNode[kBoneHips];
    if (hips >= 0)
    {
        const xform& hipsX = global.m_Transforms.Get()[hips];
        local.m_Transforms.Get()[hips] = {QuatRotate(inverseBody, hipsX.t - center),
                                          QuatNormalize(QuatMul(inverseBody, hipsX.q)), hipsX.s};
    }

    if (second != nullptr)
    {
        CopyHumanPose(output, *second, true);
        MusclesToRotations(human, output, local);
    }
    if (human.m_HasTranslationDoF)
        ApplyTranslationDoF(human, output, local, global);
    local.m_Transforms.Get()[0] = output.m_RootX;
}

void ApplyTranslationDoF(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_HumanSkeleton.Get();
    xform* globalX = global.m_Transforms.Get();
    const xform* localX = local.m_Transforms.Get();
    for (int i = 0; i < kHumanTDoFCount; ++i)
    {
        const int32_t bone = human.m_BoneNode[TDoFBoneIndex(i)];
        const int32_t reference = human.m_BoneNode[kTDoFReferenceBones[i]];
        if (bone < 0 || reference < 0)
            continue;
        // The bone's transform in the frame of the reference's parent.
        const int32_t referenceParent = ParentNode(skeleton, reference);
        if (referenceParent >= 0)
            globalX[referenceParent] = XformIdentity();
        globalX[reference] = localX[reference];
        ChainToGlobal(skeleton, local, global, bone, reference);

        const float4 axes = AxesPostRotate(human, reference, globalX[reference].q);
        globalX[bone].t += QuatRotate(axes, globalX[reference].s * pose.m_TDoFArray[i] * human.m_HumanScale);
        ChainToLocal(skeleton, global, local, bone, bone);
    }
}
} // namespace motrix
