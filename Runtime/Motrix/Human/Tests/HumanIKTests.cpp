/*
 * Checks the humanoid IK solver, both as a whole through Solve and in single steps such as limb
 * stretch, two-bone solve, hint swing and twist fixing. The fixture retargets a bent pose into
 * m_Local and m_Global and keeps a copy in m_Start. A test then sets goals or look weights in
 * m_Pose, runs the solver and compares m_Local, or global transforms recomputed from it, with the
 * start or a target. Solving changes m_Local, so tests that solve repeatedly first put it back
 * from m_Start, and recompute m_Global where the step must see the matching global pose.
 */
#include "Runtime/Motrix/Human/HumanIK.h"
#include "Runtime/Motrix/Human/HumanTables.h"
#include "Runtime/Motrix/Human/Tests/TestHumanoid.h"
#include "Runtime/Motrix/Tests/Float4Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace motrix
{

namespace
{
// The angle in radians between two directions.
float AngleBetween(const float4& a, const float4& b)
{
    // Rounding can push the cosine slightly past 1 for parallel vectors, where acos would return
    // NaN. Neither vector may have zero length.
    return std::acos(std::clamp(Dot3(a, b) / (Length3(a) * Length3(b)), -1.0f, 1.0f));
}

// The angle in radians of the rotation between two quaternions.
float RotationAngle(const float4& a, const float4& b)
{
    // A quaternion and its negative are the same rotation, hence the absolute value. A dot product
    // of 0 gives pi, a half turn; the min keeps rounding from taking acos out of its domain.
    return 2.0f * std::acos(std::min(std::fabs(Dot(a, b)), 1.0f));
}

// The test humanoid retargeted from a pose with bent knees and elbows and
// the body root above the origin, with local and global poses to solve on.
class HumanIKTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitHumanPose(m_Pose);
        m_Pose.m_RootX.t = {0.0f, 1.0f, 0.0f, 0.0f};
        // By the muscle table, 21 and 29 are the lower leg stretches and 39 and 48 the forearm
        // stretches; 36 and 45 below are the arms' down-up muscles. Bent limbs have room to
        // lengthen, which the goal tests depend on.
        for (int muscle : {21, 29, 39, 48})
            m_Pose.m_DoFArray[muscle] = 0.3f;
        m_Pose.m_DoFArray[36] = -0.2f;
        m_Pose.m_DoFArray[45] = -0.2f;
        Retarget();
    }

    // Uses the bone map as it is at the call, so a test that removes a bone calls this afterwards
    // to get a matching start pose. The global pose is rebuilt from the local one, so both agree
    // when a solve begins.
    void Retarget()
    {
        HumanPose retargeted;
        InitHumanPose(retargeted);
        RetargetHumanPose(Human(), m_Pose, nullptr, XformIdentity(), retargeted, m_Local, m_Global);
        SkeletonPoseToGlobal(Skeleton(), m_Local, m_Global);
        CopySkeletonPose(m_Local, m_Start);
    }

    // The return types are qualified because inside this class the plain names Human and Skeleton
    // mean these two methods.
    motrix::Human& Human() { return m_Humanoid.GetHuman(); }
    const motrix::Skeleton& Skeleton() { return m_Humanoid.GetSkeleton(); }
    int32_t Node(int bone) const { return m_Humanoid.Node(bone); }
    xform& LocalAt(int bone) { return m_Local.m_Transforms.Get()[Node(bone)]; }
    xform& StartAt(int bone) { return m_Start.m_Transforms.Get()[Node(bone)]; }

    void Solve() { SolveHumanIK(Human(), m_Pose, m_Local, m_Global, m_Scratch); }

    // The global pose of the current local one, freshly computed.
    const SkeletonPose& Resolved()
    {
        // Writes to m_Check and leaves m_Global alone, so results are judged by the local pose and
        // not by what the solver left in m_Global. The next call overwrites the returned pose, so
        // a value needed for longer must be copied.
        SkeletonPoseToGlobal(Skeleton(), m_Local, m_Check);
        return m_Check;
    }

    const xform& ResolvedAt(int bone) { return Resolved().m_Transforms.Get()[Node(bone)]; }

    // The nodes whose local rotation differs from the start.
    std::set<int32_t> TurnedNodes()
    {
        std::set<int32_t> turned;
        for (uint32_t node = 0; node < m_Local.m_Count; ++node)
        {
            // No tolerance is applied here: a node the solver should leave alone must keep its
            // rotation, not get back a nearly equal one.
            if (!(m_Local.m_Transforms.Get()[node].q == m_Start.m_Transforms.Get()[node].q))
                turned.insert(static_cast<int32_t>(node));
        }
        return turned;
    }

    // Where the head looks from and along.
    void HeadLook(float4& source, float4& direction)
    {
        const xform& head = ResolvedAt(kBoneHead);
        const xform* defaults = Human().m_HumanSkeletonPose.Get()->m_Transforms.Get();
        // The eye positions come from the default pose and are carried along by the head's
        // transform, so turning the eyes does not move the point the head looks from.
        const float4 between = (defaults[Node(kBoneLeftEye)].t + defaults[Node(kBoneRightEye)].t) * 0.5f;
        source = head.t + QuatRotate(head.q, head.s * between);
        // The look direction is the negative y axis of the head's joint axes frame, not an axis of
        // the head node itself.
        direction = QuatRotate(AxesPostRotate(Human(), Node(kBoneHead), head.q), {0.0f, -1.0f, 0.0f, 0.0f});
    }

    TestHumanoid m_Humanoid;
    // Members are initialised in the order of declaration, so m_Humanoid must stay above the poses
    // it creates.
    SkeletonPose& m_Local = m_Humanoid.CreatePose();
    SkeletonPose& m_Global = m_Humanoid.CreatePose();
    SkeletonPose& m_Scratch = m_Humanoid.CreatePose();
    SkeletonPose& m_Start = m_Humanoid.CreatePose();
    SkeletonPose& m_Check = m_Humanoid.CreatePose();
    HumanPose m_Pose;
};

