// The emission module's counts and bursts, and the initial module's start
// values, seeds and gravity.
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"
#include "TestSupport/FreshProcess.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace ParticleTest;

// Holds the two counts that Emit writes through its reference arguments: total includes burst
// particles and rate leaves them out, as the burst test's total of 3 with a rate of 0 shows.
struct EmitResult
{
    uint64_t total;
    uint64_t rate;
};

EmitResult EmitStep(ParticleEmissionState& state, const EmissionModule& module, float from, float to,
                    float duration = 2.0f, Vector3f velocity = Vector3f())
{
    EmitResult result{};
    EmissionModule::Emit(state, result.total, result.rate, module, velocity, from, to, to - from, duration);
    return result;
}

// At 5 particles a second, a step of 0.1 s is worth half a particle. The fraction is kept in
// state.accumulator, so the same state has to go through all four steps: the first half emits
// nothing, the second completes one particle and leaves 0.
TEST(EmissionModule, HalfAParticleAStepEmitsEverySecondStep)
{
    EmissionModule module;
    module.rate.SetScalar(5.0f);
    ParticleEmissionState state;
    std::vector<uint64_t> counts;
    std::vector<float> accumulators;
    for (int step = 0; step < 4; ++step)
    {
        counts.push_back(EmitStep(state, module, 0.1f * float(step), 0.1f * float(step + 1)).total);
        accumulators.push_back(state.accumulator);
    }
    EXPECT_EQ(counts, (std::vector<uint64_t>{0, 1, 0, 1}));
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(accumulators[i], i % 2 == 0 ? 0.5f : 0.0f, 1e-5f) << i;
    // The spacing is the inverse of the particles a step is worth: 1 / (5 * 0.1) = 2 here, and 1 /
    // (40 * 0.1) = 0.25 below.
    EXPECT_NEAR(state.spacing, 2.0f, 1e-4f);

    module.rate.SetScalar(40.0f);
    EmitStep(state, module, 0.0f, 0.1f);
    EXPECT_FLOAT_EQ(state.spacing, 0.25f);
    // A step worth no particles has no inverse; the spacing is then exactly 1.
    module.rate.SetScalar(0.0f);
    EmitStep(state, module, 0.0f, 0.1f);
    EXPECT_EQ(state.spacing, 1.0f);
}

// A step covers the span from its start up to, but not including, its end. When to lies before
// from, the step has wrapped: from 1.95 to 0.05 it takes in both the burst at 2.0 and the one at
// 0.0, giving 5 + 3 = 8.
TEST(EmissionModule, BurstsCountFromTheStepStartUpToItsEndAndAWrapReachesPastTheDuration)
{
    EmissionModule module;
    module.rate.SetScalar(0.0f);
    module.m_BurstCount = 2;
    module.cnt[0] = 3;
    module.time[0] = 0.0f;
    module.cnt[1] = 5;
    // Equal to EmitStep's default duration, so this burst needs a wrapping step to fire: a step
    // that ends at 2.0 excludes it.
    module.time[1] = 2.0f;
    const struct
    {
        float from;
        float to;
        uint64_t total;
    } cases[] = {
        {0.0f, 0.1f, 3},   // at the start of the first step
        {0.1f, 0.2f, 0},   //
        {1.9f, 2.0f, 0},   // a burst at the step's end waits
        {1.95f, 0.05f, 8}, // the wrapping step: the duration and the next cycle's start
    };
    for (const auto& c : cases)
    {
        ParticleEmissionState state;
        const EmitResult result = EmitStep(state, module, c.from, c.to);
        EXPECT_EQ(result.total, c.total) << c.from;
        EXPECT_EQ(result.rate, 0u);
    }
    // The cycle of a system that does not loop stops at its duration: no step
    // ever reaches past it.
    ParticleEmissionState state;
    EXPECT_EQ(EmitStep(state, module, 1.95f, 2.0f).total, 0u);
}

