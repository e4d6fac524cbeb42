#include "Platform/Physics/PhysicsKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace
{
// Counts the kit's live blocks.
class CountingAllocator : public PhysicsKitAllocatorCallback
{
public:
    void* Allocate(size_t size, const char*, const char*, int) override
    {
        void* block = std::aligned_alloc(16, (size + 15) / 16 * 16);
        live.insert(block);
        return block;
    }
    void Deallocate(void* ptr) override
    {
        if (ptr == nullptr)
            return;
        EXPECT_EQ(live.erase(ptr), 1u) << "freed a block the kit did not allocate here";
        std::free(ptr);
    }
    std::set<void*> live;
};

class RecordingErrors : public PhysicsKitErrorCallback
{
public:
    void ReportError(int code, const char* message, const char* file, int) override
    {
        codes.push_back(code);
        messages.push_back(message);
        files.push_back(file);
    }
    std::vector<int> codes;
    std::vector<std::string> messages;
    std::vector<std::string> files;
};

// Runs each task at once and records the order.
class RecordingDispatcher : public PhysicsKitCpuDispatcher
{
public:
    void SubmitTask(PhysicsKitTask& task) override
    {
        names.push_back(task.GetName());
        task.Run();
        task.Release();
    }
    uint32_t GetWorkerCount() const override { return 0; }
    std::vector<std::string> names;
};

class DoneTask : public PhysicsKitTask
{
public:
    void Run() override { done = true; }
    const char* GetName() const override { return "Done"; }
    bool done = false;
};

struct Report
{
    std::string what;
    uint16_t flags;
    bool operator==(const Report&) const = default;
};

class RecordingEvents : public PhysicsKitSimulationEventCallback
{
public:
    void OnConstraintBreak(PhysicsKitConstraintInfo*, uint32_t count) override { breaks += int(count); }
    void OnWake(PhysicsKitActor**, uint32_t) override {}
    void OnSleep(PhysicsKitActor**, uint32_t) override {}
    void OnContact(const PhysicsKitContactPairHeader& header, const PhysicsKitContactPair* pairs,
                   uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
            reports.push_back({"contact " + std::to_string(pairs[i].events), uint16_t(header.flags | pairs[i].flags)});
    }
    void OnTrigger(PhysicsKitTriggerPair* pairs, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const bool named = pairs[i].triggerShape == trigger;
            reports.push_back({std::string("trigger ") + std::to_string(pairs[i].status) + (named ? "" : " unnamed"),
                               pairs[i].flags});
        }
    }
    std::vector<Report> reports;
    int breaks = 0;
    PhysicsKitShape* trigger = nullptr;
};

// Suppresses pairs whose word 2 has bit 0; otherwise reports every touch.
uint16_t TestShader(uint32_t attributes0, PhysicsKitFilterData data0, uint32_t attributes1, PhysicsKitFilterData data1,
                    uint16_t& pairFlags, const void*, uint32_t)
{
    if ((data0.word2 | data1.word2) & 1)
        return kPhysicsKitFilterSuppress;
    const bool trigger = ((attributes0 | attributes1) & kPhysicsKitFilterObjectTrigger) != 0;
    pairFlags = kPhysicsKitPairNotifyTouchFound | kPhysicsKitPairNotifyTouchLost |
                (trigger ? 0 : kPhysicsKitPairSolveContact | kPhysicsKitPairNotifyTouchPersists);
    return kPhysicsKitFilterDefault;
}

class PhysicsKitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Foundation = PhysicsKitCreateFoundation(kPhysicsKitVersion, m_Allocator, m_Errors);
        ASSERT_NE(m_Foundation, nullptr);
        m_Physics = PhysicsKitCreatePhysics(kPhysicsKitVersion, PhysicsKitToleranceScale());
        m_Material = m_Physics->CreateMaterial(0.5f, 0.5f, 0.0f);
        PhysicsKitSceneDesc desc;
        desc.gravity = {0, -9.81f, 0};
        desc.filterShader = &TestShader;
        desc.cpuDispatcher = &m_Dispatcher;
        desc.simulationEventCallback = &m_Events;
        m_Scene = m_Physics->CreateScene(desc);
    }
    void TearDown() override
    {
        m_Scene->Release();
        m_Physics->Release();
        PhysicsKitReleaseFoundation(m_Foundation);
        EXPECT_TRUE(m_Allocator.live.empty()) << m_Allocator.live.size() << " blocks left";
    }

    PhysicsKitActor& Add(PhysicsKitActor* actor)
    {
        m_Scene->AddActor(*actor);
        return *actor;
    }
    PhysicsKitActor& Floor()
    {
        PhysicsKitActor& floor = Add(m_Physics->CreateRigidStatic({}));
        floor.CreateShape(PhysicsKitGeometry::Box({5, 0.5f, 5}), *m_Material);
        return floor;
    }
    PhysicsKitActor& Ball(float height, uint32_t flags = kPhysicsKitShapeSimulation)
    {
        PhysicsKitActor& ball = Add(m_Physics->CreateRigidDynamic({{}, {0, height, 0}}));
        ball.CreateShape(PhysicsKitGeometry::Sphere(0.5f), *m_Material, flags);
        return ball;
    }
    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            DoneTask done;
            done.SetContinuation(m_Scene->GetTaskManager(), nullptr);
            ASSERT_TRUE(m_Scene->Simulate(0.02f, &done));
            done.RemoveReference();
            ASSERT_TRUE(done.done);
            ASSERT_TRUE(m_Scene->FetchResults(true));
        }
    }

    CountingAllocator m_Allocator;
    RecordingErrors m_Errors;
    RecordingDispatcher m_Dispatcher;
    RecordingEvents m_Events;
    PhysicsKitFoundation* m_Foundation = nullptr;
    PhysicsKitPhysics* m_Physics = nullptr;
    PhysicsKitMaterial* m_Material = nullptr;
    PhysicsKitScene* m_Scene = nullptr;
};

