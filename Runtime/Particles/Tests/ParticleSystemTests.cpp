// The particle system component: play, stop, clear, simulate and prewarm,
// awake and deactivation, the stored form with its clamps, and the
// automatic seed.
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"
#include "TestSupport/FreshProcess.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
using namespace ParticleTest;

// Adds helpers to the shared fixture. MakeLongLived gives a system that overlaps its own cycles,
// OldestAge shows whether simulated time reached the particles, and IsListed shows whether the
// frame update will find the system.
class ParticleSystemComponent : public ParticleSystemTest
{
protected:
    // A looping system of duration 2 whose particles live 5 s, 10 a second.
    ParticleSystem& MakeLongLived(bool prewarm, float startDelay = 0.0f)
    {
        return MakeSystem([&](ParticleSystem& system) {
            // looping isn't set here, so it keeps its default; a test that needs a system to end
            // must turn it off itself. The fixed seed makes the runs repeatable.
            ParticleSystemReadOnlyState& ro = system.GetReadOnlyState();
            ro.lengthInSec = 2.0f;
            ro.prewarm = prewarm;
            ro.startDelay = startDelay;
            ro.randomSeed = 7;
            // Particles outlive the 2 s cycle, so a system that has run long enough holds those of
            // several cycles at once: 10 a second for 5 s levels off at about 50.
            SetEmission(system, 10.0f, 5.0f);
        });
    }

    // The lifetime array holds how far each particle has got, as a percentage of its life and not
    // in seconds: a 5 s particle near its end reads above 95. An empty array gives 0, because
    // max_element would then return end(), which can't be dereferenced.
    static float OldestAge(ParticleSystem& system)
    {
        const auto& ages = system.GetParticles().lifetime;
        return ages.empty() ? 0.0f : *std::max_element(ages.begin(), ages.end());
    }

    // Both records of membership must agree: the manager's list holds the pointer, and the
    // system's own index isn't negative. The result is false as soon as either one says no.
    static bool IsListed(const ParticleSystem& system)
    {
        const auto& systems = GetParticleSystemManager()->systems;
        return std::find(systems.begin(), systems.end(), &system) != systems.end() && system.managerIndex >= 0;
    }
};

TEST_F(ParticleSystemComponent, ALoopingPrewarmSimulatesOneLifetimeFromTheMatchingCycleTime)
{
    ParticleSystem& system = MakeLongLived(true);
    float simulated = 0.0f;
    // The start is chosen so that the simulated stretch ends on a cycle boundary. One lifetime of
    // 5 s from cycle time 1 ends at 6, which is three cycles of 2 s, so Play finds the cycle back
    // at 0.
    ASSERT_TRUE(system.ComputePrewarmStart(0.0f, simulated));
    EXPECT_FLOAT_EQ(simulated, 5.0f);
    EXPECT_FLOAT_EQ(system.GetState().cycleTime, 1.0f);

    system.Play(true);
    // Five seconds of ten a second, the oldest near the end of its life.
    EXPECT_NEAR(double(system.GetParticleCount()), 50.0, 2.0);
    // A count of 50 alone wouldn't prove that the particles aged; the oldest must also have lived
    // through almost the whole simulated stretch.
    EXPECT_GT(OldestAge(system), 95.0f);
    EXPECT_NEAR(system.GetState().cycleTime, 0.0f, 1e-3f);
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_TRUE(IsListed(system));
}

TEST_F(ParticleSystemComponent, APrewarmTakesTheStartDelayOnceAndTheNextFrameWaitsItAgain)
{
    ParticleSystem& system = MakeLongLived(true, 1.0f);
    system.Play(true);
    EXPECT_NEAR(double(system.GetParticleCount()), 50.0, 2.0);
    // Kept for an exact comparison: even one small step of ageing in the next frame would change
    // it.
    const float oldest = OldestAge(system);
    Frame(0.5f);
    // The frame only waited: nothing aged.
    EXPECT_EQ(OldestAge(system), oldest);
    // The full delay of 1 s was still to be waited after the prewarm, and the frame took 0.5 s
    // from it.
    EXPECT_FLOAT_EQ(system.GetState().delayRemaining, 0.5f);
}