// A rate between 0 and 10 emits 10 in one second, so the count follows the upper curve and not a
// random pick between the two. In distance mode the same 10 counts per unit travelled, and the
// travel is speed times step length: 10 * 4 * 0.5 = 20.
TEST(EmissionModule, TheRateIsSampledAtItsMaximumAndDistanceModeNeedsAMovingEmitter)
{
    EmissionModule module;
    module.rate.SetMinMaxState(kMinMaxRandomBetweenScalars);
    module.rate.GetMinCurve().GetKeys()[0].value = 0.0f;
    module.rate.GetMaxCurve().GetKeys()[0].value = 10.0f;
    ParticleEmissionState state;
    EXPECT_EQ(EmitStep(state, module, 0.0f, 1.0f).total, 10u);

    module.m_Type = EmissionModule::kRateOverDistance;
    module.m_BurstCount = 1;
    ParticleEmissionState still;
    EXPECT_EQ(EmitStep(still, module, 0.0f, 0.5f).total, 0u);
    ParticleEmissionState moving;
    // 10 a unit, 4 units a second, over 0.5 s.
    EXPECT_EQ(EmitStep(moving, module, 0.0f, 0.5f, 2.0f, Vector3f(0.0f, 4.0f, 0.0f)).total, 20u);
}

// Builds systems whose emission is a single burst, so a test knows in advance how many particles
// start. Randomize can be passed to MakeBurst as its configure callback, which runs after the
// burst settings and may override them.
class InitialModuleTest : public ParticleSystemTest
{
protected:
    // A system that emits count particles at once when played and stepped.
    ParticleSystem& MakeBurst(uint32_t seed, uint16_t count,
                              const std::function<void(ParticleSystem&)>& configure = nullptr)
    {
        return MakeSystem([&](ParticleSystem& system) {
            system.GetReadOnlyState().randomSeed = seed;
            EmissionModule& emission = system.GetEmissionModule();
            emission.rate.SetScalar(0.0f);
            emission.m_BurstCount = 1;
            emission.cnt[0] = count;
            if (configure)
                configure(system);
        });
    }

    static void Randomize(ParticleSystem& system)
    {
        InitialModule& initial = system.GetInitialModule();
        for (MinMaxCurve* curve :
             {&initial.startLifetime, &initial.startSize, &initial.startRotation, &initial.startSpeed})
        {
            curve->SetMinMaxState(kMinMaxRandomBetweenScalars);
            curve->GetMinCurve().GetKeys()[0].value = 1.0f;
            curve->GetMaxCurve().GetKeys()[0].value = 3.0f;
            curve->BuildOptimizedCurves();
        }
        initial.startColor.minMaxState = kMinMaxGradientRandomBetweenColors;
        // The max colour stays at its default. The seed test expects a channel of byte * 255 >> 8,
        // which relies on that default being 255 in every channel.
        initial.startColor.minColor = ColorRGBA32(0, 0, 0, 0);
    }
};

