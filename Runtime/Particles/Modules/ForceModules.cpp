/*
 * Changes particle motion by speed limits, curve-driven velocities, forces and wind. The
 * curve-driven parts have two paths: the stepped one adds one step's share to a range of
 * particles, while the procedural one adds integrals over the age so far and so needs no earlier
 * steps. Curve velocities collect in animatedVelocity, forces and wind in velocity; the speed
 * limit works on the sum of both and writes back the velocity part. Wind zones are first gathered
 * into the state's records, which the particle update then reads until they are cleared.
 */
#include "Runtime/Particles/Modules/ForceModules.h"

#include "Runtime/Core/Behaviour/BehaviourListNode.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Particles/ParticleMath.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <algorithm>
#include <cmath>

namespace
{
// The keys of the modules' per-particle random factors.
constexpr uint32_t kClampVelocityKey = 0x13371337u;
// The stepped and the procedural path of a module use the same key, so a particle gets the same
// factors whichever path runs.
constexpr uint32_t kForceKey = 0x12460F3Bu;
constexpr uint32_t kVelocityKey = 0xE0FBD834u;
// The speed limit's damping is given per 1/30 s.
constexpr float kDampenStepsPerSecond = 30.0f;
constexpr float kShortestVelocity = 0.00001f;
constexpr float kWindPi = 3.1415927f;
constexpr float kShortestWindDistance = 0.00001f;

// The first three floats of a particle's generator for a module's key.
Vector3f ParticleFactors(uint32_t seed, uint32_t key)
{
    // The generator is rebuilt from the seed on each call, so a particle keeps its factors for
    // life without storing them. The unsigned sum may wrap, which is harmless here.
    ParticleRandom random(seed + key);
    const float fx = random.GetFloat();
    const float fy = random.GetFloat();
    const float fz = random.GetFloat();
    return {fx, fy, fz};
}

float NormalizedAge(const ParticleSystemParticles& particles, size_t i)
{
    // The stored value is a percentage: 25 gives the curve time 0.25.
    return particles.lifetime[i] * 0.01f;
}

// limit * e + value * (1 - e) when value exceeds the limit.
float Dampen(float value, float limit, float e)
{
    // With value 10, limit 4 and e 0.5 the result is 4 * 0.5 + 10 * 0.5 = 7. At e 1 the value
    // drops right to the limit, at e 0 it stays as it is.
    return value > limit ? limit * e + value * (1.0f - e) : value;
}

// The square of the distance from the point to the box (centre, half size).
float SquaredDistanceToBox(const Vector3f& point, const Vector3f& center, const Vector3f& halfSize)
{
    float squared = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        // An axis on which the point lies within the box adds nothing, so a point inside gives 0.
        // For a box at the origin with half size 1, the point (4, 5, 0) is 3 and 4 outside and
        // gives 25.
        const float outside = std::max(std::fabs(point[axis] - center[axis]) - halfSize[axis], 0.0f);
        squared += outside * outside;
    }
    return squared;
}

// How the velocity and the force evaluate their three curves: all constants;
// all in polynomial forms and random (between the two forms by the
// particle's factors); all in polynomial forms (the upper one); or the curves.
enum AxisRoute
{
    kAxisConstants,
    kAxisRandomForms,
    kAxisUpperForms,
    kAxisCurves,
};

// All three axes share one route, so a single axis that fails a test sends the other two on to a
// later route as well. Constants are tested first because they need neither age nor factors.
AxisRoute ChooseAxisRoute(const MinMaxCurve* axes[3])
{
    const auto all = [&](auto test) { return test(*axes[0]) && test(*axes[1]) && test(*axes[2]); };
    // Two constant axes beside one varying axis fail this test, and the constants are then
    // evaluated per particle too.
    if (all([](const MinMaxCurve& c) { return c.GetMinMaxState() == kMinMaxScalar; }))
        return kAxisConstants;
    if (!all([](const MinMaxCurve& c) { return c.IsOptimized(); }))
        return kAxisCurves;
    if (all([](const MinMaxCurve& c) { return UsesMinCurve(c.GetMinMaxState()); }))
        return kAxisRandomForms;
    return kAxisUpperForms;
}