TEST_F(ParticleSystemComponent, ASimulatePastEverythingAliveLeavesANonLoopingSystemCleared)
{
    ParticleSystem& system = MakeLongLived(false);
    system.GetReadOnlyState().looping = false;
    system.Simulate(1.0f, true);
    ASSERT_GT(system.GetParticleCount(), 0u);
    // Without looping, emission ends after the 2 s cycle and the last particle dies by about 7 s,
    // so 100 s is far beyond anything alive.
    system.Simulate(100.0f, true);
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_FALSE(system.IsPlaying());
    EXPECT_TRUE(system.GetState().stopEmitting);
    // The run is over, so the next Play has to begin a new cycle. Compare the following test,
    // where the flag stays false and Play carries on from the simulated time.
    EXPECT_TRUE(system.GetState().needRestart);
    EXPECT_FALSE(IsListed(system));
}

TEST_F(ParticleSystemComponent, PlayAfterASimulateResumesFromTheSimulatedTimeWithItsParticles)
{
    ParticleSystem& system = MakeLongLived(false);
    // 0.7 s lies inside the first 2 s cycle, so the cycle time equals the simulated time with no
    // wrap.
    system.Simulate(0.7f, true);
    const size_t count = system.GetParticleCount();
    EXPECT_NEAR(system.GetState().cycleTime, 0.7f, 1e-4f);
    EXPECT_FALSE(system.IsPlaying());
    EXPECT_FALSE(system.GetState().needRestart);
    // Simulate advances the system on the spot without joining the frame list, so later frames
    // don't move it until Play lists it.
    EXPECT_FALSE(IsListed(system));

    system.Play(true);
    EXPECT_NEAR(system.GetState().cycleTime, 0.7f, 1e-4f);
    EXPECT_EQ(system.GetParticleCount(), count);
    EXPECT_TRUE(IsListed(system));
}

TEST_F(ParticleSystemComponent, StopLetsTheParticlesRunOutThenTheFrameUnlistsTheSystem)
{
    // At 20 a second and 0.3 s each, about 6 particles are alive once the system has run longer
    // than one lifetime.
    ParticleSystem& system = MakeSystem([](ParticleSystem& s) { SetEmission(s, 20.0f, 0.3f); });
    system.Play(true);
    // Set as soon as the system plays, which is why the second Play below starts the cycle at 0
    // instead of resuming it.
    EXPECT_TRUE(system.GetState().needRestart);
    for (int i = 0; i < 10; ++i)
        Frame(0.05f);
    ASSERT_GT(system.GetParticleCount(), 0u);
    // A play while playing restarts the cycle and keeps the particles.
    const size_t count = system.GetParticleCount();
    system.Play(true);
    EXPECT_EQ(system.GetState().cycleTime, 0.0f);
    EXPECT_EQ(system.GetParticleCount(), count);

    // Stop ends emission only. One frame of 0.05 s later some particles still have life left, so
    // the system counts as playing; ten more frames add 0.5 s, longer than the 0.3 s lifetime, and
    // the frame that finds none left takes it off the list.
    system.Stop();
    Frame(0.05f);
    EXPECT_GT(system.GetParticleCount(), 0u);
    EXPECT_TRUE(system.IsPlaying());
    for (int i = 0; i < 10; ++i)
        Frame(0.05f);
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_FALSE(system.IsPlaying());
    EXPECT_FALSE(IsListed(system));
}

TEST_F(ParticleSystemComponent, AwakeFromCodeDoesNotPlayAndDeactivationClearsAndUnlists)
{
    ParticleSystem& system = MakeSystem([](ParticleSystem& s) { SetEmission(s, 20.0f, 1.0f); });
    // Set after MakeSystem, which turns it off, so that only the two explicit awake calls below
    // can start the system.
    system.GetReadOnlyState().playOnAwake = true;
    system.AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_FALSE(system.IsPlaying());
    // The same setting now takes effect: the awake mode decides whether playOnAwake is honoured,
    // and activation honours it.
    system.AwakeAfterLoad(kActivateAwakeFromLoad);
    EXPECT_TRUE(system.IsPlaying());
    Frame(0.1f);
    ASSERT_GT(system.GetParticleCount(), 0u);

    // Unlike Stop, deactivation doesn't let particles run out. Those alive, with lives of 1 s, are
    // gone at once, without another frame.
    system.GetGameObjectPtr()->Deactivate(0);
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_FALSE(system.IsPlaying());
    EXPECT_FALSE(IsListed(system));
}

