/*
 * Checks the conversion between muscle values and joint rotations, and the retargeting of a human
 * pose onto a skeleton. A muscle is scaled to an angle by the range of its side, the angles become
 * a rotation in the joint's axes frame, and the pre and post rotations carry that into the bone's
 * local rotation; the tests go through these steps in both directions. The retargeting tests run
 * RetargetHumanPose on a TestHumanoid and compare the output pose and the local bones with values
 * worked out from the input. Edits to the humanoid's axes or scale must come before the call that
 * is to use them.
 */
#include "Runtime/Motrix/Human/Human.h"
#include "Runtime/Motrix/Human/HumanTables.h"
#include "Runtime/Motrix/Human/Tests/TestHumanoid.h"
#include "Runtime/Motrix/Tests/Float4Testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace motrix
{

namespace
{
constexpr float kTwoPi = 6.2831853f;

// Joint axes of their own on the humanoid's left upper arm: pre and post
// rotations apart, asymmetric ranges.
JointAxes& CustomAxes(TestHumanoid& humanoid, int32_t type, const float4& sign)
{
    // A reference into the humanoid, so the change holds for each later conversion of this joint.
    // The limits differ for each axis and side, so a mixed-up limit gives a wrong angle.
    JointAxes& axes = humanoid.Axes(kBoneLeftUpperArm);
    axes.m_PreRotation = Normalized({0.2f, -0.1f, 0.4f, 0.9f});
    axes.m_PostRotation = Normalized({-0.3f, 0.2f, 0.1f, 0.8f});
    axes.m_Sign = sign;
    axes.m_RangeMin = {-0.9f, -0.6f, -1.3f, 0.0f};
    axes.m_RangeMax = {0.7f, 1.1f, 0.8f, 0.0f};
    axes.m_Type = type;
    return axes;
}

// Rotations equal up to sign.
testing::AssertionResult SameRotation(const float4& a, const float4& b, float tolerance)
{
    // q and -q are the same rotation, so a is negated when the dot product shows the two on
    // opposite sides.
    return Float4Near(Dot(a, b) < 0.0f ? -a : a, b, tolerance);
}

HumanPose SamplePose()
{
    HumanPose pose;
    InitHumanPose(pose);
    // Values stay within -0.3 and 0.3, and muscle 0 is exactly 0.
    for (int i = 0; i < kHumanMuscleCount; ++i)
        pose.m_DoFArray[i] = 0.3f * std::sin(1.7f * static_cast<float>(i));
    // Both hands get the same values, 0 to 0.4 in steps of 0.1, so swapped hands would not be
    // noticed with this pose.
    for (int i = 0; i < kHandMuscleCount; ++i)
        pose.m_LeftHandPose.m_DoFArray[i] = pose.m_RightHandPose.m_DoFArray[i] = 0.1f * static_cast<float>(i % 5);
    pose.m_RootX = {{0.1f, 0.9f, -0.2f, 0.0f}, Normalized({0.0f, 0.3f, 0.05f, 1.0f}), {1.0f, 1.0f, 1.0f, 1.0f}};
    // Goals lie apart: goal 0 at (-0.3, 0.1, 0.05) and goal 3 at (0.3, 1.3, 0.05), with rotations
    // of unit length and scale 1.
    for (int goal = 0; goal < kHumanGoalCount; ++goal)
    {
        const float g = static_cast<float>(goal);
        pose.m_GoalArray[goal].m_X = {{0.2f * g - 0.3f, 0.1f + 0.4f * g, 0.05f, 0.0f},
                                      Normalized({0.1f * g, -0.2f, 0.3f, 1.0f}),
                                      {1.0f, 1.0f, 1.0f, 1.0f}};
    }
    return pose;
}
} // namespace

TEST(MuscleSpace, AnglesFollowTheRangeOfTheirSide)
{
    struct Case
    {
        float muscle;
        float min;
        float max;
        float angle;
    };
    // A positive muscle is scaled by the maximum and a negative one by the size of the minimum:
    // -0.5 with -0.6 gives -0.3. A limit of 0 locks that side at 0. A limit on the wrong side of
    // 0, such as a minimum of 0.2, is not used, and the muscle passes through as the angle.
    const Case cases[] = {
        {1.0f, -0.5f, 0.8f, 0.8f},  {-0.5f, -0.6f, 0.8f, -0.3f}, {-0.5f, 0.0f, 0.8f, 0.0f},  {0.5f, -0.6f, 0.0f, 0.0f},
        {-0.5f, 0.2f, 0.8f, -0.5f}, {0.5f, -0.6f, -0.2f, 0.5f},  {0.25f, -0.6f, 2.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        JointAxes axes = {};
        axes.m_RangeMin = {c.min, c.min, c.min, 0.0f};
        axes.m_RangeMax = {c.max, c.max, c.max, 0.0f};
        // The 7 in w must be dropped: the result's w is 0.
        const float4 angle = AngleFromMuscle(axes, {c.muscle, 0.0f, c.muscle, 7.0f});
        EXPECT_FLOAT_EQ(angle.x, c.angle) << c.muscle << " " << c.min << " " << c.max;
        EXPECT_FLOAT_EQ(angle.z, c.angle);
        EXPECT_EQ(angle.w, 0.0f);
        // The way back, where the side has a range.
        if (c.angle != 0.0f && (c.muscle < 0.0f ? c.min < 0.0f : c.max > 0.0f))
        {
            // Divides by the limit that was multiplied in: -0.3 over 0.6 gives -0.5 again. A
            // locked side has lost the muscle's value and cannot give it back.
            EXPECT_NEAR(MuscleFromAngle(axes, angle).x, c.muscle, 1e-6f);
        }
    }
}

TEST(MuscleSpace, MusclesTurnTheJointWithinItsAxesFrame)
{
    TestHumanoid humanoid;
    const Skeleton& skeleton = humanoid.GetSkeleton();
    SkeletonPose& pose = humanoid.CreatePose();
    const int32_t node = humanoid.Node(kBoneLeftUpperArm);
    const JointAxes& axes = CustomAxes(humanoid, 0, {1.0f, 1.0f, 1.0f, 1.0f});
    // With muscles of 0 the axes-frame rotation is the identity, so what remains is the pre
    // rotation times the inverse post rotation.
    const float4 zero = Normalized(QuatMul(axes.m_PreRotation, QuatConj(axes.m_PostRotation)));
    // Writes to the node in the shared pose, so each call replaces the rotation of the one before.
    const auto rotationFor = [&](const float4& muscles) {
        MusclesToBoneRotation(skeleton, pose, muscles, node);
        return pose.m_Transforms.Get()[node].q;
    };
    EXPECT_TRUE(Float4Near(rotationFor({0.0f, 0.0f, 0.0f, 0.0f}), zero, 1e-6f));

    // Muscle 1 on z reaches m_RangeMax 0.8 rad; -0.5 on y with m_RangeMin
    // -0.6 gives -0.3 rad; the fast tangent is good to a few 1e-4.
    const float4 turned = RotationToAxesFrame(axes, rotationFor({0.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_TRUE(SameRotation(turned, AxisAngle({0.0f, 0.0f, 1.0f, 0.0f}, 0.8f), 3e-4f));
    const float4 down = RotationToAxesFrame(axes, rotationFor({0.0f, -0.5f, 0.0f, 0.0f}));
    EXPECT_TRUE(SameRotation(down, AxisAngle({0.0f, 1.0f, 0.0f, 0.0f}, -0.3f), 3e-4f));
    // The translation and scale of the node stay.
    EXPECT_EQ(pose.m_Transforms.Get()[node].t, (float4{0.0f, 0.0f, 0.0f, 0.0f}));
}

TEST(MuscleSpace, RotationsGiveBackTheirMusclesForTypesZeroToTwo)
{
    // Both signs, both ends of the range and the all-zero set; w is 0, as the way back returns it.
    const float4 muscleSets[] = {
        {0.3f, -0.7f, 0.9f, 0.0f},
        {-1.0f, 1.0f, -0.2f, 0.0f},
        {0.05f, 0.5f, -0.95f, 0.0f},
        {0.0f, 0.0f, 0.0f, 0.0f},
    };
    // The second sign vector reverses x and z. The way back has to undo the reversal, or those
    // muscles would return negated.
    const float4 signs[] = {{1.0f, 1.0f, 1.0f, 1.0f}, {-1.0f, 1.0f, -1.0f, 1.0f}};
    // Type 3 is left out because it has no conversion from angles to a rotation.
    for (int32_t type = 0; type <= 2; ++type)
    {
        for (const float4& sign : signs)
        {
            TestHumanoid humanoid;
            CustomAxes(humanoid, type, sign);
            SkeletonPose& pose = humanoid.CreatePose();
            const int32_t node = humanoid.Node(kBoneLeftUpperArm);
            for (const float4& muscles : muscleSets)
            {
                MusclesToBoneRotation(humanoid.GetSkeleton(), pose, muscles, node);
                // The tolerance is wide because the rotation is built with an approximate tangent.
                EXPECT_TRUE(Float4Near(BoneRotationToMuscles(humanoid.GetSkeleton(), pose, node), muscles, 1e-3f))
                    << "type " << type << " sign " << sign.x;
            }
        }
    }
}

TEST(MuscleSpace, AnglesBeyondHalfATurnWrap)
{
    TestHumanoid humanoid;
    const JointAxes& axes = CustomAxes(humanoid, 0, {1.0f, 1.0f, 1.0f, 1.0f});
    for (float angle : {4.0f, -4.0f, 9.0f})
    {
        // Takes off whole turns: 4 becomes -2.2832, -4 becomes 2.2832 and 9 becomes 2.7168, all
        // within half a turn either way.
        const float wrapped = angle - kTwoPi * std::round(angle / kTwoPi);
        const float4 rotation = AxesRotationFromAngles(axes, {angle, 0.0f, angle, 0.0f});
        EXPECT_TRUE(Float4Near(rotation, AxesRotationFromAngles(axes, {wrapped, 0.0f, wrapped, 0.0f}), 1e-5f)) << angle;
        // For type 0 the components are tangents of half angles beside w = 1, normalised
        // afterwards. For the angle 4 that is tan(-1.1416), about -2.185. Without wrapping first,
        // the half angle could leave the stretch between -pi/2 and pi/2 where the tangent runs
        // without a break.
        const float tangent = std::tan(0.5f * wrapped);
        EXPECT_TRUE(Float4Near(rotation, Normalized({tangent, 0.0f, tangent, 1.0f}), 1e-3f)) << angle;
    }
}

TEST(MuscleSpace, NodesWithoutAxesAndEulerAxes)
{
    TestHumanoid humanoid;
    const Skeleton& skeleton = humanoid.GetSkeleton();
    SkeletonPose& pose = humanoid.CreatePose();
    // Node 0, the root, has no joint axes.
    MusclesToBoneRotation(skeleton, pose, {0.3f, -0.2f, 0.5f, 0.0f}, 0);
    // Without axes there is no range or frame: the muscles become x, y and z beside w = 1, and the
    // result is normalised.
    EXPECT_TRUE(Float4Near(pose.m_Transforms.Get()[0].q, Normalized({0.3f, -0.2f, 0.5f, 1.0f}), 1e-6f));
    // The way back has no axes to measure against and gives zeros, so such a node does not return
    // its muscles.
    EXPECT_EQ(BoneRotationToMuscles(skeleton, pose, 0), (float4{0.0f, 0.0f, 0.0f, 0.0f}));

    // Type 3 has no angles-to-rotation conversion: the zero quaternion, which
    // the normalisation turns into the identity rather than non-numbers.
    const JointAxes& axes = CustomAxes(humanoid, 3, {1.0f, 1.0f, 1.0f, 1.0f});
    EXPECT_EQ(AxesRotationFromAngles(axes, {0.1f, 0.2f, 0.3f, 0.0f}), (float4{0.0f, 0.0f, 0.0f, 0.0f}));
    const int32_t node = humanoid.Node(kBoneLeftUpperArm);
    MusclesToBoneRotation(skeleton, pose, {0.1f, 0.2f, 0.3f, 0.0f}, node);
    EXPECT_EQ(pose.m_Transforms.Get()[node].q, QuatIdentity());
    // The other way it reads Euler angles.
    const float4 euler = AnglesFromAxesRotation(axes, AxisAngle({0.0f, 1.0f, 0.0f, 0.0f}, 0.4f));
    EXPECT_TRUE(Float4Near(euler, {0.0f, 0.4f, 0.0f, 0.0f}, 1e-6f));
}

TEST(MuscleSpace, AlignBoneAxisPointsTheBoneLikeTheReferenceAndKeepsTheTwist)
{
    TestHumanoid humanoid;
    const Skeleton& skeleton = humanoid.GetSkeleton();
    const JointAxes& axes = CustomAxes(humanoid, 0, {1.0f, 1.0f, 1.0f, 1.0f});
    const int32_t node = humanoid.Node(kBoneLeftUpperArm);
    // The bone points along x of its axes frame, so x goes through the post rotation and then
    // through q.
    const auto boneAxis = [&](const float4& q) {
        return QuatRotate(QuatMul(q, axes.m_PostRotation), {1.0f, 0.0f, 0.0f, 0.0f});
    };
    const float4 reference = Normalized({0.3f, -0.4f, 0.1f, 0.8f});
    // Twisted about the bone: already pointing like the reference, unchanged.
    const float4 twisted =
        QuatMul(reference, QuatMul(axes.m_PostRotation,
                                   QuatMul(AxisAngle({1.0f, 0.0f, 0.0f, 0.0f}, 0.7f), QuatConj(axes.m_PostRotation))));
    // The twist is applied between the post rotation and its inverse, that is about the bone's own
    // x. It leaves x in place, so the bone points as under the reference while the rotation
    // differs.
    float4 rotation = twisted;
    AlignBoneAxis(skeleton, reference, rotation, node);
    EXPECT_TRUE(Float4Near(rotation, twisted, 1e-6f));
    // Swung away about an axis across the bone: brought back onto the
    // reference's direction with the twist it had.
    const float4 across = Cross(boneAxis(reference), {0.0f, 1.0f, 0.0f, 0.0f});
    rotation = QuatMul(AxisAngle(across, 0.5f), twisted);
    AlignBoneAxis(skeleton, reference, rotation, node);
    EXPECT_TRUE(Float4Near(boneAxis(rotation), boneAxis(reference), 1e-5f));
    // Comparing with the twisted rotation and not with the reference shows that the twist of 0.7
    // survived.
    EXPECT_TRUE(SameRotation(rotation, twisted, 1e-5f));
    // Nothing for a node without joint axes.
    rotation = twisted;
    AlignBoneAxis(skeleton, reference, rotation, 0);
    EXPECT_EQ(rotation, twisted);
}

TEST(Retarget, ScalesAndPlacesRootAndGoalsAndMovesTheFeetBackByTheirLength)
{
    TestHumanoid humanoid;
    Human& human = humanoid.GetHuman();
    SkeletonPose& local = humanoid.CreatePose();
    SkeletonPose& global = humanoid.CreatePose();
    HumanPose pose = SamplePose();
    // With identity goal rotations a foot's shift by its length falls on x alone, which keeps the
    // expected value simple.
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X.q = QuatIdentity();
    HumanPose output = SamplePose();
    // Values of their own in the output, to show below that the retargeting leaves them as they
    // are.
    output.m_LookAtWeight = {0.5f, 0.25f, 0.125f, 1.0f};
    output.m_GoalArray[2].m_WeightT = 0.75f;

    human.m_HumanScale = 2.0f;
    RetargetHumanPose(human, pose, nullptr, XformIdentity(), output, local, global);
    EXPECT_EQ(output.m_RootX.t, pose.m_RootX.t * 2.0f);
    EXPECT_TRUE(Float4Near(output.m_RootX.q, pose.m_RootX.q, 1e-7f));
    for (int goal = 0; goal < kHumanGoalCount; ++goal)
    {
        // Positions are scaled first: goal 1 at (-0.1, 0.5, 0.05) goes to (-0.2, 1, 0.1). The
        // foot's length is then taken off x as it stands, not times the human's scale.
        float4 expected = pose.m_GoalArray[goal].m_X.t * 2.0f;
        if (IsFootGoal(goal))
            expected.x -= humanoid.Axes(kGoalChains[goal].m_End).m_Length;
        EXPECT_TRUE(Float4Near(output.m_GoalArray[goal].m_X.t, expected, 1e-6f)) << goal;
    }
    EXPECT_EQ(std::memcmp(output.m_DoFArray, pose.m_DoFArray, sizeof(pose.m_DoFArray)), 0);
    // Look-at values and goal weights are not the retargeting's.
    EXPECT_EQ(output.m_LookAtWeight, (float4{0.5f, 0.25f, 0.125f, 1.0f}));
    EXPECT_EQ(output.m_GoalArray[2].m_WeightT, 0.75f);

    // The avatar transform places root and goals after the scaling.
    const xform avatarX = {{1.0f, 0.0f, -2.0f, 0.0f}, Normalized({0.0f, 0.6f, 0.0f, 0.8f}), {1.0f, 1.0f, 1.0f, 1.0f}};
    RetargetHumanPose(human, pose, nullptr, avatarX, output, local, global);
    // The order matters: scaling after placing would double the avatar's own translation (1, 0,
    // -2) too.
    xform scaledRoot = pose.m_RootX;
    scaledRoot.t = scaledRoot.t * 2.0f;
    EXPECT_TRUE(Float4Near(output.m_RootX.t, (avatarX * scaledRoot).t, 1e-6f));
    // A hand goal is used since it has no shift by a bone length.
    xform scaledHand = pose.m_GoalArray[kRightHandGoal].m_X;
    scaledHand.t = scaledHand.t * 2.0f;
    EXPECT_TRUE(Float4Near(output.m_GoalArray[kRightHandGoal].m_X.t, (avatarX * scaledHand).t, 1e-6f));
    // Node 0 of the skeleton carries the root transform exactly as it is in the output.
    EXPECT_EQ(local.m_Transforms.Get()[0], output.m_RootX);
}

TEST(Retarget, ASecondPoseGivesMusclesAndGoalsAndTheFirstTheRoot)
{
    TestHumanoid humanoid;
    Human& human = humanoid.GetHuman();
    SkeletonPose& local = humanoid.CreatePose();
    SkeletonPose& global = humanoid.CreatePose();
    const HumanPose first = SamplePose();
    HumanPose second = SamplePose();
    // Different from the first pose's muscles, even where those are 0: such a value becomes 0.1.
    for (float& muscle : second.m_DoFArray)
        muscle = -0.5f * muscle + 0.1f;
    // A root far away from the first pose's, so taking the root from the wrong pose would be plain
    // to see.
    second.m_RootX.t = {5.0f, 5.0f, 5.0f, 0.0f};
    second.m_GoalArray[kLeftHandGoal].m_X.t = {0.7f, 1.2f, 0.3f, 0.0f};
    HumanPose output;
    InitHumanPose(output);
    RetargetHumanPose(human, first, &second, XformIdentity(), output, local, global);
    EXPECT_EQ(output.m_RootX.t, first.m_RootX.t);
    EXPECT_TRUE(Float4Near(output.m_RootX.q, first.m_RootX.q, 1e-7f));
    EXPECT_EQ(output.m_GoalArray[kLeftHandGoal].m_X.t, second.m_GoalArray[kLeftHandGoal].m_X.t);
    EXPECT_EQ(std::memcmp(output.m_DoFArray, second.m_DoFArray, sizeof(second.m_DoFArray)), 0);

    // The bones take the second pose's muscles.
    SkeletonPose& expected = humanoid.CreatePose();
    const int32_t knee = humanoid.Node(kBoneRightLowerLeg);
    // The right lower leg has two muscles: 29 feeds z and 30 feeds x, with nothing on y.
    MusclesToBoneRotation(humanoid.GetSkeleton(), expected, {second.m_DoFArray[30], 0.0f, second.m_DoFArray[29], 0.0f},
                          knee);
    EXPECT_EQ(local.m_Transforms.Get()[knee].q, expected.m_Transforms.Get()[knee].q);
}

TEST(Retarget, PutsTheBodysCentreOfMassAndOrientationAtTheRoot)
{
    TestHumanoid humanoid;
    Human& human = humanoid.GetHuman();
    // A reference rotation other than the identity, so that leaving it out of the body rotation
    // would fail.
    human.m_ReferenceX.q = Normalized({0.05f, -0.1f, 0.0f, 1.0f});
    SkeletonPose& local = humanoid.CreatePose();
    SkeletonPose& global = humanoid.CreatePose();
    const HumanPose pose = SamplePose();
    HumanPose output;
    InitHumanPose(output);
    RetargetHumanPose(human, pose, nullptr, XformIdentity(), output, local, global);

    // The global pose is built anew from the local bones, so the checks measure the bones that the
    // retargeting wrote.
    SkeletonPoseToGlobal(humanoid.GetSkeleton(), local, global);
    // The root transform stands for the whole body: its translation is the centre of mass, not the
    // position of the hips.
    EXPECT_TRUE(Float4Near(HumanCenterOfMass(human, global), pose.m_RootX.t, 1e-5f));
    EXPECT_TRUE(SameRotation(HumanBodyRotation(human, global), pose.m_RootX.q, 1e-5f));
}

TEST(Retarget, TranslationOffsetsMoveTheirBonesAlongTheReferenceBonesAxes)
{
    TestHumanoid humanoid;
    Human& human = humanoid.GetHuman();
    human.m_HumanScale = 2.0f;
    SkeletonPose& local = humanoid.CreatePose();
    SkeletonPose& global = humanoid.CreatePose();
    SkeletonPose& without = humanoid.CreatePose();
    HumanPose pose = SamplePose();
    // Offset 0 belongs to the spine and offset 5 to the left shoulder; the others stay as
    // InitHumanPose set them.
    pose.m_TDoFArray[0] = {0.1f, 0.05f, -0.02f, 0.0f};
    pose.m_TDoFArray[5] = {-0.03f, 0.0f, 0.04f, 0.0f};
    HumanPose output;
    InitHumanPose(output);

    // The same pose is retargeted with the offsets switched off and then on, so the difference
    // between the two local poses is due to the offsets alone.
    human.m_HasTranslationDoF = false;
    RetargetHumanPose(human, pose, nullptr, XformIdentity(), output, without, global);
    human.m_HasTranslationDoF = true;
    RetargetHumanPose(human, pose, nullptr, XformIdentity(), output, local, global);

    // The spine's offset is measured in the hips' axes, the left shoulder's
    // in the chest's; both times the human's scale.
    const auto moved = [&](int bone) {
        const int32_t node = humanoid.Node(bone);
        return local.m_Transforms.Get()[node].t - without.m_Transforms.Get()[node].t;
    };
    // The spine's offset (0.1, 0.05, -0.02) times the scale 2 is (0.2, 0.1, -0.04), then turned by
    // the hips' post rotation.
    EXPECT_TRUE(Float4Near(moved(kBoneSpine),
                           QuatRotate(humanoid.Axes(kBoneHips).m_PostRotation, pose.m_TDoFArray[0] * 2.0f), 1e-5f));
    EXPECT_TRUE(Float4Near(moved(kBoneLeftShoulder),
                           QuatRotate(humanoid.Axes(kBoneChest).m_PostRotation, pose.m_TDoFArray[5] * 2.0f), 1e-5f));
    // Offsets of 0 leave their bones where they were.
    for (uint32_t node = 0; node < local.m_Count; ++node)
    {
        const xform& with = local.m_Transforms.Get()[node];
        // Offsets move bones without turning them, so rotations are checked for each node, the two
        // moved ones included.
        EXPECT_TRUE(Float4Near(with.q, without.m_Transforms.Get()[node].q, 1e-6f)) << node;
        if (node != static_cast<uint32_t>(humanoid.Node(kBoneSpine)) &&
            node != static_cast<uint32_t>(humanoid.Node(kBoneLeftShoulder)))
        {
            // This takes in the hips: the offsets do not change where the body is placed.
            EXPECT_TRUE(Float4Near(with.t, without.m_Transforms.Get()[node].t, 1e-6f)) << node;
        }
    }
}
} // namespace motrix
