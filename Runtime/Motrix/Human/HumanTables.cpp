/*
 * Turns a humanoid's muscle values into joint rotations and measures the posed body. Muscle values
 * pass from a HumanPose through kBoneMuscles and the human's bone-to-node map into a local
 * skeleton pose. TransferMissingBoneMuscles edits the HumanPose itself, so it affects the
 * rotations only when it runs before HumanPoseToSkeletonRotations. The mass centre, body rotation
 * and hint functions instead read node transforms from a global skeleton pose, which must already
 * be computed. A negative node index marks a bone the human lacks; some functions skip such a
 * bone, others need it to be there.
 */
#include "Runtime/Motrix/Human/HumanTables.h"

#include <bit>
#include <iterator>

namespace motrix
{
namespace
{
// One table in the order fingers, phalanges, finger muscles, bones, muscles;
// each accessor reads from its own offset.
const char* const kHumanNames[] = {
    "Thumb",
    "Index",
    "Middle",
    "Ring",
    "Little",
    "Proximal",
    "Intermediate",
    "Distal",
    "1 Stretched",
    "Spread",
    "2 Stretched",
    "3 Stretched",
    "Hips",
    "LeftUpperLeg",
    "RightUpperLeg",
    "LeftLowerLeg",
    "RightLowerLeg",
    "LeftFoot",
    "RightFoot",
    "Spine",
    "Chest",
    "Neck",
    "Head",
    "LeftShoulder",
    "RightShoulder",
    "LeftUpperArm",
    "RightUpperArm",
    "LeftLowerArm",
    "RightLowerArm",
    "LeftHand",
    "RightHand",
    "LeftToes",
    "RightToes",
    "LeftEye",
    "RightEye",
    "Jaw",
    "Spine Front-Back",
    "Spine Left-Right",
    "Spine Twist Left-Right",
    "Chest Front-Back",
    "Chest Left-Right",
    "Chest Twist Left-Right",
    "Neck Nod Down-Up",
    "Neck Tilt Left-Right",
    "Neck Turn Left-Right",
    "Head Nod Down-Up",
    "Head Tilt Left-Right",
    "Head Turn Left-Right",
    "Left Eye Down-Up",
    "Left Eye In-Out",
    "Right Eye Down-Up",
    "Right Eye In-Out",
    "Jaw Close",
    "Jaw Left-Right",
    "Left Upper Leg Front-Back",
    "Left Upper Leg In-Out",
    "Left Upper Leg Twist In-Out",
    "Left Lower Leg Stretch",
    "Left Lower Leg Twist In-Out",
    "Left Foot Up-Down",
    "Left Foot Twist In-Out",
    "Left Toes Up-Down",
    "Right Upper Leg Front-Back",
    "Right Upper Leg In-Out",
    "Right Upper Leg Twist In-Out",
    "Right Lower Leg Stretch",
    "Right Lower Leg Twist In-Out",
    "Right Foot Up-Down",
    "Right Foot Twist In-Out",
    "Right Toes Up-Down",
    "Left Shoulder Down-Up",
    "Left Shoulder Front-Back",
    "Left Arm Down-Up",
    "Left Arm Front-Back",
    "Left Arm Twist In-Out",
    "Left Forearm Stretch",
    "Left Forearm Twist In-Out",
    "Left Hand Down-Up",
    "Left Hand In-Out",
    "Right Shoulder Down-Up",
    "Right Shoulder Front-Back",
    "Right Arm Down-Up",
    "Right Arm Front-Back",
    "Right Arm Twist In-Out",
    "Right Forearm Stretch",
    "Right Forearm Twist In-Out",
    "Right Hand Down-Up",
    "Right Hand In-Out",
};
// Catches a name added or dropped (5 + 3 + 4 + 24 + 52 = 88), but not two names swapped or one
// moved to another group.
static_assert(std::size(kHumanNames) == 88);

// Each offset is the one before plus the size of that group: 0, 0 + 5 = 5, 5 + 3 = 8, 8 + 4 = 12,
// 12 + 24 = 36. A change in a group's size must move the offsets after it.
constexpr int kFingerNameOffset = 0;
constexpr int kPhalangeNameOffset = 5;
constexpr int kFingerDoFNameOffset = 8;
constexpr int kBoneNameOffset = 12;
constexpr int kMuscleNameOffset = 36;

constexpr int32_t kTDoFBones[kHumanTDoFCount] = {
    kBoneSpine, kBoneChest, kBoneNeck, kBoneLeftUpperLeg, kBoneRightUpperLeg, kBoneLeftShoulder, kBoneRightShoulder};

// The muscles of a finger in its hand pose, at 4 * finger + one of these.
enum FingerMuscle
{
    kFingerMuscle1Stretched = 0,
    kFingerMuscleSpread = 1,
    kFingerMuscle2Stretched = 2,
    kFingerMuscle3Stretched = 3,
};

float4 Mid(const float4& a, const float4& b)
{
    return (a + b) * 0.5f;
}

// The muscle's value, 0 for the -1 of a bone without that muscle.
float MuscleValue(const HumanPose& pose, int32_t muscle)
{
    return muscle < 0 ? 0.0f : pose.m_DoFArray[muscle];
}

// Moves muscles from onto to and zeroes them.
void MoveMuscles(HumanPose& pose, int from, int to, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // Adds instead of overwriting, so the receiving bone keeps its own share. The two ranges
        // must not overlap, or a value just moved could be moved again or zeroed.
        pose.m_DoFArray[to + i] += pose.m_DoFArray[from + i];
        pose.m_DoFArray[from + i] = 0.0f;
    }
}

// A missing shoulder's two muscles go, scaled, to its upper arm's first two.
void MoveShoulderMuscles(HumanPose& pose, int shoulder, int arm)
{
    // A value of 1 in both shoulder muscles adds 0.15 to the arm's first muscle and 0.28125 to its
    // second. The arm's third muscle stays as it is.
    pose.m_DoFArray[arm] += 0.15f * pose.m_DoFArray[shoulder];
    pose.m_DoFArray[arm + 1] += 0.28125f * pose.m_DoFArray[shoulder + 1];
    pose.m_DoFArray[shoulder] = 0.0f;
    pose.m_DoFArray[shoulder + 1] = 0.0f;
}

float4 PostRotation(const Human& human, int32_t node)
{
    const JointAxes* axes = FindNodeAxes(*human.m_HumanSkeleton.Get(), node);
    return axes != nullptr ? axes->m_PostRotation : QuatIdentity();
}
} // namespace

