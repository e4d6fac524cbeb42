// The modules that act on velocities and spins: the speed limit on the
// length and per axis, the velocity and the force in the system's or the
// world's space, the wind zones, and the rotation over age and by speed with
// their stored range.
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"
#include "Runtime/Particles/WindZones.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{
using namespace ParticleTest;

constexpr float kForceTolerance = 1e-4f;

// One particle at the start of its life, with the given velocity.
struct OneParticle
{
    explicit OneParticle(const Vector3f& velocity)
    {
        particles.Resize(1);
        particles.velocity[0] = velocity;
        particles.lifetime[0] = 0.0f;
        particles.invStartLifetime[0] = 1.0f;
        particles.randomSeed[0] = 42;
    }

    ParticleSystemParticles particles;
    ParticleSystemReadOnlyState ro;
    ParticleSystemState st;
};

TEST(ClampVelocityModule, TheLimitDampsTheExcessOnTheLengthOrOnEachAxis)
{
    ClampVelocityModule module;
    module.magnitude.SetScalar(4.0f);
    module.dampen = 0.5f;
    // Half the excess over one thirtieth of a second: 10 becomes 7.
    OneParticle length(Vector3f(6.0f, 0.0f, 8.0f));
    module.Update(length.ro, length.st, length.particles, 0, 1, 1.0f / 30.0f);
    EXPECT_NEAR(Magnitude(length.particles.velocity[0]), 7.0f, kForceTolerance);
    EXPECT_NEAR(length.particles.velocity[0].x / length.particles.velocity[0].z, 0.75f, kForceTolerance);

    // The animated velocity of the step counts and stays outside.
    OneParticle animated(Vector3f(0.0f, 0.0f, 0.0f));
    animated.particles.animatedVelocity[0] = Vector3f(0.0f, 0.0f, 10.0f);
    module.dampen = 1.0f;
    module.Update(animated.ro, animated.st, animated.particles, 0, 1, 0.02f);
    EXPECT_NEAR(animated.particles.velocity[0].z, -6.0f, kForceTolerance);

    module.separateAxis = true;
    for (MinMaxCurve* axis : {&module.x, &module.y, &module.z})
        axis->SetScalar(4.0f);
    OneParticle axes(Vector3f(-10.0f, 2.0f, 0.0f));
    module.Update(axes.ro, axes.st, axes.particles, 0, 1, 0.02f);
    EXPECT_NEAR(Magnitude(axes.particles.velocity[0] - Vector3f(-4.0f, 2.0f, 0.0f)), 0.0f, kForceTolerance);

    // No damping and no step change nothing.
    module.dampen = 0.0f;
    OneParticle undamped(Vector3f(-10.0f, 2.0f, 0.0f));
    module.Update(undamped.ro, undamped.st, undamped.particles, 0, 1, 0.02f);
    EXPECT_EQ(undamped.particles.velocity[0], Vector3f(-10.0f, 2.0f, 0.0f));

    // A total velocity too short for a direction ends as minus the animated velocity.
    module.separateAxis = false;
    OneParticle still(Vector3f(5e-6f, 0.0f, 0.0f));
    still.particles.animatedVelocity[0] = Vector3f(2e-6f, 0.0f, 0.0f);
    module.Update(still.ro, still.st, still.particles, 0, 1, 0.02f);
    EXPECT_EQ(still.particles.velocity[0], Vector3f(-2e-6f, 0.0f, 0.0f));
}

TEST(ClampVelocityModule, TheConsistencyStepKeepsTheDampingAShareAndTheLimitsAtLeastZero)
{
    struct Case
    {
        float dampen, limit;
        float wantDampen, wantLimit;
    } cases[] = {{2.0f, -3.0f, 1.0f, 0.0f}, {-0.5f, 0.0f, 0.0f, 0.0f}, {0.25f, 6.0f, 0.25f, 6.0f}};
    for (const Case& c : cases)
    {
        ClampVelocityModule module;
        module.dampen = c.dampen;
        for (MinMaxCurve* curve : {&module.x, &module.y, &module.z, &module.magnitude})
            curve->SetScalar(c.limit);
        module.CheckConsistency();
        EXPECT_EQ(module.dampen, c.wantDampen) << c.dampen;
        for (const MinMaxCurve* curve : {&module.x, &module.y, &module.z, &module.magnitude})
        {
            EXPECT_EQ(curve->GetScalar(), c.wantLimit) << c.limit;
            EXPECT_EQ(curve->GetOptimizedMax().Evaluate(0.5f), c.wantLimit) << c.limit;
        }
    }
}