// One axis by the route, at normalized age t with random factor r.
float EvaluateAxis(const MinMaxCurve& curve, AxisRoute route, float t, float r)
{
    switch (route)
    {
    case kAxisConstants: return curve.GetScalar();
    case kAxisRandomForms:
        // r blends from the lower form to the upper: with 2 and 6 at this age, r 0.25 gives 1.5 +
        // 1.5 = 3.
        return (1.0f - r) * curve.GetOptimizedMin().Evaluate(t) + r * curve.GetOptimizedMax().Evaluate(t);
    case kAxisUpperForms: return curve.GetOptimizedMax().Evaluate(t);
    default: break;
    }
    // The raw curves are multiplied by the scalar here, whereas the polynomial forms above are
    // used as they come.
    const float max = curve.GetMaxCurve().EvaluateWithoutCache(t) * curve.GetScalar();
    if (curve.GetMinMaxState() != kMinMaxRandomBetweenCurves)
        return max;
    return r * max + (1.0f - r) * curve.GetMinCurve().EvaluateWithoutCache(t) * curve.GetScalar();
}
} // namespace

// Expects animatedVelocity to hold this step's curve velocities already, since the limit applies
// to the total motion. What is added to it afterwards escapes the limit.
void ClampVelocityModule::Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& st,
                                 ParticleSystemParticles& particles, size_t from, size_t to, float dt) const
{
    // Turns the damping per 1/30 s into that of a step of dt, so the step length doesn't change
    // the outcome under a steady limit. With dampen 0.5, a step of 1/30 s gives e 0.5 and one of
    // 1/15 s gives 1 - 0.25 = 0.75, the same as two halvings of the excess.
    const float e = 1.0f - std::pow(1.0f - dampen, kDampenStepsPerSecond * dt);
    const Matrix4x4f* moduleToSimulation = separateAxis ? GetModuleToSimulationMatrix(ro, st, inWorldSpace) : nullptr;
    // The inverse is found by comparing addresses, so the returned pointer must be that of the
    // state's own matrix and not of a copy. Null means that no conversion is needed.
    const Matrix4x4f* simulationToModule =
        moduleToSimulation == nullptr ? nullptr
                                      : (moduleToSimulation == &st.localToWorld ? &st.worldToLocal : &st.localToWorld);
    for (size_t i = from; i < to; ++i)
    {
        const Vector3f total = particles.velocity[i] + particles.animatedVelocity[i];
        const Vector3f factors = ParticleFactors(particles.randomSeed[i], kClampVelocityKey);
        const float age = NormalizedAge(particles, i);
        Vector3f limited;
        if (!separateAxis)
        {
            const float limit = magnitude.EvaluateFast(age, factors.x);
            const float length = Magnitude(total);
            // A total too short to have a usable direction counts as zero, which avoids a division
            // by zero.
            const Vector3f direction = length > kShortestVelocity ? total / length : Vector3f();
            limited = direction * Dampen(length, limit, e);
        }
        else
        {
            const Vector3f limits(x.EvaluateFast(age, factors.x), y.EvaluateFast(age, factors.y),
                                  z.EvaluateFast(age, factors.z));
            limited = simulationToModule != nullptr ? MultiplyVector(*simulationToModule, total) : total;
            // The limit applies to the size of each component and the sign is put back afterwards:
            // -10 with limit 4 and e 0.5 becomes -7.
            for (int axis = 0; axis < 3; ++axis)
                limited[axis] = std::copysign(Dampen(std::fabs(limited[axis]), limits[axis], e), limited[axis]);
            if (moduleToSimulation != nullptr)
                limited = MultiplyVector(*moduleToSimulation, limited);
        }
        // Takes the animated part out again, as it counts separately in the total. The result can
        // point against it: velocity 0 and animated 10 with limit 4 and e 1 leave a velocity of
        // -6.
        particles.velocity[i] = limited - particles.animatedVelocity[i];
    }
}

void ClampVelocityModule::CheckConsistency()
{
    // Above 1 the base of the power in Update would be negative, and a fractional exponent would
    // then give NaN.
    dampen = std::clamp(dampen, 0.0f, 1.0f);
    // Written as a comparison with 0 so that a NaN scalar also becomes 0.
    for (MinMaxCurve* curve : {&x, &y, &z, &magnitude})
        curve->SetScalar(curve->GetScalar() > 0.0f ? curve->GetScalar() : 0.0f);
}