const float4 kLookTarget = {0.8f, 2.0f, 1.5f, 0.0f};
} // namespace

// The cases expect y to drive spine and chest, z neck and head, and w the eyes. Where chest or
// neck is missing, only the other bone of the pair turns. The clamp weight x alone and a negative
// weight turn nothing.
TEST_F(HumanIKTest, EachLookWeightTurnsOnlyItsBones)
{
    struct Case
    {
        float4 weights;
        int missing;
        std::vector<int> turned;
    };
    const Case cases[] = {
        {{0.0f, 1.0f, 0.0f, 0.0f}, -1, {kBoneSpine, kBoneChest}},
        {{0.0f, 1.0f, 0.0f, 0.0f}, kBoneChest, {kBoneSpine}},
        {{0.0f, 0.0f, 1.0f, 0.0f}, -1, {kBoneNeck, kBoneHead}},
        {{0.0f, 0.0f, 1.0f, 0.0f}, kBoneNeck, {kBoneHead}},
        {{0.0f, 0.0f, 0.0f, 1.0f}, -1, {kBoneLeftEye, kBoneRightEye}},
        {{1.0f, 0.0f, 0.0f, 0.0f}, -1, {}},
        {{0.0f, -1.0f, 0.0f, 0.0f}, -1, {}},
    };
    // The cases edit the human's own bone map, so the full map is saved here and put back before
    // each case; otherwise a bone removed once would stay missing.
    int32_t boneNodes[kHumanBoneCount];
    std::copy_n(Human().m_BoneNode, kHumanBoneCount, boneNodes);
    for (const Case& c : cases)
    {
        std::copy_n(boneNodes, kHumanBoneCount, Human().m_BoneNode);
        if (c.missing >= 0)
            Human().m_BoneNode[c.missing] = -1;
        // Rebuilds m_Local and m_Start for the changed human, which also wipes out the turns of
        // the previous case.
        Retarget();
        m_Pose.m_LookAtPosition = kLookTarget;
        m_Pose.m_LookAtWeight = c.weights;
        Solve();
        std::set<int32_t> expected;
        for (int bone : c.turned)
            expected.insert(m_Humanoid.Node(bone));
        EXPECT_EQ(TurnedNodes(), expected) << c.weights.x << " " << c.weights.y << " " << c.weights.z << " "
                                           << c.weights.w << " missing " << c.missing;
    }
}