class ParticleForces : public ParticleSystemTest
{
protected:
    // A system of one particle at rest at its origin, its transform turned by the angle about z.
    ParticleSystem& MakeTurned(float angle)
    {
        ParticleSystem& system = MakeSystem();
        system.GetGameObjectPtr()->GetTransform()->SetRotation(EulerToQuaternion(Vector3f(0.0f, 0.0f, angle)));
        ParticleSystemParticles& particles = system.GetParticles();
        particles.Resize(1);
        particles.invStartLifetime[0] = 1.0f;
        system.BeginUpdate(0.1f);
        return system;
    }
};

TEST_F(ParticleForces, AWorldForceOnALocalSystemActsInTheSystemsAxes)
{
    ParticleSystem& system = MakeTurned(3.1415927f);
    ForceModule& force = system.GetForceModule();
    force.inWorldSpace = true;
    force.x.SetScalar(0.0f);
    force.z.SetScalar(0.0f);
    force.Update(system.GetReadOnlyState(), system.GetState(), system.GetParticles(), 0, 1, 0.5f);
    const Vector3f& velocity = system.GetParticles().velocity[0];
    EXPECT_NEAR(velocity.y, -0.5f, kForceTolerance);
    EXPECT_NEAR(velocity.x, 0.0f, kForceTolerance);

    // In the system's own space it pushes along local +y.
    force.inWorldSpace = false;
    force.Update(system.GetReadOnlyState(), system.GetState(), system.GetParticles(), 0, 1, 0.5f);
    EXPECT_NEAR(velocity.y, 0.0f, kForceTolerance);
}

// Random between the constants 2 and 4, with the polynomial forms built.
void SetRandomBetweenTwoAndFour(MinMaxCurve& curve)
{
    curve.SetMinMaxState(kMinMaxRandomBetweenScalars);
    curve.GetMinCurve().GetKeys()[0].value = 2.0f;
    curve.GetMinCurve().GetKeys()[1].value = 2.0f;
    curve.GetMaxCurve().GetKeys()[0].value = 4.0f;
    curve.GetMaxCurve().GetKeys()[1].value = 4.0f;
    curve.BuildOptimizedCurves();
}

TEST_F(ParticleForces, TheVelocityAddsToTheAnimatedVelocityInTheSystemsOrTheWorldsAxes)
{
    ParticleSystem& system = MakeTurned(3.1415927f);
    VelocityModule& velocity = system.GetVelocityModule();
    velocity.y.SetScalar(0.0f);
    velocity.z.SetScalar(0.0f);
    ParticleSystemParticles& particles = system.GetParticles();
    velocity.Update(system.GetReadOnlyState(), system.GetState(), particles, 0, 1);
    EXPECT_NEAR(Magnitude(particles.animatedVelocity[0] - Vector3f(1.0f, 0.0f, 0.0f)), 0.0f, kForceTolerance);
    EXPECT_EQ(particles.velocity[0], Vector3f()) << "the particle's own velocity is left alone";

    // A world velocity on the local system turned half round about z: along local -x.
    velocity.inWorldSpace = true;
    particles.animatedVelocity[0] = Vector3f();
    velocity.Update(system.GetReadOnlyState(), system.GetState(), particles, 0, 1);
    EXPECT_NEAR(Magnitude(particles.animatedVelocity[0] - Vector3f(-1.0f, 0.0f, 0.0f)), 0.0f, kForceTolerance);
}

