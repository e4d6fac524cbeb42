// The frame update of all listed systems: the module's registration and
// hooks, the list, the jobs on the workers, the per-frame collision ray
// budgets, and the frames that do nothing.
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/ParticlesModule.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Particles/ParticleQualitySettings.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/ParticlesRegistration.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace ParticleTest;

// Registration only fills the callback lists; the module must not exist until the initialise list
// runs, and the cleanup list has to undo what that one installed.
TEST(ParticlesModule, InitialiseInstallsTheModuleHooksAndSceneCallbackAndCleanupTakesThemAway)
{
    RegisterParticles();
    ModuleCallbacks callbacks;
    RegisterAllModules(callbacks);
    for (int list : {ModuleCallbacks::kInitialize, ModuleCallbacks::kUnused, ModuleCallbacks::kCleanup})
        EXPECT_EQ(callbacks.lists[list].GetCount(), 1) << list;

    // Other code may already listen to this callback, so the checks are relative to the count
    // before: one more after initialise, the same again after cleanup.
    const int sceneCallbacks = GetGlobalCallbacks().sceneLoadComplete.GetCount();
    ASSERT_EQ(GetParticlesModule(), nullptr);
    RunModuleCallbacks(callbacks, ModuleCallbacks::kInitialize);
    EXPECT_NE(GetParticlesModule(), nullptr);
    EXPECT_EQ(GetPlayerLoopHooks().ParticlesUpdateHook, &ParticleSystem::BeginUpdateAll);
    EXPECT_EQ(GetPlayerLoopHooks().ParticlesFinishUpdateHook, &ParticleSystem::EndUpdateAll);
    EXPECT_EQ(GetGlobalCallbacks().sceneLoadComplete.GetCount(), sceneCallbacks + 1);
    // Without a frame list the module's sync and the scene update do nothing.
    GetParticlesModule()->SyncJobs();
    GetGlobalCallbacks().sceneLoadComplete.Invoke();

    RunModuleCallbacks(callbacks, ModuleCallbacks::kCleanup);
    EXPECT_EQ(GetParticlesModule(), nullptr);
    EXPECT_EQ(GetPlayerLoopHooks().ParticlesUpdateHook, nullptr);
    EXPECT_EQ(GetPlayerLoopHooks().ParticlesFinishUpdateHook, nullptr);
    EXPECT_EQ(GetGlobalCallbacks().sceneLoadComplete.GetCount(), sceneCallbacks);
}

class ParticleFrame : public ParticleSystemTest
{
protected:
    // The seed is set before Play, and random speeds and sizes make the particles depend on it, so
    // a change in the random draws shows in their description.
    ParticleSystem& MakePlaying(uint32_t seed, float rate = 60.0f)
    {
        ParticleSystem& system = MakeSystem([&](ParticleSystem& s) {
            s.GetReadOnlyState().randomSeed = seed;
            SetEmission(s, rate, 0.5f);
            InitialModule& initial = s.GetInitialModule();
            initial.gravityModifier = 0.0f;
            initial.startSpeed.SetMinMaxState(kMinMaxRandomBetweenScalars);
            initial.startSize.SetMinMaxState(kMinMaxRandomBetweenScalars);
        });
        system.Play(false);
        return system;
    }

    // Plays six systems, with rates from 100 to 600, for 20 frames of 1/30 s. A negative worker
    // count creates no scheduler, which leaves the work to the calling thread.
    std::string RunSystems(int workers)
    {
        if (workers >= 0)
            CreateJobScheduler(workers);
        std::vector<ParticleSystem*> systems;
        for (uint32_t seed = 1; seed <= 6; ++seed)
            systems.push_back(&MakePlaying(seed, 100.0f * float(seed)));
        for (int frame = 0; frame < 20; ++frame)
            Frame(1.0f / 30.0f);
        if (workers >= 0)
            DestroyJobScheduler();
        std::string text;
        for (ParticleSystem* system : systems)
            text += DescribeParticles(*system) + "--\n";
        return text;
    }

    dynamic_array<ParticleSystem*>& Listed() { return GetParticleSystemManager()->systems; }
};