TEST_F(InitialModuleTest, EqualSeedsGiveEqualParticlesAndOtherSeedsOthers)
{
    ParticleSystem& a = MakeBurst(77, 20, Randomize);
    ParticleSystem& b = MakeBurst(77, 20, Randomize);
    ParticleSystem& c = MakeBurst(78, 20, Randomize);
    for (ParticleSystem* system : {&a, &b, &c})
    {
        system->Play(false);
        Step(*system, 0.05f);
    }
    ASSERT_EQ(a.GetParticleCount(), 20u);
    EXPECT_EQ(DescribeParticles(a), DescribeParticles(b));
    EXPECT_NE(DescribeParticles(a), DescribeParticles(c));

    // Five draws a particle: colour, size, lifetime, rotation, then the seed.
    ParticleRandom random(77);
    const ParticleSystemParticles& particles = a.GetParticles();
    for (size_t i = 0; i < 3; ++i)
    {
        // A second generator with the system's seed replays its stream, so these draws must be
        // taken in the module's order; a missed draw would shift the later comparisons. The start
        // speed is random as well, yet takes none of the five draws.
        const uint32_t colorDraw = random.Get();
        const uint32_t sizeDraw = random.Get();
        const uint32_t lifetimeDraw = random.Get();
        const uint32_t rotationDraw = random.Get();
        // Blends from 0 to 255 by the random byte, rounding down: 128 gives 128 * 255 >> 8 = 127,
        // and even 255 gives 254.
        const uint8_t channel = uint8_t(RandomByteFromOutput(colorDraw) * 255 >> 8);
        EXPECT_EQ(particles.color[i], ColorRGBA32(channel, channel, channel, channel)) << i;
        EXPECT_NEAR(particles.size[i], 1.0f + 2.0f * RandomFloatFromOutput(sizeDraw), 1e-6f) << i;
        EXPECT_NEAR(1.0f / particles.invStartLifetime[i], 1.0f + 2.0f * RandomFloatFromOutput(lifetimeDraw), 1e-5f);
        EXPECT_NEAR(particles.rotation[i], 1.0f + 2.0f * RandomFloatFromOutput(rotationDraw), 1e-6f);
        // The fifth draw happens inside this check. Without it the next particle's colour would be
        // compared with the draw that made this one's seed.
        EXPECT_EQ(particles.randomSeed[i], random.Get()) << i;
    }
}

TEST_F(InitialModuleTest, AnExpiredProceduralParticleStillTakesItsFourDraws)
{
    ParticleSystem& system = MakeBurst(77, 1);
    InitialModule& initial = system.GetInitialModule();
    // Puts the module's generator at the start of the stream for seed 77, where the comparison
    // generator below begins.
    initial.ResetSeed(system.GetReadOnlyState());
    ParticleSystemParticles particles;
    // Two particles of lifetime 1 emitted 2 s ago: both gone, eight draws taken.
    ProceduralEmissionRecord expired{};
    expired.age = 2.0f;
    expired.count = 2;
    initial.StartProcedural(system.GetReadOnlyState(), particles, expired);
    EXPECT_EQ(particles.GetCount(), 0u);
    ProceduralEmissionRecord fresh{};
    fresh.count = 1;
    initial.StartProcedural(system.GetReadOnlyState(), particles, fresh);
    ASSERT_EQ(particles.GetCount(), 1u);
    ParticleRandom random(77);
    // An expired particle takes four draws but no fifth one for a seed, while a particle that is
    // kept takes the fifth too. The fresh particle's seed therefore comes after 2 * 4 + 4 = 12
    // other draws.
    for (int draw = 0; draw < 8 + 4; ++draw)
        random.Get();
    EXPECT_EQ(particles.randomSeed[0], random.Get());
    // The lifetime array holds the time already lived, not the time left.
    EXPECT_EQ(particles.lifetime[0], 0.0f);
}

TEST_F(InitialModuleTest, StartSpeedAndInheritedVelocitySetTheStartVelocity)
{
    ParticleSystem& system = MakeBurst(5, 4, [](ParticleSystem& s) {
        s.GetReadOnlyState().moveWithTransform = false;
        s.GetInitialModule().startSpeed.SetScalar(2.0f);
        s.GetInitialModule().inheritVelocity = 0.5f;
        s.GetInitialModule().startSize.SetScalar(-1.0f);
    });
    Transform& transform = *system.GetGameObjectPtr()->GetTransform();
    system.Play(false);
    // A still first frame, then a frame that moves the emitter by 0.4 along x.
    system.GetEmissionModule().enabled = false;
    Step(system, 0.1f);
    system.GetEmissionModule().enabled = true;
    transform.SetPosition(Vector3f(0.4f, 0.0f, 0.0f));
    // Rewinds the cycle so that the next step starts at 0 and its span contains the burst.
    system.GetState().cycleTime = 0.0f;
    Step(system, 0.1f);
    const ParticleSystemParticles& particles = system.GetParticles();
    ASSERT_EQ(particles.GetCount(), 4u);
    // Moving 0.4 in 0.1 s is 4 units a second, of which half is inherited. The start speed of 2
    // goes along z.
    EXPECT_NEAR(particles.velocity[0].x, 0.5f * 4.0f, 1e-4f);
    EXPECT_NEAR(particles.velocity[0].z, 2.0f, 1e-4f);
    EXPECT_EQ(particles.size[0], 0.0f);
}

