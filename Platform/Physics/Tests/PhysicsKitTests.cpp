/*
 * Tests the scene as a whole: task order, refused input, memory, contact and trigger events,
 * filtering, materials and breakable joints. Each test places a few actors with the fixture's
 * helpers, steps a fixed number of times, and compares positions with the reports, task names or
 * error codes recorded on the way. Event numbers in the expected reports are 4 for a touch found,
 * 8 for one that persists and 16 for one lost. Filter data, trigger pointers and material modes
 * are set before the steps they should affect.
 */
#include "Platform/Physics/Tests/PhysicsKitTestSupport.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
TEST_F(PhysicsKitTest, TheStepIsOneTaskAndTheCompletionRunsAfterIt)
{
    Ball(5);
    Step();
    // Exact equality also shows that a single step submits no further tasks.
    EXPECT_EQ(m_Dispatcher.names, (std::vector<std::string>{"PhysicsKit Step", "Done"}));
    EXPECT_LT(Ball(5).GetGlobalPose().p.y, 5.0f + 1e-6f);
}

TEST_F(PhysicsKitTest, InvalidSizesPosesAndCallsAreRefusedWithTheirCodes)
{
    PhysicsKitActor& ball = Ball(5);
    struct Case
    {
        const char* name;
        PhysicsKitGeometry geometry;
    };
    const Case invalid[] = {
        {"zero radius", PhysicsKitGeometry::Sphere(0)},
        {"NaN radius", PhysicsKitGeometry::Sphere(NAN)},
        {"negative box", PhysicsKitGeometry::Box({1, -1, 1})},
        {"negative capsule height", PhysicsKitGeometry::Capsule(0.5f, -1)},
        {"no geometry", PhysicsKitGeometry()},
    };
    for (const Case& test : invalid)
        EXPECT_EQ(ball.CreateShape(test.geometry, *m_Material), nullptr) << test.name;
    // A refused pose leaves the old one in place, so the height is still 5.
    ball.SetGlobalPose({{}, {NAN, 0, 0}});
    EXPECT_EQ(ball.GetGlobalPose().p.y, 5.0f);
    EXPECT_EQ(m_Physics->CreateRigidStatic({{0, 0, 0, INFINITY}, {}}), nullptr);
    // Ball has already added the actor to the scene, so this is a second add.
    m_Scene->AddActor(ball);
    DoneTask done;
    done.SetContinuation(m_Scene->GetTaskManager(), nullptr);
    EXPECT_FALSE(m_Scene->Simulate(0.0f, &done));
    // The five shapes and two poses give seven 4s, the repeated add gives 8, and the step of zero
    // length gives the last 4.
    EXPECT_EQ(m_Errors.codes, (std::vector<int>{4, 4, 4, 4, 4, 4, 4, 8, 4}));
    for (const std::string& file : m_Errors.files)
        EXPECT_NE(file.find("Platform/Physics/PhysicsKit"), std::string::npos) << file;
}

TEST_F(PhysicsKitTest, TheSolversMemoryComesFromTheAllocator)
{
    const size_t withScene = m_Allocator.live.size();
    m_Scene->Release();
    // The scene must account for more than ten blocks of its own.
    EXPECT_GT(withScene, m_Allocator.live.size() + 10) << "the world, its broadphase and solver";
    PhysicsKitSceneDesc desc;
    // Puts a scene back because TearDown releases m_Scene; the equal count shows that the first
    // scene had given back all it took.
    m_Scene = m_Physics->CreateScene(desc);
    EXPECT_EQ(m_Allocator.live.size(), withScene);
}

TEST_F(PhysicsKitTest, TouchesAreReportedFoundPersistingAndLostWhenAShapeLeaves)
{
    Floor();
    // At height 1 the ball just touches the floor's top at 0.5, so contact begins almost at once.
    PhysicsKitActor& ball = Ball(1.0f);
    Step(10);
    ASSERT_GE(m_Events.reports.size(), 2u);
    EXPECT_EQ(m_Events.reports[0], (Report{"contact 4", kPhysicsKitPairHasImpulses}));
    EXPECT_EQ(m_Events.reports.back(), (Report{"contact 8", kPhysicsKitPairHasImpulses}));
    EXPECT_NEAR(ball.GetGlobalPose().p.y, 1.0f, 0.05f) << "resting on the floor";
    m_Events.reports.clear();
    ball.Release();
    Step();
    // The ball was created after the floor and stands second in the pair, hence the flags for
    // actor 1 and shape 1. No impulse flag is expected in this last report.
    const uint16_t removed = uint16_t(kPhysicsKitHeaderRemovedActor1) | uint16_t(kPhysicsKitPairRemovedShape1);
    EXPECT_EQ(m_Events.reports, (std::vector<Report>{{"contact 16", removed}}));
}