// Adds to animatedVelocity instead of setting it, so a second call in the same step counts the
// velocity twice.
void VelocityModule::Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& st,
                            ParticleSystemParticles& particles, size_t from, size_t to) const
{
    const Matrix4x4f* moduleToSimulation = GetModuleToSimulationMatrix(ro, st, inWorldSpace);
    const auto toSimulation = [&](const Vector3f& velocity) {
        return moduleToSimulation != nullptr ? MultiplyVector(*moduleToSimulation, velocity) : velocity;
    };
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    const AxisRoute route = ChooseAxisRoute(axes);
    if (route == kAxisConstants)
    {
        // Constants are converted once for the whole range, and no random factors are drawn.
        const Vector3f velocity = toSimulation(Vector3f(x.GetScalar(), y.GetScalar(), z.GetScalar()));
        for (size_t i = from; i < to; ++i)
            particles.animatedVelocity[i] = particles.animatedVelocity[i] + velocity;
        return;
    }
    for (size_t i = from; i < to; ++i)
    {
        const float age = NormalizedAge(particles, i);
        const Vector3f factors = ParticleFactors(particles.randomSeed[i], kVelocityKey);
        Vector3f velocity;
        for (int axis = 0; axis < 3; ++axis)
            velocity[axis] = EvaluateAxis(*axes[axis], route, age, factors[axis]);
        particles.animatedVelocity[i] = particles.animatedVelocity[i] + toSimulation(velocity);
    }
}

// Moves the particles by the whole path since birth, not by one step, so the positions passed in
// must not contain this displacement yet.
void VelocityModule::UpdateProcedural(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& st,
                                      ParticleSystemParticles& particles) const
{
    const Matrix4x4f* moduleToSimulation = GetModuleToSimulationMatrix(ro, st, inWorldSpace);
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    // The integrals of the three axes use the polynomial forms together or not at all.
    const bool optimized = x.IsOptimized() && y.IsOptimized() && z.IsOptimized();
    const IntegratedMinMaxCurve integrals[3] = {{x, optimized, false}, {y, optimized, false}, {z, optimized, false}};
    for (size_t i = 0; i < particles.GetCount(); ++i)
    {
        const float age = NormalizedAge(particles, i);
        const Vector3f factors = ParticleFactors(particles.randomSeed[i], kVelocityKey);
        Vector3f displacement, velocity;
        for (int axis = 0; axis < 3; ++axis)
        {
            // The integral runs over normalized age, so dividing by the inverse lifetime brings it
            // to seconds. A constant velocity of 2 at age 0.5 of a 5 s life gives 1 * 5 = 5 units,
            // which is 2 per second for 2.5 s.
            displacement[axis] = integrals[axis].Evaluate(age, factors[axis]) / particles.invStartLifetime[i];
            // Uses the same factors as the integral, so the velocity matches the path the particle
            // follows.
            velocity[axis] = axes[axis]->Evaluate(age, factors[axis]);
        }
        if (moduleToSimulation != nullptr)
        {
            displacement = MultiplyVector(*moduleToSimulation, displacement);
            velocity = MultiplyVector(*moduleToSimulation, velocity);
        }
        particles.position[i] = particles.position[i] + displacement;
        particles.animatedVelocity[i] = particles.animatedVelocity[i] + velocity;
    }
}

// Overwrites min and max with the range of displacements over a life of the given length, in the
// emitter's local space.
void VelocityModule::CalculateProceduralBounds(Vector3f& min, Vector3f& max, const Matrix4x4f& localToWorld,
                                               float lifetime) const
{
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    for (int axis = 0; axis < 3; ++axis)
    {
        const FloatRange range = axes[axis]->FindMinMaxIntegrated();
        min[axis] = range.min * lifetime;
        max[axis] = range.max * lifetime;
    }
    if (!inWorldSpace)
        return;
    // World-space curves give a box along the world axes; its corners are taken to local space,
    // where a rotation can mix the axes. localToWorld must be invertible.
    Matrix4x4f worldToLocal;
    Matrix4x4f::InvertAffine(localToWorld, worldToLocal);
    TransformBoundsByCorners(worldToLocal, min, max);
}

