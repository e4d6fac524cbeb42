/*
 * Drives the avatar steps on a small humanoid and checks the numbers they leave in the pose, the
 * memory and the workspace. The fixture builds the records once per test; a test then sets goals,
 * motion and input by hand, as a graph evaluation would, and calls one step or a run of them. The
 * steps share the memory, so what one call records, such as the pivot or a held foot, is the
 * starting point of the next. The last test chains retarget, inverse kinematics and end, which
 * must run in that order because each reads what the one before it left.
 */
#include "Runtime/Motrix/Avatar/AvatarSteps.h"

#include "Runtime/Motrix/Human/Tests/TestHumanoid.h"
#include "Runtime/Motrix/Tests/CountingAllocator.h"
#include "Runtime/Motrix/Tests/Float4Testing.h"

#include <gtest/gtest.h>

namespace motrix
{
namespace
{
// The records of a humanoid avatar whose skeleton is the test humanoid's
// own, past its first evaluation, with a reset motion output and poses.
class AvatarStepsTest : public testing::Test
{
protected:
    AvatarStepsTest()
    {
        // The avatar skeleton is the human skeleton itself, so a node index means the same node in
        // the workspace's local pose and in the output pose.
        const SkeletonPose* bind = m_Body.GetHuman().m_HumanSkeletonPose.Get();
        m_Constant = CreateDefaultAvatarConstant(&m_Body.GetSkeleton(), bind, bind, &m_Body.GetHuman(), nullptr, -1,
                                                 XformIdentity(), m_Allocator);
        m_Workspace = CreateAvatarWorkspace(*m_Constant, m_Allocator);
        m_Output = CreateAvatarOutput(*m_Constant, true, true, m_Allocator);
        ResetMotionOutput(Motion());
        InitHumanPose(Pose());
        InitHumanPose(*m_Output->m_HumanPose);
        // Steps that compare with the previous frame are skipped on a first evaluation, so the
        // fixture starts after it and tests set the flag back where they need it.
        m_Memory.m_FirstEval = false;
    }
    ~AvatarStepsTest() override
    {
        DestroyAvatarOutput(m_Output, m_Allocator);
        DestroyAvatarWorkspace(m_Workspace, m_Allocator);
        DestroyDefaultAvatarConstant(m_Constant, m_Allocator);
        // Checked after the records are gone, so a leak in any test of the fixture shows up here.
        EXPECT_EQ(m_Allocator.Live(), 0);
    }

    MotionOutput& Motion() { return *m_Output->m_MotionOutput; }
    // The pose the graph writes and the steps work on.
    HumanPose& Pose() { return *m_Output->m_SecondHumanPose; }
    xform& Goal(int goal) { return Pose().m_GoalArray[goal].m_X; }
    void RootMotion() { EvaluateAvatarRootMotion(*m_Constant, m_Input, m_Memory, *m_Workspace, *m_Output); }
    void Stabilize(HumanGoalIndex side)
    {
        StabilizeFootGoal(side, *m_Constant, m_Input, m_Memory, *m_Workspace, *m_Output);
    }