// The groups lie end to end, so an index past its group gives a name of the next one:
// FingerName(5) returns "Proximal".
const char* FingerName(int index)
{
    return kHumanNames[kFingerNameOffset + index];
}

const char* PhalangeName(int index)
{
    return kHumanNames[kPhalangeNameOffset + index];
}

const char* FingerDoFName(int index)
{
    return kHumanNames[kFingerDoFNameOffset + index];
}

const char* BoneName(int index)
{
    return kHumanNames[kBoneNameOffset + index];
}

// Index 0 reads entry 36, "Spine Front-Back", and index 51 reads entry 87, the last in the table.
const char* MuscleName(int index)
{
    return kHumanNames[kMuscleNameOffset + index];
}

int32_t TDoFBoneIndex(int index)
{
    return index >= 0 && index < kHumanTDoFCount ? kTDoFBones[index] : -1;
}

void BoneMusclesToRotation(const Human& human, const HumanPose& pose, SkeletonPose& local, int bone)
{
    const int32_t node = human.m_BoneNode[bone];
    if (node < 0)
        return;
    const int32_t* muscles = kBoneMuscles[bone];
    // The muscles go in reversed: the first into z, the second into y, the third into x. Bone 3
    // has muscles {21, -1, 22}, so its values are (muscle 22, 0, muscle 21).
    const float4 values = {MuscleValue(pose, muscles[2]), MuscleValue(pose, muscles[1]), MuscleValue(pose, muscles[0]),
                           0.0f};
    MusclesToBoneRotation(*human.m_HumanSkeleton.Get(), local, values, node);
}

void HandMusclesToRotations(const Hand& hand, const Skeleton& skeleton, const float* handMuscles, SkeletonPose& local)
{
    for (int finger = 0; finger < kFingerCount; ++finger)
    {
        // Muscles and nodes are both grouped by finger. Finger 2 reads muscles 8 to 11 here and
        // nodes 6 to 8 below.
        const float* muscles = handMuscles + kFingerMuscleCount * finger;
        // Proximal, intermediate, distal: the spread turns only the first.
        const float4 phalanges[kPhalangeCount] = {
            {0.0f, muscles[kFingerMuscleSpread], muscles[kFingerMuscle1Stretched], 0.0f},
            {0.0f, 0.0f, muscles[kFingerMuscle2Stretched], 0.0f},
            {0.0f, 0.0f, muscles[kFingerMuscle3Stretched], 0.0f},
        };
        for (int phalange = 0; phalange < kPhalangeCount; ++phalange)
        {
            const int32_t node = hand.m_FingerNode[kPhalangeCount * finger + phalange];
            // A phalange without a node is passed over on its own; the finger's other phalanges
            // still turn.
            if (node != -1)
                MusclesToBoneRotation(skeleton, local, phalanges[phalange], node);
        }
    }
}

