// The simulation of one system: sub-steps, the start delay, the cycle,
// emission into the buffer and its budget, ageing and killing, the spread of
// continuous particles over a step, the bounds, and the closed-form
// simulation against the stepped one.
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using namespace ParticleTest;

// Configures a system first and plays it afterwards. SetEmission runs before the test's own
// callback, so the callback can override its settings. The default lifetime of 10 s outlasts the
// short runs here, so counts change by emission and not by ageing.
class ParticlePipeline : public ParticleSystemTest
{
protected:
    // A playing system with a long-lived constant rate, started at speed 1.
    ParticleSystem& MakePlaying(float rate, float lifetime = 10.0f,
                                const std::function<void(ParticleSystem&)>& configure = nullptr)
    {
        ParticleSystem& system = MakeSystem([&](ParticleSystem& s) {
            SetEmission(s, rate, lifetime);
            if (configure)
                configure(s);
        });
        system.Play(false);
        return system;
    }
};

// The number of steps is the frame divided by 0.03 and rounded up: 0.1 needs 4 steps of 0.025, and
// 0.2 needs 7. A frame of exactly 0.03 stays whole, and an empty frame gives a step of 0.
TEST(ParticleSubSteps, FramesAreCutIntoEqualStepsOfAtMostThreeHundredths)
{
    const struct
    {
        float delta;
        float step;
    } cases[] = {{0.1f, 0.025f}, {0.03f, 0.03f}, {0.01f, 0.01f}, {0.2f, 0.2f / 7.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(ParticleSystem::ComputeSubStep(false, c.delta), c.step) << c.delta;
    // With the first argument true, the frame length of 0.5 plays no part in the result.
    EXPECT_FLOAT_EQ(ParticleSystem::ComputeSubStep(true, 0.5f), TimeManager::kDefaultFixedTimestep);
}

// Two frames use up 0.4 s of the delay. The third spends 0.1 s on the rest of it and has 0.1 s
// left, which holds three whole sub-steps of 0.2 / 7 = 0.0286 s; the remaining 0.0143 s waits in
// pendingTime.
TEST_F(ParticlePipeline, AStartDelayIdlesWholeFramesThenThePendingRestCarriesOver)
{
    ParticleSystem& system =
        MakePlaying(100.0f, 10.0f, [](ParticleSystem& s) { s.GetReadOnlyState().startDelay = 0.5f; });
    Step(system, 0.2f);
    Step(system, 0.2f);
    EXPECT_EQ(system.GetParticleCount(), 0u);
    EXPECT_EQ(system.GetState().cycleTime, 0.0f);
    EXPECT_NEAR(system.GetState().delayRemaining, 0.1f, 1e-6f);

    Step(system, 0.2f);
    // The sub-step is cut from the whole frame of 0.2 s, not from the 0.1 s left after the delay.
    const float step = 0.2f / 7.0f;
    EXPECT_NEAR(system.GetState().cycleTime, 3.0f * step, 1e-5f);
    EXPECT_NEAR(system.GetState().pendingTime, 0.1f - 3.0f * step, 1e-5f);
    EXPECT_EQ(system.GetState().delayRemaining, 0.0f);
    EXPECT_NEAR(double(system.GetParticleCount()), 100.0 * 3.0 * double(step), 1.0);
}

TEST_F(ParticlePipeline, SpeedZeroFreezesParticlesAndBounds)
{
    ParticleSystem& system = MakePlaying(50.0f);
    system.GetInitialModule().gravityModifier = 0.0f;
    Step(system, 0.1f);
    ASSERT_GT(system.GetParticleCount(), 0u);
    const std::string before = DescribeParticles(system);
    const ParticleBounds bounds = system.GetState().bounds;
    // The speed scales the frame time, so a frame at speed 0 covers no simulated time.
    system.GetReadOnlyState().speed = 0.0f;
    Step(system, 0.1f);
    EXPECT_EQ(DescribeParticles(system), before);
    EXPECT_EQ(system.GetState().bounds.max, bounds.max);
    EXPECT_EQ(system.GetState().bounds.min, bounds.min);
}

// A step of 0.025 s is worth one particle at rate 40, so emission in the closing step would show
// as a count one higher than before.
TEST_F(ParticlePipeline, ANonLoopingSystemStopsEmittingInTheStepThatReachesItsEnd)
{
    ParticleSystem& system = MakePlaying(40.0f, 10.0f, [](ParticleSystem& s) {
        s.GetReadOnlyState().looping = false;
        s.GetReadOnlyState().lengthInSec = 2.0f;
    });
    size_t before = 0;
    // The count is taken ahead of every step, so when the loop ends, before belongs to the step
    // that reached 2.0.
    while (system.GetState().cycleTime < 2.0f)
    {
        before = system.GetParticleCount();
        Step(system, 0.025f);
    }
    EXPECT_EQ(system.GetParticleCount(), before);
    EXPECT_TRUE(system.GetState().stopEmitting);
    EXPECT_TRUE(system.GetState().needRestart);
    Step(system, 0.025f);
    EXPECT_EQ(system.GetState().cycleTime, 2.0f);
    EXPECT_EQ(system.GetParticleCount(), before);
}

// 35 frames of 0.03 s make 1.05 s, so a cycle of 1 s has wrapped once and stands 0.05 s into the
// next. Each frame is short enough to be one sub-step.
TEST_F(ParticlePipeline, ALoopingStepAcrossTheEndWrapsOnceAndCountsALoop)
{
    ParticleSystem& system =
        MakePlaying(10.0f, 10.0f, [](ParticleSystem& s) { s.GetReadOnlyState().lengthInSec = 1.0f; });
    for (int i = 0; i < 35; ++i)
        Step(system, 0.03f);
    EXPECT_NEAR(system.GetState().cycleTime, 0.05f, 1e-4f);
    EXPECT_EQ(system.GetState().loopCount, 1);
    EXPECT_FALSE(system.GetState().stopEmitting);
}

TEST_F(ParticlePipeline, EmissionStopsAtTheBudgetAndKilledParticlesGiveTheirSlotToTheLast)
{
    ParticleSystem& system =
        MakePlaying(1000.0f, 10.0f, [](ParticleSystem& s) { s.GetInitialModule().maxNumParticles = 5; });
    Step(system, 0.1f);
    ASSERT_EQ(system.GetParticleCount(), 5u);
    Step(system, 0.1f);
    EXPECT_EQ(system.GetParticleCount(), 5u);

    // Particles merged from the added buffer may stand above the budget: emission adds none and removes none.
    system.GetAddedParticles().Resize(3);
    // The step merges the three added particles into the main buffer, 5 + 3 = 8, although the
    // budget is 5.
    Step(system, 0.1f);
    EXPECT_EQ(system.GetParticleCount(), 8u);
    system.GetParticles().Resize(5);

    ParticleSystemParticles& particles = system.GetParticles();
    const uint32_t lastSeed = particles.randomSeed[4];
    // An inverse lifetime of 1e7 stands for a life of 0.0000001 s, so this particle is past its
    // end in the next step.
    particles.invStartLifetime[1] = 1e7f;
    system.GetReadOnlyState().speed = 0.001f;
    system.GetEmissionModule().enabled = false;
    Step(system, 0.1f);
    ASSERT_EQ(system.GetParticleCount(), 4u);
    // The last particle moves into the freed slot, which keeps the buffer packed but changes its
    // order. An index held across a step may therefore name another particle.
    EXPECT_EQ(particles.randomSeed[1], lastSeed);
}

// The step is under 0.03 s and so runs as one sub-step, and with gravity off the start speed alone
// moves the particles. Continuous particles come first in the buffer, at indices 0 to 3, and the
// burst follows at 4 and 5.
TEST_F(ParticlePipeline, ContinuousParticlesAreSpreadOverTheStepAndBurstsStartAtItsEnd)
{
    // Four particles a step of 0.02 s, and a burst of two at time 0.
    ParticleSystem& system = MakePlaying(200.0f, 10.0f, [](ParticleSystem& s) {
        EmissionModule& emission = s.GetEmissionModule();
        emission.m_BurstCount = 1;
        emission.cnt[0] = 2;
        s.GetInitialModule().gravityModifier = 0.0f;
    });
    Step(system, 0.02f);
    const ParticleSystemParticles& particles = system.GetParticles();
    ASSERT_EQ(particles.GetCount(), 6u);
    // The k-th continuous particle has lived (k + accumulator) / 4 of the step,
    // moving at start speed 1 along z; the burst has not moved.
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(particles.position[k].z, 0.02f * float(k) / 4.0f, 1e-6f) << k;
    EXPECT_EQ(particles.position[4].z, 0.0f);
    EXPECT_EQ(particles.position[5].z, 0.0f);
    EXPECT_EQ(particles.lifetime[5], 0.0f);
}

TEST_F(ParticlePipeline, DistanceEmissionFollowsTheEmitterAndAStillEmitterEmitsNothing)
{
    ParticleSystem& system = MakePlaying(10.0f, 10.0f, [](ParticleSystem& s) {
        s.GetReadOnlyState().moveWithTransform = false;
        s.GetEmissionModule().m_Type = EmissionModule::kRateOverDistance;
        s.GetEmissionModule().m_BurstCount = 1;
    });
    Transform& transform = *system.GetGameObjectPtr()->GetTransform();
    Step(system, 0.1f);
    Step(system, 0.1f);
    EXPECT_EQ(system.GetParticleCount(), 0u);
    // One unit in a frame: ten particles a unit.
    transform.SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    // The emitter's speed is 1 / 0.1 = 10 units a second. The frame is cut into four sub-steps
    // worth 2.5 particles each, and the carried fraction brings the sum to 10.
    Step(system, 0.1f);
    EXPECT_EQ(system.GetParticleCount(), 10u);
    EXPECT_NEAR(system.GetState().emitterVelocity.x, 10.0f, 1e-4f);
}

TEST_F(ParticlePipeline, BoundsAreZeroWhenEmptyThePointsWithASizeMarginOrTheClosedForm)
{
    ParticleSystem& system = MakePlaying(100.0f, 2.0f, [](ParticleSystem& s) {
        s.GetInitialModule().startSize.SetScalar(2.0f);
        s.GetInitialModule().startSpeed.SetScalar(3.0f);
    });
    // Called before the first step, while there are no particles: the bounds collapse to the
    // origin and get no size margin.
    system.UpdateBounds(system.GetParticles());
    EXPECT_EQ(system.GetState().bounds.min, Vector3f());
    EXPECT_EQ(system.GetState().bounds.max, Vector3f());

    Step(system, 0.1f);
    ASSERT_GT(system.GetParticleCount(), 0u);
    const ParticleSystemParticles& particles = system.GetParticles();
    float farthest = 0.0f;
    for (size_t i = 0; i < particles.GetCount(); ++i)
        farthest = std::max(farthest, particles.position[i].z);
    // The particles travel along z, so x shows the bare margin: a size of 2 adds 1.42 on either
    // side, and z adds the same beyond the farthest particle.
    EXPECT_NEAR(system.GetState().bounds.max.z, farthest + 1.42f, 1e-5f);
    EXPECT_NEAR(system.GetState().bounds.min.x, -1.42f, 1e-5f);

    // The closed form: the travel of a whole life, without gravity here.
    system.GetState().proceduralCapable = true;
    system.GetState().proceduralInvalid = false;
    system.UpdateBounds(particles);
    // A life of 2 s at speed 3 travels 6 units, so the far side lies at 7.42 however young the
    // particles are.
    EXPECT_NEAR(system.GetState().bounds.max.z, 2.0f * 3.0f + 1.42f, 1e-5f);
    EXPECT_NEAR(system.GetState().bounds.min.z, -1.42f, 1e-5f);
}
} // namespace

namespace
{
using namespace ParticleTest;

// Makes systems with equal settings and seed that differ in the proceduralCapable flag, so the
// closed form can be checked against the stepped run. The start speed acts along z; zeroing two
// axes of each module leaves y to the force and x to the velocity.
class ProceduralSimulation : public ParticleSystemTest
{
protected:
    // A system whose motion has a closed form: a start speed, a force, a
    // velocity and a spin over the lifetime; closed-form simulates when asked.
    ParticleSystem& MakeClosedForm(bool procedural, float lifetime)
    {
        ParticleSystem& system = MakeSystem([&](ParticleSystem& s) {
            s.GetReadOnlyState().randomSeed = 17;
            SetEmission(s, 20.0f, lifetime);
            s.GetInitialModule().startSpeed.SetScalar(2.0f);
            s.GetForceModule().enabled = true;
            s.GetForceModule().x.SetScalar(0.0f);
            s.GetForceModule().z.SetScalar(0.0f);
            s.GetVelocityModule().enabled = true;
            s.GetVelocityModule().y.SetScalar(0.0f);
            s.GetVelocityModule().z.SetScalar(0.0f);
            s.GetRotationModule().enabled = true;
            s.GetRotationModule().curve.SetScalar(3.0f);
        });
        // Checked for the stepped system too: its settings allow the closed form, and the flag set
        // below is what holds it back.
        EXPECT_TRUE(system.CanSimulateProcedurally());
        system.GetState().proceduralCapable = procedural;
        return system;
    }

    // The particles by seed: the two simulations order them apart.
    static std::map<uint32_t, size_t> BySeed(const ParticleSystemParticles& particles)
    {
        // Two particles with the same seed would share an entry, and the later index would replace
        // the earlier.
        std::map<uint32_t, size_t> bySeed;
        for (size_t i = 0; i < particles.GetCount(); ++i)
            bySeed[particles.randomSeed[i]] = i;
        return bySeed;
    }
};

TEST_F(ProceduralSimulation, TheClosedFormGivesTheParticlesOfTheSteppedSimulation)
{
    ParticleSystem& stepped = MakeClosedForm(false, 10.0f);
    ParticleSystem& closed = MakeClosedForm(true, 10.0f);
    stepped.Simulate(1.0f, true);
    closed.Simulate(1.0f, true);
    // The records show which path ran: stepping leaves none, the closed form keeps them.
    EXPECT_TRUE(stepped.GetState().proceduralRecords.empty());
    EXPECT_FALSE(closed.GetState().proceduralRecords.empty());
    const ParticleSystemParticles& a = stepped.GetParticles();
    const ParticleSystemParticles& b = closed.GetParticles();
    ASSERT_EQ(a.GetCount(), 20u);
    ASSERT_EQ(b.GetCount(), a.GetCount());
    const auto aBySeed = BySeed(a);
    const auto bBySeed = BySeed(b);
    for (const auto& [seed, i] : aBySeed)
    {
        // Has to pass before at() below, which throws on a missing key.
        ASSERT_EQ(bBySeed.count(seed), 1u) << seed;
        const size_t j = bBySeed.at(seed);
        EXPECT_NEAR(a.lifetime[i], b.lifetime[j], 1e-3f) << seed;
        // The stepped force lags its closed form by half a step's worth.
        EXPECT_NEAR(Magnitude(a.position[i] - b.position[j]), 0.0f, 0.02f) << seed;
        EXPECT_NEAR(Magnitude(a.velocity[i] - b.velocity[j]), 0.0f, 1e-3f) << seed;
        EXPECT_NEAR(a.rotation[i], b.rotation[j], 1e-3f) << seed;
    }
}

// At rate 20 the particles start 0.05 s apart, so the ages nearest the lifetime of 0.33 s are
// about 0.30 and 0.35. A small timing difference between the two runs then does not change which
// particles are alive.
TEST_F(ProceduralSimulation, RecordsWhoseParticlesAllDiedAreDropped)
{
    // A lifetime off the emission's spacing keeps every particle off the edge of death.
    ParticleSystem& stepped = MakeClosedForm(false, 0.33f);
    ParticleSystem& closed = MakeClosedForm(true, 0.33f);
    stepped.Simulate(1.0f, true);
    closed.Simulate(1.0f, true);
    EXPECT_EQ(closed.GetParticleCount(), stepped.GetParticleCount());
    const auto& records = closed.GetState().proceduralRecords;
    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(records.empty());
    for (const ProceduralEmissionRecord& record : records)
        EXPECT_LT(record.age, 0.33f + 0.02f) << record.time;
    // A clear forgets them.
    closed.Clear(false);
    EXPECT_TRUE(closed.GetState().proceduralRecords.empty());
}
} // namespace