TEST_F(ParticleSystemComponent, ASystemDestroyedWhileListedLeavesTheList)
{
    ParticleSystem& first = MakeSystem();
    ParticleSystem& second = MakeSystem();
    first.Play(true);
    second.Play(true);
    GameObject* gameObject = first.GetGameObjectPtr();
    // Detached before it is deleted, so that the game object keeps no entry for a component that
    // no longer exists.
    gameObject->RemoveComponentAtIndex(gameObject->GetComponentIndex(&first));
    DeleteObject(&first);
    ASSERT_EQ(GetParticleSystemManager()->systems.size(), 1u);
    EXPECT_EQ(GetParticleSystemManager()->systems[0], &second);
    // The second system was listed after the first and moves down to position 0. Its stored index
    // must follow, since it has to match its place in the list.
    EXPECT_EQ(second.managerIndex, 0);
    // A frame after the removal makes the update walk the shortened list.
    Frame(0.1f);
}

TEST_F(ParticleSystemComponent, ContextDefaultsLogThatTheRendererCannotBeAdded)
{
    ParticleSystem& system = MakeSystem();
    const int components = system.GetGameObjectPtr()->GetComponentCount();
    // Created after the system, so that the one expected line can come only from
    // ApplyContextDefaults.
    LogCapture console;
    system.ApplyContextDefaults();
    EXPECT_EQ(console.Lines().size(), 1u) << console.Text();
    EXPECT_EQ(system.GetGameObjectPtr()->GetComponentCount(), components);
}

TEST_F(ParticleSystemComponent, TheStoredFormListsTheMainSettingsThenTheSixteenModules)
{
    ParticleSystem& system = MakeSystem();
    TypeTree tree;
    BuildObjectTypeTree(system, sizeof(ParticleSystem), tree);
    // The whole dump is compared as text, so a field that is added, renamed, moved or resized
    // fails here, as does a changed flag. Stored data depends on this order.
    EXPECT_EQ(DumpTypeTree(tree, 1), "1 PPtr<GameObject> m_GameObject 12 0x10041\n"
                                     "1 float lengthInSec 4 0x0\n"
                                     "1 float startDelay 4 0x0\n"
                                     "1 float speed 4 0x0\n"
                                     "1 unsigned int randomSeed 4 0x0\n"
                                     "1 bool looping 1 0x0\n"
                                     "1 bool prewarm 1 0x0\n"
                                     "1 bool playOnAwake 1 0x0\n"
                                     "1 bool moveWithTransform 1 0x0\n"
                                     "1 InitialModule InitialModule -1 0x8000\n"
                                     "1 ShapeModule ShapeModule 50 0x8000\n"
                                     "1 EmissionModule EmissionModule -1 0x8000\n"
                                     "1 SizeModule SizeModule -1 0x8000\n"
                                     "1 RotationModule RotationModule -1 0x8000\n"
                                     "1 ColorModule ColorModule 143 0x8000\n"
                                     "1 UVModule UVModule -1 0x8000\n"
                                     "1 VelocityModule VelocityModule -1 0x8000\n"
                                     "1 ForceModule ForceModule -1 0x8000\n"
                                     "1 ExternalForcesModule ExternalForcesModule 5 0x8000\n"
                                     "1 ClampVelocityModule ClampVelocityModule -1 0x8000\n"
                                     "1 SizeBySpeedModule SizeBySpeedModule -1 0x8000\n"
                                     "1 RotationBySpeedModule RotationBySpeedModule -1 0x8000\n"
                                     "1 ColorBySpeedModule ColorBySpeedModule 151 0x8000\n"
                                     "1 CollisionModule CollisionModule 110 0x8000\n"
                                     "1 SubModule SubModule 73 0x8000\n");
}

// Replaces the four bytes of a float written with a marker value.
void PatchFloat(std::vector<uint8_t>& bytes, float marker, float value)
{
    // Works on the raw bytes through memcpy, because a float in the stream need not be aligned.
    // Only the first match is replaced, so each marker must be a value that appears nowhere
    // earlier in the data.
    uint8_t pattern[4];
    std::memcpy(pattern, &marker, 4);
    auto at = std::search(bytes.begin(), bytes.end(), pattern, pattern + 4);
    // A failed assertion returns from this helper only; the calling test goes on.
    ASSERT_NE(at, bytes.end()) << "no marker " << marker;
    std::memcpy(&*at, &value, 4);
}