void HumanPoseToSkeletonRotations(const Human& human, const HumanPose& pose, SkeletonPose& local)
{
    // Bone 0 has no muscles in kBoneMuscles, so the loop starts after it and does not overwrite
    // its local rotation with one made from zeros.
    for (int bone = 1; bone < kHumanBoneCount; ++bone)
        BoneMusclesToRotation(human, pose, local, bone);
    const Skeleton& skeleton = *human.m_HumanSkeleton.Get();
    // The hand pointer is followed only under its flag, so a human without that hand need not have
    // one set.
    if (human.m_HasLeftHand)
        HandMusclesToRotations(*human.m_LeftHand.Get(), skeleton, pose.m_LeftHandPose.m_DoFArray, local);
    if (human.m_HasRightHand)
        HandMusclesToRotations(*human.m_RightHand.Get(), skeleton, pose.m_RightHandPose.m_DoFArray, local);
}

void TransferMissingBoneMuscles(const Human& human, HumanPose& pose)
{
    // The three muscles of these bones are consecutive, which lets a first index and a count stand
    // for them: the neck's 6 to 8 go to the head's 9 to 11. The source is left at zero, so a
    // second call adds nothing more.
    if (human.m_BoneNode[kBoneNeck] < 0)
        MoveMuscles(pose, kBoneMuscles[kBoneNeck][0], kBoneMuscles[kBoneHead][0], 3);
    if (human.m_BoneNode[kBoneChest] < 0)
        MoveMuscles(pose, kBoneMuscles[kBoneChest][0], kBoneMuscles[kBoneSpine][0], 3);
    if (human.m_BoneNode[kBoneLeftShoulder] < 0)
        MoveShoulderMuscles(pose, kBoneMuscles[kBoneLeftShoulder][0], kBoneMuscles[kBoneLeftUpperArm][0]);
    if (human.m_BoneNode[kBoneRightShoulder] < 0)
        MoveShoulderMuscles(pose, kBoneMuscles[kBoneRightShoulder][0], kBoneMuscles[kBoneRightUpperArm][0]);
}

// The caller must make sure that the bone has a node, and so must the neighbours read for it, such
// as both upper legs and the spine for the hips. Only the chest, neck and shoulders are tested
// here, as those have a fallback.
float4 HumanPartMassCenter(const Human& human, const SkeletonPose& global, int bone)
{
    const xform* transforms = global.m_Transforms.Get();
    const auto has = [&](int b) { return human.m_BoneNode[b] >= 0; };
    const auto at = [&](int b) { return transforms[human.m_BoneNode[b]].t; };
    switch (bone)
    {
    case kBoneHips: return (at(kBoneLeftUpperLeg) + at(kBoneRightUpperLeg) + at(kBoneSpine)) * 0.33333334f;
    // This relies on left and right alternating in the bone order: left upper leg 1, lower leg 3,
    // foot 5. Reordering the bones would pair the wrong joints.
    case kBoneLeftUpperLeg:
    case kBoneRightUpperLeg:
    case kBoneLeftLowerLeg:
    case kBoneRightLowerLeg:
    case kBoneLeftUpperArm:
    case kBoneRightUpperArm:
    case kBoneLeftLowerArm:
    case kBoneRightLowerArm:
    case kBoneLeftShoulder:
    case kBoneRightShoulder:
        // The next bone down the limb is two indices on.
        return Mid(at(bone), at(bone + 2));
    case kBoneSpine:
        if (has(kBoneChest))
            return Mid(at(kBoneSpine), at(kBoneChest));
        // Without a chest the spine's part reaches up to the arms. The weights still add up to 1:
        // 0.1 + 2 * 0.45.
        return at(kBoneSpine) * 0.1f + (at(kBoneLeftUpperArm) + at(kBoneRightUpperArm)) * 0.45f;
    case kBoneChest:
        // One of the three missing is enough to switch to the upper arms, so the centre never
        // leans to the side that kept its shoulder.
        if (has(kBoneNeck) && has(kBoneLeftShoulder) && has(kBoneRightShoulder))
            return (at(kBoneChest) + at(kBoneNeck) + at(kBoneLeftShoulder) + at(kBoneRightShoulder)) * 0.25f;
        return (at(kBoneChest) + at(kBoneLeftUpperArm) + at(kBoneRightUpperArm)) * 0.33333334f;
    case kBoneNeck: return Mid(at(kBoneNeck), at(kBoneHead));
    default: return at(bone);
    }
}