TEST_F(HumanIKTest, TheHeadTurnsToTheTargetWithinTheClampCone)
{
    float4 source, direction;
    HeadLook(source, direction);
    const float before = AngleBetween(direction, kLookTarget - source);
    m_Pose.m_LookAtPosition = kLookTarget;
    m_Pose.m_LookAtWeight = {0.0f, 0.0f, 1.0f, 0.0f};
    Solve();
    HeadLook(source, direction);
    // Makes sure that the head started well off the target, so the small angle checked next is the
    // solver's work.
    EXPECT_GT(before, 0.5f);
    EXPECT_LT(AngleBetween(direction, kLookTarget - source), 0.02f);

    // A target far behind the head's look: a cone of almost 180 degrees keeps
    // it; the clamp weight 1 pulls it most of the way onto the look direction.
    CopySkeletonPose(m_Start, m_Local);
    HeadLook(source, direction);
    const float4 behind = source + float4{0.4f, 0.2f, -1.0f, 0.0f};
    const float behindBefore = AngleBetween(direction, behind - source);
    m_Pose.m_LookAtPosition = behind;
    // Starts each run from the same pose, so the clamp value is the only difference between
    // results. HeadLook refreshes source and direction through the captured references, as turning
    // the head also moves the point it looks from.
    const auto lookAfter = [&](float clamp) {
        CopySkeletonPose(m_Start, m_Local);
        SkeletonPoseToGlobal(Skeleton(), m_Local, m_Global);
        m_Pose.m_LookAtWeight = {clamp, 0.0f, 1.0f, 0.0f};
        Solve();
        HeadLook(source, direction);
        return AngleBetween(direction, behind - source);
    };
    EXPECT_GT(behindBefore, 2.5f);
    const float free = lookAfter(0.0f);
    EXPECT_LT(free, 0.05f);
    EXPECT_NEAR(lookAfter(0.01f), free, 1e-3f);
    // At least 80 percent of the starting angle must remain: from 2.5 radians, more than 2.0.
    EXPECT_GT(lookAfter(1.0f), 0.8f * behindBefore);
}

TEST_F(HumanIKTest, GoalsWithinReachAreReached)
{
    const float4 offsets[kHumanGoalCount] = {
        {0.05f, 0.15f, 0.1f, 0.0f},
        {-0.05f, 0.2f, -0.05f, 0.0f},
        {0.1f, -0.1f, 0.15f, 0.0f},
        {-0.15f, 0.1f, -0.1f, 0.0f},
    };
    float4 targets[kHumanGoalCount];
    for (int goal = 0; goal < kHumanGoalCount; ++goal)
    {
        // The targets are taken from the global pose before Solve runs, and lie a small offset
        // from where each hand or foot already is.
        targets[goal] = m_Global.m_Transforms.Get()[Node(kGoalChains[goal].m_End)].t + offsets[goal];
        m_Pose.m_GoalArray[goal].m_X.t = targets[goal];
        // The first goal gets a weight above 1 and must still land on its target like the others,
        // so an excess weight must not overshoot.
        m_Pose.m_GoalArray[goal].m_WeightT = goal == 0 ? 3.0f : 1.0f;
    }
    Solve();
    for (int goal = 0; goal < kHumanGoalCount; ++goal)
        EXPECT_TRUE(Float4Near(ResolvedAt(kGoalChains[goal].m_End).t, targets[goal], 2e-3f)) << goal;
}