TEST_F(InitialModuleTest, AShortestLifetimeDiesInItsFirstStep)
{
    ParticleSystem& system =
        MakeBurst(5, 4, [](ParticleSystem& s) { s.GetInitialModule().startLifetime.SetScalar(0.000001f); });
    system.Play(false);
    Step(system, 0.02f);
    // The burst's particles have age 0 after their start step; the next step kills them.
    ASSERT_EQ(system.GetParticleCount(), 4u);
    // The start lifetime of 0.000001 s is raised to 0.00001 s, whose inverse is 100000.
    EXPECT_EQ(system.GetParticles().invStartLifetime[0], 100000.0f);
    system.GetEmissionModule().enabled = false;
    Step(system, 0.02f);
    EXPECT_EQ(system.GetParticleCount(), 0u);
}

TEST_F(InitialModuleTest, GravityWithoutPhysicsIsTheDefaultAndItsWarningComesOnce)
{
    // The warning comes once per process, so an earlier test could have used it up; a process of
    // its own makes the count of 1 dependable.
    if (RunTestInFreshProcess())
        return;
    LogCapture console;
    ParticleSystem& system = MakeBurst(5, 3, [](ParticleSystem& s) { s.GetInitialModule().gravityModifier = 1.0f; });
    system.Play(false);
    Step(system, 0.02f);
    system.GetEmissionModule().enabled = false;
    const float before = system.GetParticles().velocity[0].y;
    Step(system, 0.02f);
    // Gravity of 9.81 over one step of 0.02 s changes the velocity by 0.1962 downwards.
    EXPECT_NEAR(before - system.GetParticles().velocity[0].y, 0.1962f, 1e-6f);
    ParticleSystem& other = MakeBurst(6, 3, [](ParticleSystem& s) { s.GetInitialModule().gravityModifier = 2.0f; });
    other.Play(false);
    Step(other, 0.02f);
    Step(other, 0.02f);
    EXPECT_EQ(console.Count("The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a "
                            "default value for gravity. Disable stripping in Player Settings to fix this."),
              1)
        << console.Text();
}

TEST_F(InitialModuleTest, ASystemInLocalSpaceGetsGravityInItsOwnAxes)
{
    ParticleSystem& system = MakeBurst(5, 1, [](ParticleSystem& s) { s.GetInitialModule().gravityModifier = 1.0f; });
    system.GetGameObjectPtr()->GetTransform()->SetRotation(EulerToQuaternion(Vector3f(0.0f, 0.0f, kQuarterTurn)));
    system.BeginUpdate(0.1f);
    LogCapture console;
    const Vector3f gravity = system.GetInitialModule().GetGravity(system.GetReadOnlyState(), system.GetState());
    // The emitter is turned a quarter about z, so world down (0, -1, 0) becomes (-1, 0, 0) in its
    // own axes.
    EXPECT_NEAR(gravity.x, -9.81f, 1e-5f);
    EXPECT_NEAR(gravity.y, 0.0f, 1e-5f);
    system.GetReadOnlyState().moveWithTransform = false;
    const Vector3f world = system.GetInitialModule().GetGravity(system.GetReadOnlyState(), system.GetState());
    EXPECT_NEAR(world.y, -9.81f, 1e-5f);
}
} // namespace