TEST_F(ParticleFrame, JobsOnTheWorkersGiveTheParticlesOfTheCallingThread)
{
    const std::string alone = RunSystems(-1);
    const std::string one = RunSystems(1);
    const std::string three = RunSystems(3);
    // The separators alone make the text non-empty, so this looks for the bar, which only particle
    // lines contain; without it, runs with no particles would pass as equal.
    EXPECT_NE(alone.find('|'), std::string::npos);
    EXPECT_EQ(one, alone);
    EXPECT_EQ(three, alone);
}

// Two inactive systems side by side matter: taking out entry 0 puts another system in its place,
// and an update that stepped past that one would leave it listed or unprepared.
TEST_F(ParticleFrame, SystemsOnInactiveObjectsLeaveTheListAndTheRestArePreparedOnce)
{
    // Two listed systems whose objects are inactive, ahead of an active one.
    const auto listedInactive = [this]() -> ParticleSystem& {
        auto* system = static_cast<ParticleSystem*>(
            CreateObjectOfClass(ParticleSystem::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        MakeInactiveObject("Inactive").AddComponentInternal(system);
        ParticleSystem::AddToManager(*system);
        return *system;
    };
    ParticleSystem& first = listedInactive();
    ParticleSystem& second = listedInactive();
    ParticleSystem& third = MakePlaying(3);
    ASSERT_EQ(Listed().size(), 3u);
    m_Time->SetCaptureFramerate(30);
    m_Time->Update();
    ParticleSystem::BeginUpdateAll();
    ASSERT_EQ(Listed().size(), 1u);
    EXPECT_EQ(Listed()[0], &third);
    // Each system stores its own place in the list, which has to follow when entries move: the
    // third goes from index 2 to 0, and a removed system holds -1.
    EXPECT_EQ(third.managerIndex, 0);
    EXPECT_EQ(first.managerIndex, -1);
    EXPECT_EQ(second.managerIndex, -1);
    EXPECT_FALSE(third.GetState().firstUpdate);
    EXPECT_TRUE(third.GetState().jobMode);
    ParticleSystem::EndUpdateAll();
}

// The start of the frame and the sync both depend on the current frame time. A sync during a too
// short frame finishes nothing, so the flag stays set until one runs in a frame of normal length.
TEST_F(ParticleFrame, ATooShortFrameDoesNoParticleWorkAndTheSyncKeepsTheFrameInFlight)
{
    ParticleSystem& system = MakePlaying(1);
    Frame(0.00001f);
    EXPECT_TRUE(system.GetState().firstUpdate);
    EXPECT_FALSE(GetParticleSystemManager()->jobsInFlight);

    m_Time->SetCaptureFramerate(30);
    m_Time->Update();
    ParticleSystem::BeginUpdateAll();
    EXPECT_TRUE(GetParticleSystemManager()->jobsInFlight);
    m_Time->SetCaptureFramerate(100000);
    m_Time->Update();
    ParticleSystem::SyncJobs();
    EXPECT_TRUE(GetParticleSystemManager()->jobsInFlight);
    m_Time->SetCaptureFramerate(30);
    m_Time->Update();
    ParticleSystem::SyncJobs();
    EXPECT_FALSE(GetParticleSystemManager()->jobsInFlight);
}

// The flag marks a frame as begun, not work as pending, so it is set with both job groups empty
// and still needs a sync to clear it.
TEST_F(ParticleFrame, AnEmptyListSchedulesNothingAndTheSyncOnlyEndsTheFrame)
{
    ASSERT_TRUE(Listed().empty());
    m_Time->SetCaptureFramerate(30);
    m_Time->Update();
    ParticleSystem::BeginUpdateAll();
    ParticleSystemManager& manager = *GetParticleSystemManager();
    EXPECT_TRUE(manager.jobsInFlight);
    EXPECT_TRUE(manager.collisionJobs.IsEmpty());
    EXPECT_TRUE(manager.otherJobs.IsEmpty());
    ParticleSystem::SyncJobs();
    EXPECT_FALSE(manager.jobsInFlight);
    EXPECT_TRUE(Listed().empty());
}

// Colliding systems have a job group of their own, which is finished before BeginUpdateAll
// returns; the other group may run on until EndUpdateAll.
TEST_F(ParticleFrame, CollisionSystemsFinishTheirJobsInsideTheFirstHook)
{
    CreateJobScheduler(2);
    ParticleSystem& colliding = MakePlaying(1);
    colliding.GetCollisionModule().enabled = true;
    MakePlaying(2);
    m_Time->SetCaptureFramerate(30);
    m_Time->Update();
    ParticleSystem::BeginUpdateAll();
    EXPECT_TRUE(GetParticleSystemManager()->collisionJobs.IsEmpty());
    EXPECT_GT(colliding.GetParticleCount(), 0u);
    ParticleSystem::EndUpdateAll();
    EXPECT_TRUE(GetParticleSystemManager()->otherJobs.IsEmpty());
    DestroyJobScheduler();
}

class ParticleRayBudget : public ParticleFrame
{
protected:
    void SetUp() override
    {
        ParticleFrame::SetUp();
        // The settings are held by pointer, so SetBudget takes effect later without a new call,
        // and TearDown has to clear the pointer before m_Quality is destroyed.
        SetParticleQualitySettings(&m_Quality);
    }
    void TearDown() override
    {
        SetParticleQualitySettings(nullptr);
        ParticleFrame::TearDown();
    }

    void SetBudget(int budget) { m_Quality.budget = budget; }

    // A listed system of count particles colliding with the world.
    ParticleSystem& MakeColliding(size_t count, int quality)
    {
        // The system is never played: resizing the particle array is enough, as the budget goes by
        // particle count, collision type and quality.
        ParticleSystem& system = MakeSystem();
        CollisionModule& collision = system.GetCollisionModule();
        collision.enabled = true;
        collision.type = CollisionModule::kTypeWorld;
        collision.quality = quality;
        system.GetParticles().Resize(count);
        ParticleSystem::AddToManager(system);
        return system;
    }

    TestQualitySettings m_Quality;
};

// Three systems share 600 rays, at most 200 each at first. The small one takes 10 and the other
// two 200, which leaves 190 for the first in the list that still wants rays: 200 + 190 = 390.
// Quality 0 gets a ray per particle outside the shared budget, and the system of type 0 gets none
// and does not count in the division.
TEST_F(ParticleRayBudget, SharedRaysGoEvenlyFirstThenWhatIsLeftInListOrder)
{
    SetBudget(600);
    ParticleSystem& small = MakeColliding(10, 1);
    ParticleSystem& a = MakeColliding(500, 1);
    ParticleSystem& b = MakeColliding(500, 1);
    ParticleSystem& exact = MakeColliding(70, 0);
    ParticleSystem& planes = MakeColliding(40, 1);
    planes.GetCollisionModule().type = 0;
    ParticleSystem::UpdateCollisionBudgets();
    EXPECT_EQ(small.raycastBudget, 10);
    EXPECT_EQ(a.raycastBudget, 390);
    EXPECT_EQ(b.raycastBudget, 200);
    EXPECT_EQ(exact.raycastBudget, 70);
    EXPECT_EQ(planes.raycastBudget, 0);

    // A negative budget counts as no shared rays, while quality 0 is still served in full.
    SetBudget(-7);
    ParticleSystem::UpdateCollisionBudgets();
    EXPECT_EQ(a.raycastBudget, 0);
    EXPECT_EQ(exact.raycastBudget, 70);
}

// The countdown spans calls: a quality 2 system gets nothing on four updates and its rays on the
// fifth, here 50 for 50 particles, as the budget of 100 is larger.
TEST_F(ParticleRayBudget, QualityTwoGetsRaysOnOneFrameInFiveAndALowerQualityResetsAtOnce)
{
    SetBudget(100);
    ParticleSystem& system = MakeColliding(50, 2);
    std::vector<int> budgets;
    for (int frame = 0; frame < 10; ++frame)
    {
        ParticleSystem::UpdateCollisionBudgets();
        budgets.push_back(system.raycastBudget);
    }
    EXPECT_EQ(budgets, (std::vector<int>{0, 0, 0, 0, 50, 0, 0, 0, 0, 50}));
    // This eleventh update starts a new wait, so the drop to quality 0 comes in the middle of one
    // and has to clear the countdown too.
    ParticleSystem::UpdateCollisionBudgets();
    system.GetCollisionModule().quality = 0;
    ParticleSystem::UpdateCollisionBudgets();
    EXPECT_EQ(system.raycastBudget, 50);
    EXPECT_EQ(system.collisionFrameCountdown, 0);
}
} // namespace