TEST_F(PhysicsKitTest, TriggersReportTheirTouchesAndTakeNoResponse)
{
    PhysicsKitActor& zone = Add(m_Physics->CreateRigidStatic({}));
    // The recorder is told of the shape, so the reports below match only if they name it.
    m_Events.trigger = zone.CreateShape(PhysicsKitGeometry::Sphere(1.0f), *m_Material, kPhysicsKitShapeTrigger);
    PhysicsKitActor& ball = Ball(2.0f);
    // Sixty steps are 1.2 seconds, a fall of about 7. The ball enters at y = 1.5, the sum of the
    // radii, and leaves at -1.5. Nothing is reported in between, as the shader asks for no
    // persisting touches from triggers.
    Step(60);
    EXPECT_LT(ball.GetGlobalPose().p.y, -2.0f) << "fell through";
    EXPECT_EQ(m_Events.reports, (std::vector<Report>{{"trigger 4", 0}, {"trigger 16", 0}}));
}

TEST_F(PhysicsKitTest, SuppressedPairsNeitherTouchNorReport)
{
    PhysicsKitActor& floor = Floor();
    PhysicsKitShape* shape = nullptr;
    floor.GetShapes(&shape, 1);
    // Bit 0 of word 2 on the floor alone makes the shader suppress the pair. It is set before the
    // ball exists, so no touch is found first.
    shape->SetSimulationFilterData({0, 0, 1, 0});
    PhysicsKitActor& ball = Ball(1.0f);
    Step(30);
    EXPECT_LT(ball.GetGlobalPose().p.y, 0.0f);
    EXPECT_TRUE(m_Events.reports.empty());
}

TEST_F(PhysicsKitTest, MaterialsCombineByTheHigherMode)
{
    PhysicsKitMaterial* bouncy = m_Physics->CreateMaterial(0, 0, 1.0f);
    for (PhysicsKitCombineMode mode : {kPhysicsKitCombineMin, kPhysicsKitCombineMax})
    {
        bouncy->SetRestitutionCombineMode(mode);
        // Both rounds share one scene; floors 10 wide and 20 apart keep the two balls from
        // meeting.
        const float x = mode == kPhysicsKitCombineMin ? 0.0f : 20.0f;
        PhysicsKitActor& floor = Add(m_Physics->CreateRigidStatic({{}, {x, 0, 0}}));
        floor.CreateShape(PhysicsKitGeometry::Box({5, 0.5f, 5}), *m_Material);
        PhysicsKitActor& ball = Add(m_Physics->CreateRigidDynamic({{}, {x, 3, 0}}));
        ball.CreateShape(PhysicsKitGeometry::Sphere(0.5f), *bouncy);
        float highest = 0.0f;
        for (int i = 0; i < 60; ++i)
        {
            Step();
            // Counting only while the ball rises keeps its starting height of 3 out of the
            // maximum. Contact is at y = 1 after about 0.64 seconds, which leaves the rest of the
            // 1.2 seconds for a bounce past 2.
            if (ball.GetLinearVelocity().y > 0.0f)
                highest = std::max(highest, ball.GetGlobalPose().p.y);
        }
        // max(1, 0) bounces back up; min(1, 0) does not bounce.
        EXPECT_EQ(highest > 2.0f, mode == kPhysicsKitCombineMax) << highest;
    }
}

TEST_F(PhysicsKitTest, ABrokenJointIsReportedOnce)
{
    PhysicsKitActor& weight = Ball(5.0f);
    // With null as the first actor the joint holds the ball to a fixed place in the world.
    PhysicsKitJoint* joint = m_Physics->CreateFixedJoint(nullptr, weight);
    ASSERT_NE(joint, nullptr);
    Step(3);
    EXPECT_EQ(m_Events.breaks, 0);
    EXPECT_NEAR(weight.GetGlobalPose().p.y, 5.0f, 0.01f) << "held in place";
    joint->SetBreakForce(1.0f, 1.0f);
    // The joint gives way under the low limit, and the further steps must not count it again.
    Step(3);
    EXPECT_EQ(m_Events.breaks, 1);
    EXPECT_TRUE(joint->IsBroken());
    EXPECT_LT(weight.GetGlobalPose().p.y, 5.0f);
    // Breaking does not free the joint; it can still be asked and is released here.
    joint->Release();
}
} // namespace