TEST_F(ParticleForces, TheVelocityRoutesFollowTheCurvesStates)
{
    ParticleSystem& system = MakeTurned(0.0f);
    ParticleSystemParticles& particles = system.GetParticles();
    particles.Resize(2);
    particles.invStartLifetime[1] = 1.0f;
    particles.randomSeed[1] = particles.randomSeed[0] + 1;
    VelocityModule& velocity = system.GetVelocityModule();
    const auto updated = [&](float age) {
        for (size_t i = 0; i < 2; ++i)
        {
            particles.lifetime[i] = age;
            particles.animatedVelocity[i] = Vector3f();
        }
        velocity.Update(system.GetReadOnlyState(), system.GetState(), particles, 0, 2);
        return std::make_pair(particles.animatedVelocity[0], particles.animatedVelocity[1]);
    };
    // All three random between constants with their forms: each particle a
    // fixed value in [2, 4] for its whole life, not the other's.
    for (MinMaxCurve* axis : {&velocity.x, &velocity.y, &velocity.z})
        SetRandomBetweenTwoAndFour(*axis);
    const auto young = updated(0.0f);
    const auto old = updated(90.0f);
    EXPECT_NEAR(Magnitude(young.first - old.first), 0.0f, kForceTolerance);
    EXPECT_NE(young.first.x, young.second.x);
    for (const Vector3f& v : {young.first, young.second})
    {
        EXPECT_GE(v.x, 2.0f);
        EXPECT_LE(v.x, 4.0f);
    }

    // All with their forms but one not random: every axis takes its upper
    // form, so the constant axis reads its upper curve (4) times its scalar.
    velocity.z.SetMinMaxState(kMinMaxScalar);
    velocity.z.SetScalar(3.0f);
    const auto upper = updated(50.0f);
    EXPECT_NEAR(Magnitude(upper.first - Vector3f(4.0f, 4.0f, 12.0f)), 0.0f, kForceTolerance);
    EXPECT_NEAR(Magnitude(upper.second - Vector3f(4.0f, 4.0f, 12.0f)), 0.0f, kForceTolerance);

    // One curve without its forms sends all three down the curves' way, on
    // which random constants give their upper one.
    velocity.z.SetMinMaxState(kMinMaxCurve);
    velocity.z.GetMaxCurve().AddKey(Keyframe(0.3f, 5.0f));
    velocity.z.GetMaxCurve().AddKey(Keyframe(0.6f, 0.0f));
    ASSERT_FALSE(velocity.z.BuildOptimizedCurves());
    const auto curves = updated(50.0f);
    EXPECT_EQ(curves.first.x, 4.0f);
    EXPECT_EQ(curves.second.x, 4.0f);
}

TEST(VelocityModule, TheBoundsBoxSpansTheIntegralOverTheLifetime)
{
    VelocityModule velocity;
    Matrix4x4f identity;
    identity.SetIdentity();
    Vector3f min, max;
    for (MinMaxCurve* axis : {&velocity.x, &velocity.y, &velocity.z})
        axis->SetScalar(0.0f);
    velocity.CalculateProceduralBounds(min, max, identity, 5.0f);
    EXPECT_EQ(min, Vector3f());
    EXPECT_EQ(max, Vector3f());

    // x between 2 and 4 over 5 s carries a particle up to 20 along x, from its start.
    velocity.x.SetScalar(1.0f);
    SetRandomBetweenTwoAndFour(velocity.x);
    velocity.CalculateProceduralBounds(min, max, identity, 5.0f);
    EXPECT_NEAR(min.x, 0.0f, kForceTolerance);
    EXPECT_NEAR(max.x, 20.0f, kForceTolerance);
}

TEST_F(ParticleForces, TheForceRoutesFollowTheCurvesStates)
{
    ParticleSystem& system = MakeTurned(0.0f);
    ForceModule& force = system.GetForceModule();
    // Random between constants 2 and 4 on every axis, with their forms built:
    // fixed per particle, within the range.
    for (MinMaxCurve* axis : {&force.x, &force.y, &force.z})
    {
        axis->SetMinMaxState(kMinMaxRandomBetweenScalars);
        axis->GetMinCurve().GetKeys()[0].value = 2.0f;
        axis->GetMinCurve().GetKeys()[1].value = 2.0f;
        axis->GetMaxCurve().GetKeys()[0].value = 4.0f;
        axis->GetMaxCurve().GetKeys()[1].value = 4.0f;
        ASSERT_TRUE(axis->BuildOptimizedCurves());
    }
    ParticleSystemParticles& particles = system.GetParticles();
    force.Update(system.GetReadOnlyState(), system.GetState(), particles, 0, 1, 1.0f);
    const Vector3f first = particles.velocity[0];
    particles.velocity[0] = Vector3f();
    force.Update(system.GetReadOnlyState(), system.GetState(), particles, 0, 1, 1.0f);
    EXPECT_EQ(particles.velocity[0], first);
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_GE(first[axis], 2.0f);
        EXPECT_LE(first[axis], 4.0f);
    }
    // New factors on every step from the module's own generator.
    force.randomizePerFrame = true;
    particles.velocity[0] = Vector3f();
    force.Update(system.GetReadOnlyState(), system.GetState(), particles, 0, 1, 1.0f);
    const Vector3f once = particles.velocity[0];
    particles.velocity[0] = Vector3f();
    force.Update(system.GetReadOnlyState(), system.GetState(), particles, 0, 1, 1.0f);
    EXPECT_NE(particles.velocity[0], once);
}