float4 HumanCenterOfMass(const Human& human, const SkeletonPose& global)
{
    float4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
    float massSum = 0.0f;
    for (int bone = 0; bone < kHumanBoneCount; ++bone)
    {
        if (human.m_BoneNode[bone] < 0)
            continue;
        sum += HumanPartMassCenter(human, global, bone) * human.m_BoneMass[bone];
        // Only the masses of bones that are present count, so dividing by their sum gives a true
        // average even when the masses don't add up to 1.
        massSum += human.m_BoneMass[bone];
    }
    if (massSum == 0.0f)
        return global.m_Transforms.Get()[human.m_BoneNode[kBoneHips]].t;
    return sum * Reciprocal(massSum);
}

// Needs nodes for both upper arms and both upper legs; they are read without a check.
float4 HumanBodyRotation(const Human& human, const SkeletonPose& global)
{
    const xform* transforms = global.m_Transforms.Get();
    const auto at = [&](int b) { return transforms[human.m_BoneNode[b]].t; };
    const float4 up = Normalize3(Mid(at(kBoneLeftUpperArm), at(kBoneRightUpperArm)) -
                                 Mid(at(kBoneLeftUpperLeg), at(kBoneRightUpperLeg)));
    // Hips and shoulders both add their right-minus-left vector, so when the torso is twisted the
    // side falls between the two.
    const float4 side =
        Normalize3((at(kBoneRightUpperLeg) - at(kBoneLeftUpperLeg)) + (at(kBoneRightUpperArm) - at(kBoneLeftUpperArm)));
    // Up keeps its direction; side only fixes the turn about it.
    const float4 z = Cross(side, up);
    // The cross products drop the part of side that lies along up. With up (0, 1, 0) and side
    // (0.8, 0.6, 0), z is (0, 0, 0.8) and x is (0.8, 0, 0): the lean of 0.6 is gone.
    const float4 x = Cross(up, z);
    return QuatNormalize(QuatMul(QuatFromAxes(x, up, z), QuatConj(human.m_ReferenceX.q)));
}

float4 GoalRotationOffset(int goal)
{
    // 0.707107 as written, four rounding steps above the float nearest sqrt(1/2).
    constexpr float h = 0.707107f;
    static_assert(std::bit_cast<uint32_t>(h) == 0x3F3504F7u);
    switch (goal)
    {
    case kLeftHandGoal: return {h, 0.0f, h, 0.0f};
    case kRightHandGoal: return {0.0f, h, 0.0f, h};
    // Taken by both feet, and by any index that is neither hand.
    default: return {0.5f, -0.5f, 0.5f, 0.5f};
    }
}

// The middle bone must have a node; the end bone needs one only for a foot goal, since a hand goal
// returns the elbow before reading it.
float4 GoalHintPosition(const Human& human, const SkeletonPose& global, int goal)
{
    const xform* transforms = global.m_Transforms.Get();
    const HumanGoalChain& chain = kGoalChains[goal];
    const float4 middle = transforms[human.m_BoneNode[chain.m_Middle]].t;
    if (!IsFootGoal(goal))
        return middle;
    // Off the knee against the foot axes' y, by a quarter of the human's scale.
    const int32_t endNode = human.m_BoneNode[chain.m_End];
    const float4 footAxes = AxesPostRotate(human, endNode, transforms[endNode].q);
    const float4 footY = QuatRotate(footAxes, {0.0f, 1.0f, 0.0f, 0.0f});
    return middle - footY * (0.25f * human.m_HumanScale);
}

// The post rotation is multiplied on the right, so it applies within the node's own frame.
// AxesPostRotateInverse multiplies by the conjugate on the same side and so undoes it, up to
// rounding.
float4 AxesPostRotate(const Human& human, int32_t node, const float4& rotation)
{
    return QuatNormalize(QuatMul(rotation, PostRotation(human, node)));
}

float4 AxesPostRotateInverse(const Human& human, int32_t node, const float4& rotation)
{
    return QuatNormalize(QuatMul(rotation, QuatConj(PostRotation(human, node))));
}
} // namespace motrix