// Not const, because the per-frame randomness advances the module's own generator; its results
// therefore depend on the order in which ranges and particles are processed.
void ForceModule::Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& st,
                         ParticleSystemParticles& particles, size_t from, size_t to, float dt)
{
    const Matrix4x4f* moduleToSimulation = GetModuleToSimulationMatrix(ro, st, inWorldSpace);
    const auto toSimulation = [&](const Vector3f& force) {
        return moduleToSimulation != nullptr ? MultiplyVector(*moduleToSimulation, force) : force;
    };
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    // With per-frame randomness the route is a placeholder: the loop below evaluates the curves
    // directly.
    const AxisRoute route = randomizePerFrame ? kAxisCurves : ChooseAxisRoute(axes);
    if (!randomizePerFrame && route == kAxisConstants)
    {
        // The same force for every particle.
        const Vector3f push = toSimulation(Vector3f(x.GetScalar(), y.GetScalar(), z.GetScalar())) * dt;
        for (size_t i = from; i < to; ++i)
            particles.velocity[i] = particles.velocity[i] + push;
        return;
    }
    // Only the random forms and the random state between curves read the
    // particles' factors; the others leave their draws out.
    const bool usesFactors =
        route == kAxisRandomForms || (route == kAxisCurves && (x.GetMinMaxState() == kMinMaxRandomBetweenCurves ||
                                                               y.GetMinMaxState() == kMinMaxRandomBetweenCurves ||
                                                               z.GetMinMaxState() == kMinMaxRandomBetweenCurves));
    for (size_t i = from; i < to; ++i)
    {
        const float age = NormalizedAge(particles, i);
        Vector3f force;
        if (randomizePerFrame)
        {
            // Separate statements fix the draw order as x, y, z; as constructor arguments the
            // draws could run in any order.
            const float fx = m_Random.GetFloat();
            const float fy = m_Random.GetFloat();
            const float fz = m_Random.GetFloat();
            force = Vector3f(x.Evaluate(age, fx), y.Evaluate(age, fy), z.Evaluate(age, fz));
        }
        else
        {
            const Vector3f factors = usesFactors ? ParticleFactors(particles.randomSeed[i], kForceKey) : Vector3f();
            for (int axis = 0; axis < 3; ++axis)
                force[axis] = EvaluateAxis(*axes[axis], route, age, factors[axis]);
        }
        particles.velocity[i] = particles.velocity[i] + toSimulation(force) * dt;
    }
}

// Adds the velocity and displacement that the force has built up since birth, so neither may
// already be in the particles passed in.
void ForceModule::UpdateProcedural(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& st,
                                   ParticleSystemParticles& particles) const
{
    const Matrix4x4f* moduleToSimulation = GetModuleToSimulationMatrix(ro, st, inWorldSpace);
    const bool optimized = x.IsOptimized() && y.IsOptimized() && z.IsOptimized();
    const IntegratedMinMaxCurve once[3] = {{x, optimized, false}, {y, optimized, false}, {z, optimized, false}};
    const IntegratedMinMaxCurve twice[3] = {{x, optimized, true}, {y, optimized, true}, {z, optimized, true}};
    for (size_t i = 0; i < particles.GetCount(); ++i)
    {
        const float lifetime = 1.0f / particles.invStartLifetime[i];
        const float age = NormalizedAge(particles, i);
        const Vector3f factors = ParticleFactors(particles.randomSeed[i], kForceKey);
        Vector3f velocity, displacement;
        for (int axis = 0; axis < 3; ++axis)
        {
            // One integral over normalized age needs one factor of lifetime, two need its square.
            // A constant force of 2 at age 0.5 of a 4 s life gives the velocity 4 * 1 = 4 and the
            // displacement 16 * 0.25 = 4, the same as half of 2 * 2 * 2.
            velocity[axis] = lifetime * once[axis].Evaluate(age, factors[axis]);
            displacement[axis] = lifetime * lifetime * twice[axis].Evaluate(age, factors[axis]);
        }
        if (moduleToSimulation != nullptr)
        {
            velocity = MultiplyVector(*moduleToSimulation, velocity);
            displacement = MultiplyVector(*moduleToSimulation, displacement);
        }
        particles.velocity[i] = particles.velocity[i] + velocity;
        particles.position[i] = particles.position[i] + displacement;
    }
}

