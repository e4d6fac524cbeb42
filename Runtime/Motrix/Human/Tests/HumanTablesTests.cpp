/*
 * Checks the tables that tie muscles, bones, fingers and goals together, and the geometry built on
 * them: muscle transfer, bone rotations, centre of mass, body rotation and goal helpers. Each test
 * that needs a body builds its own TestHumanoid and edits its Human, for example setting a bone's
 * node to -1 to make it missing. Such edits last to the end of the test, so later checks build on
 * earlier ones. Expected values are worked out from joint positions of the default pose or by
 * turning single bones in a second pose.
 */
#include "Runtime/Motrix/Human/HumanTables.h"
#include "Runtime/Motrix/Human/Tests/TestHumanoid.h"
#include "Runtime/Motrix/Tests/Float4Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

namespace motrix
{

namespace
{
HumanPose ZeroPose()
{
    HumanPose pose;
    InitHumanPose(pose);
    return pose;
}

// The human's default pose made global.
SkeletonPose& DefaultGlobal(TestHumanoid& humanoid)
{
    // The global pose is written apart from the human's default pose, so a test may move its
    // joints without touching the default.
    SkeletonPose& global = humanoid.CreatePose();
    SkeletonPoseToGlobal(humanoid.GetSkeleton(), *humanoid.GetHuman().m_HumanSkeletonPose.Get(), global);
    return global;
}

// Reflects a position in the plane x = 0; x changes sign and the rest stays.
float4 Mirror(const float4& v)
{
    return {-v.x, v.y, v.z, v.w};
}
} // namespace

TEST(HumanTables, NamesComeFromOneTableAtTheirOffsets)
{
    EXPECT_STREQ(MuscleName(0), "Spine Front-Back");
    EXPECT_STREQ(MuscleName(51), "Right Hand In-Out");
    EXPECT_STREQ(MuscleName(21), "Left Lower Leg Stretch");
    EXPECT_STREQ(BoneName(0), "Hips");
    EXPECT_STREQ(BoneName(23), "Jaw");
    EXPECT_STREQ(FingerName(0), "Thumb");
    EXPECT_STREQ(FingerName(4), "Little");
    EXPECT_STREQ(PhalangeName(2), "Distal");
    EXPECT_STREQ(FingerDoFName(1), "Spread");
    EXPECT_STREQ(FingerDoFName(3), "3 Stretched");

    // Offsets 0 to 6 have a bone. Index 7 is one past the end and gives -1, as the negative index
    // below does.
    const int32_t offsetBones[] = {7, 8, 9, 1, 2, 11, 12, -1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(TDoFBoneIndex(i), offsetBones[i]) << i;
    EXPECT_EQ(TDoFBoneIndex(-1), -1);
    // Each body muscle turns exactly one bone.
    int owners[kHumanMuscleCount] = {};
    for (const auto& muscles : kBoneMuscles)
    {
        for (int32_t muscle : muscles)
        {
            // A negative entry marks an axis without a muscle and must not be used as an index.
            if (muscle >= 0)
                ++owners[muscle];
        }
    }
    // A count of 0 would be a muscle that moves nothing, a count of 2 one that is applied twice.
    for (int muscle = 0; muscle < kHumanMuscleCount; ++muscle)
        EXPECT_EQ(owners[muscle], 1) << MuscleName(muscle);
}

TEST(HumanTables, MusclesOfMissingBonesMoveToTheBonesThatTakeTheirPart)
{
    struct Case
    {
        int missing;
        // Muscle values set before, and the muscles expected after.
        std::vector<std::pair<int, float>> set;
        std::vector<std::pair<int, float>> expected;
    };
    // Chest and neck values are added to their new muscle in full: 0.5 + 0.2 = 0.7 for muscle 0.
    // Shoulder values are scaled, 1 giving 0.15 on one arm muscle and 0.28125 on the other, with
    // the sign kept. The muscles given away end at 0, or they would count twice if read again.
    const Case cases[] = {
        {kBoneChest,
         {{3, 0.2f}, {4, 0.1f}, {5, 0.3f}, {0, 0.5f}},
         {{0, 0.7f}, {1, 0.1f}, {2, 0.3f}, {3, 0.0f}, {4, 0.0f}, {5, 0.0f}}},
        {kBoneNeck, {{6, 0.4f}, {8, -0.2f}}, {{9, 0.4f}, {11, -0.2f}, {6, 0.0f}, {8, 0.0f}}},
        {kBoneLeftShoulder, {{34, 1.0f}, {35, 1.0f}}, {{36, 0.15f}, {37, 0.28125f}, {34, 0.0f}, {35, 0.0f}}},
        {kBoneRightShoulder, {{43, 1.0f}, {44, -1.0f}}, {{45, 0.15f}, {46, -0.28125f}, {43, 0.0f}, {44, 0.0f}}},
    };
    for (const Case& c : cases)
    {
        // A new humanoid for each case, since a bone marked missing stays missing.
        TestHumanoid humanoid;
        Human& human = humanoid.GetHuman();
        HumanPose pose = ZeroPose();
        for (const auto& [muscle, value] : c.set)
            pose.m_DoFArray[muscle] = value;
        // While the bone is still there the transfer must not change a single byte.
        HumanPose unchanged = pose;
        TransferMissingBoneMuscles(human, unchanged);
        EXPECT_EQ(std::memcmp(&unchanged, &pose, sizeof(pose)), 0) << BoneName(c.missing);

        human.m_BoneNode[c.missing] = -1;
        TransferMissingBoneMuscles(human, pose);
        for (const auto& [muscle, value] : c.expected)
            EXPECT_FLOAT_EQ(pose.m_DoFArray[muscle], value) << BoneName(c.missing) << " " << MuscleName(muscle);
    }
}

TEST(HumanTables, MusclesTurnTheirBonesInTheTableOrder)
{
    TestHumanoid humanoid;
    Human& human = humanoid.GetHuman();
    const Skeleton& skeleton = humanoid.GetSkeleton();
    HumanPose pose = ZeroPose();
    // Left upper leg: first, second, third muscle feed z, y, x.
    pose.m_DoFArray[18] = 0.5f;
    pose.m_DoFArray[19] = -0.25f;
    pose.m_DoFArray[20] = 0.75f;
    // Left lower arm has no second muscle.
    pose.m_DoFArray[39] = 0.4f;
    // Index finger spread and its distal phalange on the left hand.
    pose.m_LeftHandPose.m_DoFArray[4 * 1 + 1] = 0.3f;
    // A finger has four muscles in a row, so finger 1 starts at 4: its spread is muscle 5 and its
    // distal phalange muscle 7.
    pose.m_LeftHandPose.m_DoFArray[4 * 1 + 3] = -0.6f;
    pose.m_RightHandPose.m_DoFArray[0] = 0.9f;
    // The right thumb's muscle is 0.9, but without a right hand it must not reach the skeleton.
    human.m_HasRightHand = false;

    SkeletonPose& local = humanoid.CreatePose();
    SkeletonPose& expected = humanoid.CreatePose();
    HumanPoseToSkeletonRotations(human, pose, local);
    // Turns the one node in a second pose with the muscles given as x, y, z, then compares it with
    // what the whole-body conversion wrote.
    const auto expectRotation = [&](int32_t node, const float4& muscles) {
        MusclesToBoneRotation(skeleton, expected, muscles, node);
        EXPECT_TRUE(Float4Near(local.m_Transforms.Get()[node].q, expected.m_Transforms.Get()[node].q, 1e-7f)) << node;
    };
    // Muscles 18, 19 and 20 are 0.5, -0.25 and 0.75; fed to z, y and x they arrive in reverse
    // order.
    expectRotation(humanoid.Node(kBoneLeftUpperLeg), {0.75f, -0.25f, 0.5f, 0.0f});
    expectRotation(humanoid.Node(kBoneLeftLowerArm), {0.0f, 0.0f, 0.4f, 0.0f});
    const Hand& left = *human.m_LeftHand.Get();
    // A finger has three nodes, so finger 1 has nodes 3 to 5. The spread turns the first about y,
    // and the last stretch muscle turns the third about z.
    expectRotation(left.m_FingerNode[3 * 1 + 0], {0.0f, 0.3f, 0.0f, 0.0f});
    expectRotation(left.m_FingerNode[3 * 1 + 2], {0.0f, 0.0f, -0.6f, 0.0f});
    // Muscles of 0 give the default pose's identity; the right hand is not
    // there and the hips take no muscles.
    expectRotation(humanoid.Node(kBoneRightUpperLeg), {0.0f, 0.0f, 0.0f, 0.0f});
    const Hand& right = *human.m_RightHand.Get();
    EXPECT_EQ(local.m_Transforms.Get()[right.m_FingerNode[0]].q, QuatIdentity());
    EXPECT_EQ(local.m_Transforms.Get()[humanoid.Node(kBoneHips)].q, QuatIdentity());
}

TEST(HumanTables, CentreOfMassWeighsThePartCentres)
{
    TestHumanoid humanoid;
    Human& human = humanoid.GetHuman();
    const SkeletonPose& global = DefaultGlobal(humanoid);
    const auto at = [&](int bone) { return global.m_Transforms.Get()[humanoid.Node(bone)].t; };

    // The hips' centre is the mean of the joints around them; the hip joint itself is not in it.
    EXPECT_TRUE(Float4Near(HumanPartMassCenter(human, global, kBoneHips),
                           (at(kBoneLeftUpperLeg) + at(kBoneRightUpperLeg) + at(kBoneSpine)) * (1.0f / 3.0f), 1e-6f));
    EXPECT_TRUE(Float4Near(HumanPartMassCenter(human, global, kBoneLeftLowerArm),
                           (at(kBoneLeftLowerArm) + at(kBoneLeftHand)) * 0.5f, 1e-6f));
    // The default pose is symmetric: left and right part centres mirror each other.
    EXPECT_TRUE(Float4Near(HumanPartMassCenter(human, global, kBoneRightLowerArm),
                           Mirror(HumanPartMassCenter(human, global, kBoneLeftLowerArm)), 1e-6f));
    EXPECT_TRUE(Float4Near(HumanPartMassCenter(human, global, kBoneChest),
                           (at(kBoneChest) + at(kBoneNeck) + at(kBoneLeftShoulder) + at(kBoneRightShoulder)) * 0.25f,
                           1e-6f));
    // Without a neck the chest uses its own joint and the two upper arms, although the shoulders
    // are still present.
    human.m_BoneNode[kBoneNeck] = -1;
    EXPECT_TRUE(Float4Near(HumanPartMassCenter(human, global, kBoneChest),
                           (at(kBoneChest) + at(kBoneLeftUpperArm) + at(kBoneRightUpperArm)) * (1.0f / 3.0f), 1e-6f));
    // With neck and chest both gone, the spine's centre reaches up to the arms. The weights add up
    // to 0.1 + 2 * 0.45 = 1.
    human.m_BoneNode[kBoneChest] = -1;
    EXPECT_TRUE(Float4Near(HumanPartMassCenter(human, global, kBoneSpine),
                           at(kBoneSpine) * 0.1f + (at(kBoneLeftUpperArm) + at(kBoneRightUpperArm)) * 0.45f, 1e-6f));

    // Two parts of mass 1 and 3; absent bones do not count.
    std::fill_n(human.m_BoneMass, kHumanBoneCount, 0.0f);
    human.m_BoneMass[kBoneHead] = 1.0f;
    human.m_BoneMass[kBoneLeftFoot] = 3.0f;
    // The chest is still missing from the step above, so its mass of 100 must not enter: the
    // result is (1 * head + 3 * foot) / 4.
    human.m_BoneMass[kBoneChest] = 100.0f;
    EXPECT_TRUE(
        Float4Near(HumanCenterOfMass(human, global), (at(kBoneHead) + at(kBoneLeftFoot) * 3.0f) * 0.25f, 1e-6f));
    // Without any mass the centre is the hips.
    std::fill_n(human.m_BoneMass, kHumanBoneCount, 0.0f);
    // A total mass of 0 cannot be divided by, hence the fixed fallback.
    EXPECT_EQ(HumanCenterOfMass(human, global), at(kBoneHips));
}

TEST(HumanTables, BodyRotationFollowsHipsAndShouldersRelativeToTheReference)
{
    TestHumanoid humanoid;
    Human& human = humanoid.GetHuman();
    SkeletonPose& global = DefaultGlobal(humanoid);
    // Side along +x and up along +y: the conjugate of the reference.
    const float4 reference = Normalized({0.1f, -0.3f, 0.2f, 0.9f});
    human.m_ReferenceX.q = reference;
    EXPECT_TRUE(Float4Near(HumanBodyRotation(human, global), QuatConj(reference), 1e-6f));

    // The whole body turned: the body rotation turns with it.
    human.m_ReferenceX.q = QuatIdentity();
    const float4 turn = Normalized({0.2f, 0.5f, -0.1f, 0.8f});
    // Turning the joint positions is enough: the node rotations stay as they were, and the body
    // rotation still follows.
    for (uint32_t i = 0; i < global.m_Count; ++i)
        global.m_Transforms.Get()[i].t = QuatRotate(turn, global.m_Transforms.Get()[i].t);
    EXPECT_TRUE(Float4Near(HumanBodyRotation(human, global), turn, 1e-5f));
}

TEST(HumanTables, GoalHelpers)
{
    TestHumanoid humanoid;
    Human& human = humanoid.GetHuman();
    const SkeletonPose& global = DefaultGlobal(humanoid);
    const auto at = [&](int bone) { return global.m_Transforms.Get()[humanoid.Node(bone)].t; };

    // For a hand the hint is the elbow, the joint where the lower arm starts.
    EXPECT_EQ(GoalHintPosition(human, global, kLeftHandGoal), at(kBoneLeftLowerArm));
    // The foot's axes y of the identity foot rotation is the post rotation's y.
    human.m_HumanScale = 2.0f;
    // With a human scale of 2 the expected hint lies 0.5 from the knee, against this axis.
    const float4 footY = QuatRotate(humanoid.Axes(kBoneRightFoot).m_PostRotation, {0.0f, 1.0f, 0.0f, 0.0f});
    EXPECT_TRUE(
        Float4Near(GoalHintPosition(human, global, kRightFootGoal), at(kBoneRightLowerLeg) - footY * 0.5f, 1e-6f));

    // Given by its bits because the checks below compare exactly. It is about 0.7071, so that (h,
    // 0, h, 0) has unit length: h * h + h * h = 1.
    const float h = std::bit_cast<float>(0x3F3504F7u);
    EXPECT_EQ(GoalRotationOffset(kLeftFootGoal), (float4{0.5f, -0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(GoalRotationOffset(kRightFootGoal), (float4{0.5f, -0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(GoalRotationOffset(kLeftHandGoal), (float4{h, 0.0f, h, 0.0f}));
    EXPECT_EQ(GoalRotationOffset(kRightHandGoal), (float4{0.0f, h, 0.0f, h}));

    const int32_t hand = humanoid.Node(kBoneLeftHand);
    const float4 rotation = Normalized({0.3f, 0.1f, -0.4f, 0.8f});
    // The post rotation is multiplied on the right, and the inverse must take it off again to
    // return the plain rotation.
    const float4 axes = AxesPostRotate(human, hand, rotation);
    EXPECT_TRUE(Float4Near(axes, QuatMul(rotation, humanoid.Axes(kBoneLeftHand).m_PostRotation), 1e-6f));
    EXPECT_TRUE(Float4Near(AxesPostRotateInverse(human, hand, axes), rotation, 1e-6f));
    // The root node has no joint axes: its post rotation counts as the identity.
    EXPECT_TRUE(Float4Near(AxesPostRotate(human, 0, rotation), rotation, 1e-6f));
}
} // namespace motrix