    // The constant refers to this body's human, so a test that changes its scale or foot spacing
    // here changes what the steps see.
    TestHumanoid m_Body;
    CountingAllocator m_Allocator;
    AvatarConstant* m_Constant;
    AvatarWorkspace* m_Workspace;
    AvatarOutput* m_Output;
    AvatarInput m_Input;
    AvatarMemory m_Memory;
};

// With equal weight the pivot is the midpoint of the two goals: z is (0.3 + -0.1) / 2 = 0.1 and x
// cancels out.
TEST_F(AvatarStepsTest, ThePivotSitsBetweenTheFeetAndMovesTowardTheStandingOne)
{
    Goal(kLeftFootGoal).t = {-0.1f, 0.0f, 0.3f, 0.0f};
    Goal(kRightFootGoal).t = {0.1f, 0.0f, -0.1f, 0.0f};
    RootMotion();
    EXPECT_EQ(m_Memory.m_PivotWeight, 0.5f) << "no time, no foot speeds";
    EXPECT_TRUE(Float4Near(m_Memory.m_Pivot, {0.0f, 0.0f, 0.1f, 0.0f}, 1e-6f));

    // The left foot moved since the previous evaluation, the right one stood.
    MotionOutput& motion = Motion();
    // In this half second the left goal went from z 0 to 0.3 while the right one did not move, so
    // the full weight of 1 lands on the right foot.
    motion.deltaTime = 0.5f;
    motion.pivotWeight = 1.0f;
    motion.leftFootX.t = {-0.1f, 0.0f, 0.0f, 0.0f};
    motion.rightFootX.t = Goal(kRightFootGoal).t;
    RootMotion();
    EXPECT_EQ(m_Memory.m_PivotWeight, 1.0f);
    EXPECT_TRUE(Float4Near(m_Memory.m_Pivot, Goal(kRightFootGoal).t, 1e-6f));
    motion.pivotWeight = 0.0f;
    RootMotion();
    EXPECT_EQ(m_Memory.m_PivotWeight, 0.5f) << "a clip without pivot weight keeps the middle";
}

// The remembered pivot is compared with the midpoint of the previous feet, here the origin. Its z
// offset of 1 over 0.5 seconds adds 2 to the velocity, except on the first evaluation, when there
// is no earlier pivot to compare with.
TEST_F(AvatarStepsTest, RootMotionTurnsAboutThePivotExceptOnTheFirstEvaluation)
{
    m_Body.GetHuman().m_HumanScale = 2.0f;
    MotionOutput& motion = Motion();
    for (bool first : {true, false})
    {
        // Everything the step reads and changes is set again for each pass, or the second would
        // start from the velocity and pivot the first one left.
        m_Memory.m_FirstEval = first;
        m_Memory.m_Pivot = {0.0f, 0.5f, 1.0f, 0.0f};
        m_Memory.m_PivotWeight = 0.5f;
        motion.deltaTime = 0.5f;
        motion.velocity = {1.0f, 0.0f, 0.0f, 0.0f};
        motion.leftFootX.t = {-0.1f, 0.0f, 0.0f, 0.0f};
        motion.rightFootX.t = {0.1f, 0.0f, 0.0f, 0.0f};
        RootMotion();
        // The pivot moved by (0, _, 1) from the previous feet; height is ignored.
        const float4 velocity = first ? float4{1.0f, 0.0f, 0.0f, 0.0f} : float4{1.0f, 0.0f, 2.0f, 0.0f};
        EXPECT_TRUE(Float4Near(motion.velocity, velocity, 1e-6f)) << first;
        EXPECT_TRUE(Float4Near(m_Workspace->m_NextAvatarX.t, velocity * 0.5f * 2.0f, 1e-6f)) << "scaled by the human";
    }

    // Moving the avatar scales the motion by the human's scale; a generic
    // avatar moves by the motion itself and gets no humanoid step.
    motion.velocity = {1.0f, 0.0f, 0.0f, 0.0f};
    // A velocity of 1 for 0.5 seconds at a human scale of 2 moves the avatar by 1.
    MoveAvatar(*m_Constant, m_Input, *m_Output, m_Memory, *m_Workspace);
    EXPECT_TRUE(Float4Near(m_Memory.m_AvatarX.t, {1.0f, 0.0f, 0.0f, 0.0f}, 1e-6f));
    AvatarConstant* generic =
        CreateDefaultAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, XformIdentity(), m_Allocator);
    // A copy of the memory shows that the root motion step leaves the pivot alone for an avatar
    // without a human.
    const AvatarMemory before = m_Memory;
    EvaluateAvatarRootMotion(*generic, m_Input, m_Memory, *m_Workspace, *m_Output);
    EXPECT_EQ(m_Memory.m_Pivot, before.m_Pivot);
    MoveAvatar(*generic, m_Input, *m_Output, m_Memory, *m_Workspace);
    // The generic move adds 1 * 0.5 without the scale to the 1.0 already travelled.
    EXPECT_TRUE(Float4Near(m_Memory.m_AvatarX.t, {1.5f, 0.0f, 0.0f, 0.0f}, 1e-6f));
    DestroyDefaultAvatarConstant(generic, m_Allocator);
}

// The held foot starts at identity in the memory and the goal lies 0.05 away, turned by 0.09. With
// no speed the held foot wins and replaces the goal.
TEST_F(AvatarStepsTest, AHeldFootFollowsItsGoalOnlyAsFastAsTheAvatarAndTheFootMove)
{
    m_Input.m_StabilizeFeet = true;
    m_Input.m_DeltaTime = 0.1f;
    const xform goal{{0.05f, 0.0f, 0.0f, 0.0f}, AxisAngle({0.0f, 1.0f, 0.0f, 0.0f}, 0.09f), {1.0f, 1.0f, 1.0f, 1.0f}};
    Goal(kLeftFootGoal) = goal;
    Stabilize(kLeftFootGoal);
    EXPECT_EQ(Goal(kLeftFootGoal), XformIdentity()) << "the avatar and the foot stand still";
    EXPECT_EQ(Pose().m_GoalArray[kLeftFootGoal].m_WeightT, 1.0f);
    EXPECT_EQ(Pose().m_GoalArray[kLeftFootGoal].m_WeightR, 1.0f);

    // The previous call overwrote the goal with the held foot, so it has to be set again.
    Goal(kLeftFootGoal) = goal;
    // A speed of 10 over 0.1 seconds allows far more than the 0.05 and 0.09 needed, so the held
    // foot reaches the goal in one step.
    Motion().leftFootSpeedT = 10.0f;
    Motion().leftFootSpeedQ = 10.0f;
    Stabilize(kLeftFootGoal);
    EXPECT_TRUE(Float4Near(Goal(kLeftFootGoal).t, goal.t, 1e-6f));
    EXPECT_TRUE(Float4Near(Goal(kLeftFootGoal).q, goal.q, 1e-5f));
    EXPECT_TRUE(Float4Near(m_Memory.m_LeftFootX.t, goal.t, 1e-6f)) << "the held foot follows";

    // On the first evaluation nothing is held; the feet stand apart by the
    // foot spacing.
    m_Body.GetHuman().m_FootSpacing = 0.1f;
    m_Memory.m_FirstEval = true;
    // From identity goals the result is the spacing offset alone: -0.1 along z for the left foot
    // and +0.1 for the right.
    Goal(kLeftFootGoal) = XformIdentity();
    Goal(kRightFootGoal) = XformIdentity();
    Stabilize(kLeftFootGoal);
    Stabilize(kRightFootGoal);
    EXPECT_TRUE(Float4Near(Goal(kLeftFootGoal).t, {0.0f, 0.0f, -0.1f, 0.0f}, 1e-6f));
    EXPECT_TRUE(Float4Near(Goal(kRightFootGoal).t, {0.0f, 0.0f, 0.1f, 0.0f}, 1e-6f));
}

TEST_F(AvatarStepsTest, RetargetIKAndEndGiveTheAvatarPoseWithTheHipsInPlace)
{
    HumanPose& pose = Pose();
    pose.m_RootX.t = {0.0f, 1.0f, 0.0f, 0.0f};
    // Hand and look-at weights are set so that the retarget step has something to clear; only the
    // feet should come back with weight.
    pose.m_GoalArray[kLeftHandGoal].m_WeightT = 1.0f;
    pose.m_LookAtWeight = {1.0f, 0.0f, 0.0f, 0.0f};
    m_Memory.m_AvatarX.t = {5.0f, 0.0f, 0.0f, 0.0f};
    m_Input.m_FootIK = true;
    // With singlePose the root set above is copied into the other pose, which is the one that
    // places the body.
    EvaluateAvatarRetarget(*m_Constant, m_Input, *m_Output, m_Memory, *m_Workspace, true);
    EXPECT_EQ(pose.m_LookAtWeight, (float4{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(pose.m_GoalArray[kLeftHandGoal].m_WeightT, 0.0f);
    EXPECT_EQ(pose.m_GoalArray[kLeftFootGoal].m_WeightT, 1.0f) << "foot IK holds the feet";

    EvaluateAvatarIK(*m_Constant, m_Input, *m_Output, m_Memory, *m_Workspace, true);
    // The inverse kinematics consume the weights and clear them, and keep the foot goals in the
    // memory for the next frame.
    EXPECT_EQ(pose.m_GoalArray[kLeftFootGoal].m_WeightT, 0.0f);
    EXPECT_EQ(m_Memory.m_RightFootX, pose.m_GoalArray[kRightFootGoal].m_X);
    // Whole-body IK aims each knee hint in front of the knee.
    EXPECT_GT(Length3(pose.m_GoalArray[kLeftFootGoal].m_HintT), 0.1f);

    const xform* local = m_Workspace->m_LocalPose->m_Transforms.Get();
    const int32_t hips = m_Body.Node(kBoneHips);
    ASSERT_EQ(ParentNode(m_Body.GetSkeleton(), hips), 0);
    // Multiplying by node 0 alone gives the hips' global place only because node 0 is their
    // parent, which the assertion above makes sure of.
    const xform hipsBefore = local[0] * local[hips];
    EvaluateAvatarEnd(*m_Constant, m_Input, *m_Output, m_Memory, *m_Workspace);
    const xform* result = m_Output->m_SkeletonPose->m_Transforms.Get();
    // The root is replaced by the avatar transform, 5 along x, so the hips' local transform must
    // change to keep their global place.
    EXPECT_EQ(result[0], m_Memory.m_AvatarX);
    const xform hipsAfter = result[0] * result[hips];
    EXPECT_TRUE(Float4Near(hipsAfter.t, hipsBefore.t, 1e-5f));
    EXPECT_TRUE(Float4Near(hipsAfter.q, hipsBefore.q, 1e-5f));
}
} // namespace
} // namespace motrix