TEST_F(HumanIKTest, LimbsStretchTowardGoalsBeyondTheirReach)
{
    const int32_t top = Node(kBoneLeftUpperLeg);
    const int32_t middle = Node(kBoneLeftLowerLeg);
    const int32_t end = Node(kBoneLeftFoot);
    const xform* g = m_Global.m_Transforms.Get();
    // The reach is the length of the fully straight limb, thigh plus shin. The distances in the
    // cases are multiples of it.
    const float reach = Length3(g[middle].t - g[top].t) + Length3(g[end].t - g[middle].t);
    struct Case
    {
        float distance;
        float stretch;
        float factor;
    };
    // Well inside the reach nothing stretches, and far outside the factor stops at 1 + stretch. In
    // between, the expected factors follow 1 + (d - 0.95)^2 / 0.2 for a stretch of 0.05: d = 0.96
    // gives 1 + 0.0001 / 0.2 = 1.0005, and d = 1.0 gives 1 + 0.0025 / 0.2 = 1.0125.
    const Case cases[] = {
        {1.2f, 0.05f, 1.05f}, {0.9f, 0.05f, 1.0f}, {1.0f, 0.05f, 1.0125f}, {1.2f, 0.0f, 1.0f}, {0.96f, 0.05f, 1.0005f},
    };
    for (const Case& c : cases)
    {
        // Without this reset, the factor of one case would multiply into the next.
        CopySkeletonPose(m_Start, m_Local);
        const float4 target = g[top].t + Normalize3({0.3f, -1.0f, 0.2f, 0.0f}) * (c.distance * reach);
        StretchLimb(Skeleton(), top, middle, end, target, c.stretch, m_Local, m_Global);
        // A bone's length is the local translation of the joint after it, so the thigh's stretch
        // shows at the middle node and the shin's at the end node. Both must grow by the same
        // factor.
        EXPECT_TRUE(
            Float4Near(m_Local.m_Transforms.Get()[middle].t, m_Start.m_Transforms.Get()[middle].t * c.factor, 1e-6f))
            << c.distance;
        EXPECT_TRUE(Float4Near(m_Local.m_Transforms.Get()[end].t, m_Start.m_Transforms.Get()[end].t * c.factor, 1e-6f))
            << c.distance;
    }
}

TEST_F(HumanIKTest, AGoalWeightBlendsTheMiddleByItselfAndTheTopByOneMinusItsFourthPower)
{
    // From the default pose (zero muscles), with the goal at the end's own
    // distance from the top, the middle keeps its rotation and only the top
    // turns.
    CopySkeletonPose(*Human().m_HumanSkeletonPose.Get(), m_Start);
    const int32_t top = Node(kBoneRightUpperArm);
    const int32_t middle = Node(kBoneRightLowerArm);
    const int32_t end = Node(kBoneRightHand);
    // Each solve starts from m_Start with a freshly computed global pose, so results at different
    // weights can be compared directly.
    const auto solve = [&](const float4& goalPosition, float weight) {
        CopySkeletonPose(m_Start, m_Local);
        SkeletonPoseToGlobal(Skeleton(), m_Local, m_Global);
        xform goal = XformIdentity();
        goal.t = goalPosition;
        SolveTwoBoneLimb(Skeleton(), top, middle, end, goal, m_Local, m_Global, weight);
    };
    SkeletonPoseToGlobal(Skeleton(), m_Start, m_Global);
    const float4 topPosition = m_Global.m_Transforms.Get()[top].t;
    const float4 toEnd = m_Global.m_Transforms.Get()[end].t - topPosition;
    // Turning the vector from the top to the end keeps its length, so the goal needs no change of
    // bend at the middle joint.
    const float4 swung = topPosition + QuatRotate(AxisAngle({0.0f, 0.3f, 1.0f, 0.0f}, 0.5f), toEnd);
    const xform* l = m_Local.m_Transforms.Get();
    const float4 topBefore = m_Start.m_Transforms.Get()[top].q;
    const float4 middleBefore = m_Start.m_Transforms.Get()[middle].q;

    solve(swung, 1.0f);
    // Copied by value, because l points into m_Local, which the next solve overwrites.
    const float4 fullTop = l[top].q;
    EXPECT_TRUE(Float4Near(l[middle].q, middleBefore, 1e-5f));
    solve(swung, 0.5f);
    // At weight 0.5 the top keeps (1 - 0.5)^4 = 0.0625 of its old rotation and takes 0.9375 of the
    // full one.
    EXPECT_TRUE(Float4Near(l[top].q, Normalized(fullTop + (topBefore - fullTop) * 0.0625f), 1e-5f));
    // The looser tolerance is needed because a normalised linear blend of quaternions does not
    // turn by exactly the blend's share of the angle.
    EXPECT_NEAR(RotationAngle(l[top].q, topBefore), 0.9375f * RotationAngle(fullTop, topBefore), 2e-3f);

    // A goal nearer the top bends the middle; half the weight, half the bend.
    const float4 nearer = topPosition + toEnd * 0.8f;
    solve(nearer, 1.0f);
    const float4 fullMiddle = l[middle].q;
    EXPECT_GT(RotationAngle(fullMiddle, middleBefore), 0.1f);
    solve(nearer, 0.5f);
    // The middle blends by the plain weight, so at 0.5 it is the even mix of its old and its full
    // rotation.
    EXPECT_TRUE(Float4Near(l[middle].q, Normalized(middleBefore + (fullMiddle - middleBefore) * 0.5f), 1e-6f));
}