TEST_F(PhysicsKitTest, TheStepIsOneTaskAndTheCompletionRunsAfterIt)
{
    Ball(5);
    Step();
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
    ball.SetGlobalPose({{}, {NAN, 0, 0}});
    EXPECT_EQ(ball.GetGlobalPose().p.y, 5.0f);
    EXPECT_EQ(m_Physics->CreateRigidStatic({{0, 0, 0, INFINITY}, {}}), nullptr);
    m_Scene->AddActor(ball);
    DoneTask done;
    done.SetContinuation(m_Scene->GetTaskManager(), nullptr);
    EXPECT_FALSE(m_Scene->Simulate(0.0f, &done));
    EXPECT_EQ(m_Errors.codes, (std::vector<int>{4, 4, 4, 4, 4, 4, 4, 8, 4}));
    for (const std::string& file : m_Errors.files)
        EXPECT_NE(file.find("Platform/Physics/PhysicsKit"), std::string::npos) << file;
}

TEST_F(PhysicsKitTest, TheSolversMemoryComesFromTheAllocator)
{
    const size_t withScene = m_Allocator.live.size();
    m_Scene->Release();
    EXPECT_GT(withScene, m_Allocator.live.size() + 10) << "the world, its broadphase and solver";
    PhysicsKitSceneDesc desc;
    m_Scene = m_Physics->CreateScene(desc);
    EXPECT_EQ(m_Allocator.live.size(), withScene);
}

TEST_F(PhysicsKitTest, TouchesAreReportedFoundPersistingAndLostWhenAShapeLeaves)
{
    Floor();
    PhysicsKitActor& ball = Ball(1.0f);
    Step(10);
    ASSERT_GE(m_Events.reports.size(), 2u);
    EXPECT_EQ(m_Events.reports[0], (Report{"contact 4", kPhysicsKitPairHasImpulses}));
    EXPECT_EQ(m_Events.reports.back(), (Report{"contact 8", kPhysicsKitPairHasImpulses}));
    EXPECT_NEAR(ball.GetGlobalPose().p.y, 1.0f, 0.05f) << "resting on the floor";
    m_Events.reports.clear();
    ball.Release();
    Step();
    const uint16_t removed = uint16_t(kPhysicsKitHeaderRemovedActor1) | uint16_t(kPhysicsKitPairRemovedShape1);
    EXPECT_EQ(m_Events.reports, (std::vector<Report>{{"contact 16", removed}}));
}

TEST_F(PhysicsKitTest, TriggersReportTheirTouchesAndTakeNoResponse)
{
    PhysicsKitActor& zone = Add(m_Physics->CreateRigidStatic({}));
    m_Events.trigger = zone.CreateShape(PhysicsKitGeometry::Sphere(1.0f), *m_Material, kPhysicsKitShapeTrigger);
    PhysicsKitActor& ball = Ball(2.0f);
    Step(60);
    EXPECT_LT(ball.GetGlobalPose().p.y, -2.0f) << "fell through";
    EXPECT_EQ(m_Events.reports, (std::vector<Report>{{"trigger 4", 0}, {"trigger 16", 0}}));
}

TEST_F(PhysicsKitTest, SuppressedPairsNeitherTouchNorReport)
{
    PhysicsKitActor& floor = Floor();
    PhysicsKitShape* shape = nullptr;
    floor.GetShapes(&shape, 1);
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
        const float x = mode == kPhysicsKitCombineMin ? 0.0f : 20.0f;
        PhysicsKitActor& floor = Add(m_Physics->CreateRigidStatic({{}, {x, 0, 0}}));
        floor.CreateShape(PhysicsKitGeometry::Box({5, 0.5f, 5}), *m_Material);
        PhysicsKitActor& ball = Add(m_Physics->CreateRigidDynamic({{}, {x, 3, 0}}));
        ball.CreateShape(PhysicsKitGeometry::Sphere(0.5f), *bouncy);
        float highest = 0.0f;
        for (int i = 0; i < 60; ++i)
        {
            Step();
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
    PhysicsKitJoint* joint = m_Physics->CreateFixedJoint(nullptr, weight);
    ASSERT_NE(joint, nullptr);
    Step(3);
    EXPECT_EQ(m_Events.breaks, 0);
    EXPECT_NEAR(weight.GetGlobalPose().p.y, 5.0f, 0.01f) << "held in place";
    joint->SetBreakForce(1.0f, 1.0f);
    Step(3);
    EXPECT_EQ(m_Events.breaks, 1);
    EXPECT_TRUE(joint->IsBroken());
    EXPECT_LT(weight.GetGlobalPose().p.y, 5.0f);
    joint->Release();
}
} // namespace