TEST_F(ParticleForces, WindZonesPushAlongTheirAxisOrTowardTheirCentreWhenTheyReachTheBounds)
{
    GameObject& zoneObject = MakeObject("Wind");
    Transform& zoneTransform = *zoneObject.GetTransform();
    WindZone zone(zoneTransform);
    zone.windPulseMagnitude = 0.0f;
    zone.windMain = 2.0f;
    GetWindZoneList().PushBack(zone.node);

    ParticleSystem& system = MakeTurned(0.0f);
    ExternalForcesModule& wind = system.GetExternalForcesModule();
    wind.enabled = true;
    ParticleSystemParticles& particles = system.GetParticles();
    const auto blow = [&] {
        particles.velocity[0] = Vector3f();
        system.BeginUpdate(0.1f);
        system.UpdateBounds(particles);
        wind.Update(system.GetReadOnlyState(), system.GetState(), particles, 0, 1, 0.5f);
        ParticleSystemState& st = system.GetState();
        ExternalForcesModule::FreeCache(st);
        return particles.velocity[0];
    };
    // Directional: along the zone's z axis, strength times the step.
    zoneTransform.SetRotation(EulerToQuaternion(Vector3f(0.0f, 1.5707964f, 0.0f)));
    EXPECT_NEAR(Magnitude(blow() - Vector3f(1.0f, 0.0f, 0.0f)), 0.0f, kForceTolerance);

    // Spherical of radius 5: a centre 10 outside the bounds does nothing,
    // one 2 away pulls toward itself.
    zone.mode = WindZone::kSpherical;
    zone.radius = 5.0f;
    zoneTransform.SetPosition(Vector3f(10.0f + 1.0f, 0.0f, 0.0f));
    EXPECT_EQ(blow(), Vector3f());
    zoneTransform.SetPosition(Vector3f(2.0f, 0.0f, 0.0f));
    const Vector3f pulled = blow();
    EXPECT_NEAR(pulled.x, 2.0f * (1.0f - 0.16f) * 0.5f, kForceTolerance);
    EXPECT_NEAR(pulled.y, 0.0f, kForceTolerance);
    zone.node.RemoveFromList();
}

TEST(RotationModules, BothAddTheirAngularVelocityToTheParticlesSpin)
{
    OneParticle moving(Vector3f(0.0f, 3.0f, 4.0f));
    ParticleSystemParticles& particles = moving.particles;
    RotationModule overAge;
    RotationBySpeedModule bySpeed;
    overAge.curve.SetScalar(2.0f);
    bySpeed.curve.SetScalar(3.0f);
    // Without rotational speeds nothing happens.
    overAge.Update(particles, 0, 1);
    EXPECT_FALSE(particles.usesRotationalSpeed);
    particles.SetUsesRotationalSpeed();
    overAge.Update(particles, 0, 1);
    bySpeed.Update(particles, 0, 1);
    EXPECT_FLOAT_EQ(particles.rotationalSpeed[0], 5.0f);

    // A linear curve over the speed range (0, 10): speed 5 reads 0.5, 20 reads 1, rest 0.
    bySpeed.curve.SetMinMaxState(kMinMaxCurve);
    bySpeed.curve.GetMaxCurve().GetKeys()[0].value = 0.0f;
    bySpeed.curve.GetMaxCurve().GetKeys()[0].outSlope = 1.0f;
    bySpeed.curve.GetMaxCurve().GetKeys()[1].inSlope = 1.0f;
    bySpeed.curve.SetScalar(1.0f);
    // Over (2, 4): rest reads 0 and speed 3 reads 0.5.
    const struct
    {
        Vector2f range;
        Vector3f velocity;
        float read;
    } cases[] = {{Vector2f(0, 10), Vector3f(0, 3, 4), 0.5f},
                 {Vector2f(0, 10), Vector3f(20, 0, 0), 1.0f},
                 {Vector2f(0, 10), Vector3f(), 0.0f},
                 {Vector2f(2, 4), Vector3f(), 0.0f},
                 {Vector2f(2, 4), Vector3f(0, 3, 0), 0.5f}};
    for (const auto& c : cases)
    {
        bySpeed.range = c.range;
        particles.velocity[0] = c.velocity;
        particles.rotationalSpeed[0] = 0.0f;
        bySpeed.Update(particles, 0, 1);
        EXPECT_NEAR(particles.rotationalSpeed[0], c.read, 1e-5f) << c.velocity.x;
    }
}