void ForceModule::CalculateProceduralBounds(Vector3f& min, Vector3f& max, const Matrix4x4f& localToWorld,
                                            float lifetime) const
{
    // The displacement comes from a double integral over normalized age, hence the square: twice
    // the lifetime makes the box four times as large.
    const float squared = lifetime * lifetime;
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    for (int axis = 0; axis < 3; ++axis)
    {
        const FloatRange range = axes[axis]->FindMinMaxDoubleIntegrated();
        min[axis] = range.min * squared;
        max[axis] = range.max * squared;
    }
    if (!inWorldSpace)
        return;
    Matrix4x4f worldToLocal;
    Matrix4x4f::InvertAffine(localToWorld, worldToLocal);
    TransformBoundsByCorners(worldToLocal, min, max);
}

// Must run before Update, which sees the wind through these records alone. Each zone's pulse is
// worked out once here, so all particles updated from the records feel the same strength.
void ExternalForcesModule::AllocateCache(ParticleSystemState& st)
{
    const TimeManager* time = GetTimeManagerPtr();
    const float now = time != nullptr ? float(time->GetTimeSinceSceneLoad()) : 0.0f;
    st.windZones.clear();
    const ListHead& zones = GetWindZoneList();
    // The list is circular, so coming back to its head ends the walk.
    for (const ListElement* element = zones.First(); element != &zones; element = element->m_Next)
    {
        const WindZone& zone = *static_cast<const ListNode<WindZone>*>(element)->GetData();
        const float a = now * kWindPi * zone.windPulseFrequency;
        // Three cosines of different speeds make the gusts uneven; their scaled sum stays within
        // -0.999 and 0.999. At time 0 it is 0.999, so windMain 2 with a pulse magnitude of 0.5
        // gives a strength of about 3.
        const float pulse = (std::cos(a) + std::cos(0.375f * a) + std::cos(0.05f * a)) * 0.333f;
        st.windZones.push_back({zone.transform->GetPosition(), zone.transform->GetLocalToWorldMatrix().GetAxisZ(),
                                zone.mode, zone.radius, zone.windMain * (zone.windPulseMagnitude * pulse + 1.0f)});
    }
}

void ExternalForcesModule::FreeCache(ParticleSystemState& st)
{
    st.windZones.clear();
}

void ExternalForcesModule::Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& st,
                                  ParticleSystemParticles& particles, size_t from, size_t to, float dt) const
{
    // A named local, because the reference below may bind to it for the whole call.
    const Matrix4x4f identity = ParticleSystemState::IdentityMatrix();
    // Zones are recorded in world space, and particles that move with the transform are simulated
    // in its local space.
    const Matrix4x4f& toSimulation = ro.moveWithTransform ? st.worldToLocal : identity;
    const Vector3f center = (st.bounds.min + st.bounds.max) * 0.5f;
    const Vector3f halfSize = (st.bounds.max - st.bounds.min) * 0.5f;
    for (const WindZoneRecord& zone : st.windZones)
    {
        const float strength = zone.strength * multiplier;
        if (zone.mode == WindZone::kDirectional)
        {
            const Vector3f push = MultiplyVector(toSimulation, zone.direction) * (strength * dt);
            for (size_t i = from; i < to; ++i)
                particles.velocity[i] = particles.velocity[i] + push;
        }
        else if (zone.mode == WindZone::kSpherical)
        {
            const Vector3f zoneCenter = MultiplyPoint(toSimulation, zone.position);
            // Skips the zone for the whole range when its sphere doesn't reach the system's
            // bounds. The strict test also rejects radius 0, so the division by the radius below
            // never meets a zero, and its negated form rejects NaN.
            if (!(SquaredDistanceToBox(zoneCenter, center, halfSize) < zone.radius * zone.radius))
                continue;
            for (size_t i = from; i < to; ++i)
            {
                const Vector3f toZone = zoneCenter - particles.position[i];
                const float distance = Magnitude(toZone);
                // Without the upper clamp the falloff would turn negative beyond the radius and
                // reverse the wind: at twice the radius it would be 1 - 4 = -3.
                const float q = std::clamp(distance / zone.radius, 0.0f, 1.0f);
                const Vector3f direction = distance > kShortestWindDistance ? toZone / distance : Vector3f();
                // The falloff is 1 at the centre, 0.75 at half the radius and 0 from the radius
                // outwards. Right at the centre the direction is zero, so the particle gets no
                // push.
                particles.velocity[i] = particles.velocity[i] + direction * (strength * (1.0f - q * q) * dt);
            }
        }
    }
}
