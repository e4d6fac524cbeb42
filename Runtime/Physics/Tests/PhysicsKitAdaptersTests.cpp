/*
 * Checks how the physics kit's errors, memory and jobs reach the engine. Two tests call the error
 * stream and the allocator directly; the fixture tests drive them through a live scene, with a
 * refused actor, steps under different job schedulers, and a scene that is released and built
 * again. Log checks depend on a LogCapture that exists before the reporting call.
 */
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Physics/PhysicsKitAdapters.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <vector>

namespace
{
TEST(ErrorStreamTest, WarningsAreDroppedInformationIsLoggedAndTheRestAreErrorsWithTheKitsPlace)
{
    struct Case
    {
        int code;
        std::vector<int> levels;
        bool namesThePlace;
    };
    const Case cases[] = {
        {kPhysicsKitDebugWarning, {}, false},
        {kPhysicsKitPerformanceWarning, {}, false},
        {kPhysicsKitDebugInfo, {kConsoleLog}, false},
        {kPhysicsKitInvalidOperation, {kConsoleError}, true},
        {kPhysicsKitInternalError, {kConsoleError}, true},
    };
    for (const Case& test : cases)
    {
        // A new capture for each case keeps one case's lines out of the next one's levels.
        LogCapture console;
        GetErrorStream().ReportError(test.code, "kit says", "KitScene.cpp", 42);
        EXPECT_EQ(console.Levels(), test.levels) << test.code;
        EXPECT_EQ(console.Contains("Filename: KitScene.cpp Line: 42"), test.namesThePlace) << test.code;
        EXPECT_EQ(console.Contains("kit says"), !test.levels.empty()) << test.code;
    }
}

TEST(NovodexAllocatorTest, BlocksAreAlignedAndLabelledPhysics)
{
    void* block = GetNovodexAllocator().Allocate(40, "type", "file", 1);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    EXPECT_EQ(GetMemoryManager().FindOwningAllocator(block), GetMemoryManager().GetAllocator(kMemPhysics));
    GetNovodexAllocator().Deallocate(block);
    GetNovodexAllocator().Deallocate(nullptr);
}

using PhysicsKitAdaptersTest = PhysicsTest;

// The layer's refusals come through the error adapter with the layer's own
// source file and line.
TEST_F(PhysicsKitAdaptersTest, KitRefusalsAreErrorsNamingTheKitsSourceLine)
{
    GameObject& ball = MakeObject("Ball");
    Rigidbody& body = AddBody(ball);
    LogCapture console;
    // AddBody has put the actor in the scene already, so this second add is the refusal under
    // test.
    GetPhysicsScene()->AddActor(*body.GetActor());
    EXPECT_EQ(console.Levels(), std::vector<int>{kConsoleError});
    EXPECT_EQ(console.Count("the actor is in a scene already"), 1);
    // The line number is left open, so the check holds wherever in that source the refusal is
    // raised.
    EXPECT_TRUE(console.Contains("Platform/Physics/PhysicsKitScene.cpp Line: "));
}

TEST_F(PhysicsKitAdaptersTest, AnEmptySceneStepsAndTheWaitEnds)
{
    ASSERT_EQ(GetPhysicsScene()->GetNbActors(kPhysicsKitRigidStatic | kPhysicsKitRigidDynamic), 0u);
    // No scheduler, one without workers (the waiting thread must run the
    // kit's jobs itself), and one with workers.
    for (int workers : {-1, 0, 2})
    {
        if (workers >= 0)
            CreateJobScheduler(workers);
        Steps(3);
        if (workers >= 0)
            DestroyJobScheduler();
    }
    // Three passes of three steps make 9 fixed timesteps, so a step lost under one scheduler would
    // show here.
    EXPECT_NEAR(m_Manager->GetSimulatedTime(), 9 * TimeManager::kDefaultFixedTimestep, 1e-6);
}

// What the solver allocates for a scene comes from the "Physics" label and
// goes back to it when the scene is released.
TEST_F(PhysicsKitAdaptersTest, TheSolversMemoryLandsUnderThePhysicsLabel)
{
    BaseAllocator& physics = *GetMemoryManager().GetAllocator(kMemPhysics);
    const size_t before = physics.GetAllocatedBytes();
    ReleasePhysicsScene();
    const size_t without = physics.GetAllocatedBytes();
    // The margin is added to the smaller side because a subtraction of unsigned sizes would wrap
    // if the release freed nothing and the count had grown.
    EXPECT_LT(without + 10000, before) << "a world, its broadphase and solver are larger than this";
    CreatePhysicsScene(false);
    GetPhysicsScene()->SetSimulationEventCallback(m_Manager);
    // Exact equality also catches a block that the release left behind.
    EXPECT_EQ(physics.GetAllocatedBytes(), before);
}
} // namespace