TEST_F(ParticleSystemComponent, ReadingClampsTheSettingsOutOfRange)
{
    ParticleSystem& written = MakeSystem();
    // Each setting gets its own marker, a value that binary floats hold exactly, so its bytes can
    // be found again in the stream. The values are in range here; the bad ones are patched in
    // after writing.
    written.GetReadOnlyState().lengthInSec = 7.25f;
    written.GetReadOnlyState().speed = 7.5f;
    written.GetInitialModule().startLifetime.SetScalar(7.75f);
    EmissionModule& emission = written.GetEmissionModule();
    emission.m_BurstCount = 4;
    emission.time[0] = 6.25f;
    emission.time[3] = 6.5f;
    emission.rate.SetScalar(6.75f);
    std::vector<uint8_t> bytes = WriteObjectToBytes(written);
    // Copied before the patches below, while the lifetime marker 7.75 is still there to be found.
    // This copy tests the upper limit, the other one the lower limits.
    std::vector<uint8_t> longLived = bytes;
    PatchFloat(longLived, 7.75f, 1e6f);
    PatchFloat(bytes, 7.25f, 0.0f);
    PatchFloat(bytes, 7.5f, -2.0f);
    PatchFloat(bytes, 7.75f, 0.01f);
    PatchFloat(bytes, 6.25f, -1.0f);
    PatchFloat(bytes, 6.75f, -5.0f);
    // m_BurstCount is the byte after the last burst time.
    uint8_t lastTime[4];
    const float marker = 6.5f;
    std::memcpy(lastTime, &marker, 4);
    auto burstCount = std::search(bytes.begin(), bytes.end(), lastTime, lastTime + 4) + 4;
    *burstCount = 9;

    // Read into a system of no game object: the stored reference is the written one's.
    ScopedObject<ParticleSystem> scoped;
    ParticleSystem& read = *scoped;
    ReadObjectFromBytes(bytes, read);
    // Each patched value comes back at its nearest limit: length 0 becomes 0.1, speed -2 becomes
    // 0, lifetime 0.01 becomes 0.05, and a burst count of 9 becomes 4.
    EXPECT_FLOAT_EQ(read.GetReadOnlyState().lengthInSec, 0.1f);
    EXPECT_EQ(read.GetReadOnlyState().speed, 0.0f);
    EXPECT_FLOAT_EQ(read.GetInitialModule().startLifetime.GetScalar(), 0.05f);
    EXPECT_TRUE(read.GetInitialModule().startLifetime.IsOptimized());
    EXPECT_EQ(read.GetEmissionModule().m_BurstCount, 4);
    EXPECT_EQ(read.GetEmissionModule().time[0], 0.0f);
    EXPECT_EQ(read.GetEmissionModule().rate.GetScalar(), 0.0f);
    EXPECT_TRUE(read.GetState().proceduralCapable);
    EXPECT_TRUE(read.GetState().proceduralInvalid);

    ScopedObject<ParticleSystem> longLivedRead;
    ReadObjectFromBytes(longLived, *longLivedRead);
    // The upper limit: 1e6 is cut to 100000.
    EXPECT_EQ(longLivedRead->GetInitialModule().startLifetime.GetScalar(), 100000.0f);
}

TEST_F(ParticleSystemComponent, TheFirstAutomaticSeedIs4920)
{
    // Automatic seeds come from a sequence shared by the process, so a system made by an earlier
    // test could already have taken the first one. The parent process returns here and the child
    // runs the body.
    if (RunTestInFreshProcess())
        return;
    // Returns a configure step that holds its own copy of the seed. MakeSystem runs it before the
    // component is added, so the seed is in place when the system wakes; 0 asks for an automatic
    // one. Random sizes make the particles show which seed was used.
    const auto configure = [](uint32_t seed) {
        return [seed](ParticleSystem& system) {
            system.GetReadOnlyState().randomSeed = seed;
            SetEmission(system, 40.0f, 1.0f);
            system.GetInitialModule().startSize.SetMinMaxState(kMinMaxRandomBetweenScalars);
        };
    };
    // The automatic one wakes first and takes the first seed for its initial module.
    ParticleSystem& automatic = MakeSystem(configure(0));
    ParticleSystem& explicitSeed = MakeSystem(configure(4920));
    for (ParticleSystem* system : {&automatic, &explicitSeed})
    {
        system->Play(false);
        // Both systems get one identical step of 0.25 s, which at 40 a second emits about 10
        // particles.
        Step(*system, 0.25f);
    }
    // Guards the comparison below, which two empty systems would also pass.
    ASSERT_GT(automatic.GetParticleCount(), 5u);
    EXPECT_EQ(DescribeParticles(automatic), DescribeParticles(explicitSeed));
}
} // namespace