TEST_F(HumanIKTest, AHintSwingsTheLimbOnceItIsBentEnough)
{
    // A right arm laid out along +x from the origin, its elbow off the axis
    // by a share of the reach, the hint across the bend.
    const int32_t top = Node(kBoneRightUpperArm);
    const int32_t middle = Node(kBoneRightLowerArm);
    const int32_t end = Node(kBoneRightHand);
    xform* g = m_Global.m_Transforms.Get();
    struct Case
    {
        float bend;
        float fade;
    };
    // The expected fades follow (bend - 0.05) / 0.05 held between 0 and 1, with the 0.05 passed to
    // SolveLimbHint: 0.07 gives 0.02 / 0.05 = 0.4, while 0.12 would give 1.4 and is held at 1. The
    // first case is a fully straight arm, with no bend to swing.
    const Case cases[] = {{0.0f, 0.0f}, {0.04f, 0.0f}, {0.07f, 0.4f}, {0.12f, 1.0f}};
    for (const Case& c : cases)
    {
        // These global transforms are written by hand and don't follow from m_Local. The shoulder
        // is set to identity too, so the top's rotation is the same in local and global terms.
        for (int32_t node : {Node(kBoneRightShoulder), top, middle, end})
            g[node] = XformIdentity();
        // With the elbow h off the axis, the reach is 2 sqrt(0.25 + h^2).
        const float h = c.bend / std::sqrt(1.0f - 4.0f * c.bend * c.bend);
        // This h makes h divided by the reach equal to bend: for 0.12, h is 0.1236 and the reach
        // 1.0301, and 0.1236 / 1.0301 is 0.12 again.
        g[middle].t = {0.5f, h, 0.0f, 0.0f};
        g[end].t = {1.0f, 0.0f, 0.0f, 0.0f};
        CopySkeletonPose(m_Start, m_Local);
        m_Local.m_Transforms.Get()[top].q = QuatIdentity();
        SolveLimbHint(Skeleton(), top, middle, end, {0.5f, 0.0f, 1.0f, 0.0f}, m_Local, m_Global, 1.0f, 0.05f);
        // The swing from the bend toward the hint is a quarter turn about x,
        // weighted by the fade.
        const float4 expected = qweight(AxisAngle({1.0f, 0.0f, 0.0f, 0.0f}, 1.5707964f), c.fade);
        EXPECT_TRUE(Float4Near(m_Local.m_Transforms.Get()[top].q, expected, 1e-5f)) << c.bend;
    }
}