TEST(RotationModules, ARandomSpinIsFixedPerParticleAndTheClosedFormNeedsNoSpeeds)
{
    // Random between the constants 0 and 10: each particle's own value on every step.
    RotationModule overAge;
    overAge.curve.SetMinMaxState(kMinMaxRandomBetweenScalars);
    for (Keyframe& key : overAge.curve.GetMaxCurve().GetKeys())
        key.value = 10.0f;
    ASSERT_TRUE(overAge.curve.BuildOptimizedCurves());
    ParticleSystemParticles particles;
    particles.SetUsesRotationalSpeed();
    particles.Resize(2);
    particles.randomSeed[0] = 7;
    particles.randomSeed[1] = 8;
    float first[2];
    for (int step = 0; step < 3; ++step)
    {
        for (size_t i = 0; i < 2; ++i)
        {
            particles.rotationalSpeed[i] = 0.0f;
            particles.lifetime[i] = 30.0f * float(step);
        }
        overAge.Update(particles, 0, 2);
        for (size_t i = 0; i < 2; ++i)
        {
            EXPECT_GE(particles.rotationalSpeed[i], 0.0f);
            EXPECT_LE(particles.rotationalSpeed[i], 10.0f);
            if (step == 0)
                first[i] = particles.rotationalSpeed[i];
            EXPECT_EQ(particles.rotationalSpeed[i], first[i]) << "step " << step;
        }
    }
    EXPECT_NE(first[0], first[1]);

    // Without rotational speeds the steps change nothing, but the closed form
    // turns the particle by the integral over its age: 2 a second for 1 s.
    ParticleSystemParticles plain;
    plain.Resize(1);
    plain.lifetime[0] = 50.0f;
    plain.invStartLifetime[0] = 0.5f;
    plain.rotation[0] = 0.25f;
    RotationModule constant;
    constant.curve.SetScalar(2.0f);
    RotationBySpeedModule bySpeed;
    constant.Update(plain, 0, 1);
    bySpeed.Update(plain, 0, 1);
    EXPECT_EQ(plain.rotation[0], 0.25f);
    constant.UpdateProcedural(plain);
    EXPECT_NEAR(plain.rotation[0], 0.25f + 2.0f, kForceTolerance);
}

TEST_F(ParticleForces, AStoredSpeedRangeOfTheRotationBySpeedKeepsItsLeastSpan)
{
    const struct
    {
        Vector2f stored;
        Vector2f read;
    } cases[] = {{Vector2f(3, 1), Vector2f(3, 3.001f)}, {Vector2f(0, 1), Vector2f(0, 1)}};
    for (const auto& c : cases)
    {
        ScopedObject<ParticleSystem> written;
        written->GetRotationBySpeedModule().range = c.stored;
        ScopedObject<ParticleSystem> read;
        ReadObjectFromBytes(WriteObjectToBytes(*written), *read);
        EXPECT_EQ(read->GetRotationBySpeedModule().range.x, c.read.x);
        EXPECT_FLOAT_EQ(read->GetRotationBySpeedModule().range.y, c.read.y);
    }
}

TEST_F(ParticleForces, ModulesEnabledInTheSystemRunInItsSteps)
{
    ParticleSystem& system = MakeSystem([](ParticleSystem& s) {
        SetEmission(s, 0.0f, 10.0f);
        s.GetEmissionModule().m_BurstCount = 1;
        s.GetEmissionModule().cnt[0] = 1;
        s.GetRotationModule().enabled = true;
        s.GetRotationModule().curve.SetScalar(2.0f);
        s.GetForceModule().enabled = true;
        s.GetForceModule().x.SetScalar(0.0f);
        s.GetForceModule().z.SetScalar(0.0f);
        s.GetClampVelocityModule().enabled = true;
        s.GetClampVelocityModule().magnitude.SetScalar(100.0f);
    });
    system.Play(false);
    Step(system, 0.01f);
    Step(system, 0.5f);
    const ParticleSystemParticles& particles = system.GetParticles();
    ASSERT_EQ(particles.GetCount(), 1u);
    EXPECT_NEAR(particles.velocity[0].y, 0.5f, 1e-4f);
    EXPECT_NEAR(particles.rotation[0], 1.0f + 1.0f, 1e-4f) << "start rotation 1, then 2 a second for half a second";
}
} // namespace