TEST_F(HumanIKTest, AHandRotationGoalIsTakenAndItsTwistHandedToTheForearm)
{
    const int32_t hand = Node(kBoneLeftHand);
    // Goal rotations are given in the joint axes frame, so the hand's global rotation is taken
    // into that frame first.
    const float4 current = AxesPostRotate(Human(), hand, m_Global.m_Transforms.Get()[hand].q);
    HumanGoal& goal = m_Pose.m_GoalArray[kLeftHandGoal];
    goal.m_WeightR = 1.0f;

    // The hand's own rotation: no twist to hand on, the forearm stays.
    goal.m_X.q = current;
    Solve();
    // The forearm must compare equal without a tolerance, while the hand, which is still solved,
    // may differ by rounding.
    EXPECT_EQ(LocalAt(kBoneLeftLowerArm).q, StartAt(kBoneLeftLowerArm).q);
    EXPECT_TRUE(Float4Near(LocalAt(kBoneLeftHand).q, StartAt(kBoneLeftHand).q, 1e-5f));

    // Twisted about the hand's axis and bent: the hand takes the rotation,
    // the forearm keeps its direction and takes the twist.
    CopySkeletonPose(m_Start, m_Local);
    SkeletonPoseToGlobal(Skeleton(), m_Local, m_Global);
    // The right-hand factor applies first: a twist of 0.5 about x, then a bend of 0.3 about z,
    // both in the hand's axes frame.
    goal.m_X.q =
        QuatMul(current, QuatMul(AxisAngle({0.0f, 0.0f, 1.0f, 0.0f}, 0.3f), AxisAngle({1.0f, 0.0f, 0.0f, 0.0f}, 0.5f)));
    Solve();
    const xform& handX = ResolvedAt(kBoneLeftHand);
    float4 handAxes = AxesPostRotate(Human(), hand, handX.q);
    EXPECT_TRUE(Float4Near(QuatAlign(handAxes, goal.m_X.q), goal.m_X.q, 1e-5f));
    const JointAxes& forearm = m_Humanoid.Axes(kBoneLeftLowerArm);
    // A pure twist of the forearm leaves this axis where it was, so equal axes together with a
    // different rotation show that only the twist changed.
    const auto boneAxis = [&](const float4& q) {
        return QuatRotate(QuatMul(q, forearm.m_PostRotation), {1.0f, 0.0f, 0.0f, 0.0f});
    };
    EXPECT_TRUE(Float4Near(boneAxis(LocalAt(kBoneLeftLowerArm).q), boneAxis(StartAt(kBoneLeftLowerArm).q), 1e-5f));
    EXPECT_GT(RotationAngle(LocalAt(kBoneLeftLowerArm).q, StartAt(kBoneLeftLowerArm).q), 0.2f);
    const JointAxes& handJoint = m_Humanoid.Axes(kBoneLeftHand);
    // The x angle is the twist left in the hand. Of the 0.5 radians asked for, less than 0.1 may
    // remain, as the forearm has taken the rest.
    const float handTwist =
        AnglesFromAxesRotation(handJoint, RotationToAxesFrame(handJoint, LocalAt(kBoneLeftHand).q)).x;
    EXPECT_LT(std::fabs(handTwist), 0.1f);
}

TEST_F(HumanIKTest, FixLimbTwistsKeepsPosesWithinTheAxesAndDropsTwistsWithoutRange)
{
    // Retargeted muscles stay within the ranges: nothing to fix.
    FixLimbTwists(Human(), m_Local, m_Scratch);
    for (uint32_t node = 0; node < m_Local.m_Count; ++node)
    {
        EXPECT_TRUE(Float4Near(m_Local.m_Transforms.Get()[node].q, m_Start.m_Transforms.Get()[node].q, 1e-3f)) << node;
    }

    // The forearm twisted about its own axis, where it has no range, then bent.
    JointAxes& forearm = m_Humanoid.Axes(kBoneLeftLowerArm);
    // Equal limits of 0 leave the x angle no range. The change ends with this test, since
    // googletest builds a new fixture for each one.
    forearm.m_RangeMin.x = 0.0f;
    forearm.m_RangeMax.x = 0.0f;
    forearm.m_Type = 1;
    const float4 twisted = RotationFromAxesFrame(
        forearm, QuatMul(AxisAngle({0.0f, 0.0f, 1.0f, 0.0f}, 0.4f), AxisAngle({1.0f, 0.0f, 0.0f, 0.0f}, -0.5f)));
    LocalAt(kBoneLeftLowerArm).q = twisted;
    CopySkeletonPose(m_Local, m_Start);
    // Copied, not held by reference: the ResolvedAt call at the end recomputes the same m_Check
    // pose and would change it.
    const xform handBefore = ResolvedAt(kBoneLeftHand);
    FixLimbTwists(Human(), m_Local, m_Scratch);

    const float4 fixed = LocalAt(kBoneLeftLowerArm).q;
    EXPECT_NEAR(AnglesFromAxesRotation(forearm, RotationToAxesFrame(forearm, fixed)).x, 0.0f, 2e-3f);
    const auto boneAxis = [&](const float4& q) {
        return QuatRotate(QuatMul(q, forearm.m_PostRotation), {1.0f, 0.0f, 0.0f, 0.0f});
    };
    EXPECT_TRUE(Float4Near(boneAxis(fixed), boneAxis(twisted), 1e-5f));
    // The fix must take out most of the 0.5 radian twist, so the forearm turns by more than 0.4.
    EXPECT_GT(RotationAngle(fixed, twisted), 0.4f);
    // The hand's global rotation must survive, so what the forearm loses in twist has to be made
    // up at the hand.
    EXPECT_TRUE(Float4Near(QuatAlign(ResolvedAt(kBoneLeftHand).q, handBefore.q), handBefore.q, 1e-4f));
}

TEST_F(HumanIKTest, StepsForBonesTheHumanLacksAreSkipped)
{
    // The bones are removed after SetUp and without another Retarget, so m_Local still holds the
    // full human's pose as the start.
    Human().m_BoneNode[kBoneLeftLowerArm] = -1;
    Human().m_BoneNode[kBoneHead] = -1;
    Human().m_BoneNode[kBoneHips] = -1;
    m_Pose.m_LookAtPosition = kLookTarget;
    m_Pose.m_LookAtWeight = {0.5f, 1.0f, 1.0f, 1.0f};
    const float4 target = m_Global.m_Transforms.Get()[Node(kBoneRightHand)].t + float4{-0.1f, 0.0f, 0.1f, 0.0f};
    for (HumanGoal& goal : m_Pose.m_GoalArray)
    {
        // All four goals share one target near the right hand with every weight at 1, so each step
        // is asked for. Only the right hand's position is checked against it.
        goal.m_X = {target, QuatIdentity(), {1.0f, 1.0f, 1.0f, 1.0f}};
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 1.0f;
    }
    Solve();
    FixLimbTwists(Human(), m_Local, m_Scratch);
    const std::set<int32_t> turned = TurnedNodes();
    // A missing lower arm must stop the whole left arm chain, so the upper arm and hand stay put
    // although they have nodes themselves.
    for (int32_t node : {m_Humanoid.Node(kBoneLeftUpperArm), m_Humanoid.Node(kBoneLeftHand), 13, 12})
        EXPECT_EQ(turned.count(node), 0u) << node;
    // The eyes must still turn when the head is missing, and the right arm must still reach its
    // goal: a skipped step may not end the solve.
    EXPECT_EQ(turned.count(Node(kBoneLeftEye)), 1u);
    EXPECT_TRUE(Float4Near(ResolvedAt(kBoneRightHand).t, target, 2e-3f));
}
} // namespace motrix
