/*
 * Gives new particles their start values and, in each step, adds gravity to velocities and clears
 * the per-step sums. Start fills slots the caller has already appended, while StartProcedural
 * appends its own and packs the survivors of a record together. Both draw from the one generator,
 * so a particle's values depend on the seed and on all draws made before it. Update zeroes
 * animatedVelocity and rotationalSpeed, so it must run before the modules that add to them in the
 * same step.
 */
#include "Runtime/Particles/Modules/InitialModule.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Particles/ParticleMath.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Physics/PhysicsManager.h"

#include <algorithm>
#include <atomic>

namespace
{
// Lifetimes at or below this, zero and negatives included, take the fixed inverse 1 / 0.00001 =
// 100000 instead of a division.
constexpr float kShortestLifetime = 0.00001f;
constexpr float kInverseOfShortestLifetime = 100000.0f;
// Gravity this small over a step is not applied.
constexpr float kNegligibleGravityStepSquared = 9.99999905e-9f;
const Vector3f kDefaultGravity(0.0f, -9.81f, 0.0f);

// Jobs of several systems may warn at once; the text goes out once per process.
std::atomic<bool> gStrippedPhysicsWarned{false};

// The start values of particle i but its age, its lifetime and its seed.
void WriteStartValues(ParticleSystemParticles& particles, size_t i, const Matrix4x4f& emitMatrix, ColorRGBA32 color,
                      float size, float rotation)
{
    particles.color[i] = color;
    particles.size[i] = size;
    particles.rotation[i] = rotation;
    particles.position[i] = emitMatrix.GetPosition();
    // Only the heading; startSpeed is not applied here.
    particles.velocity[i] = emitMatrix.GetAxisZ();
    particles.animatedVelocity[i] = Vector3f();
    if (particles.usesRotationalSpeed)
        particles.rotationalSpeed[i] = 0.0f;
    if (particles.usesAxisOfRotation)
        particles.axisOfRotation[i] = Vector3f(0.0f, 0.0f, 1.0f);
    for (int k = 0; k < particles.numEmitAccumulators; ++k)
        particles.emitAccumulator[k][i] = 0.0f;
}
} // namespace

void InitialModule::Start(const ParticleSystemReadOnlyState& ro, ParticleSystemParticles& particles,
                          const Matrix4x4f& emitMatrix, size_t first, float cycleTime)
{
    // The start curves are read at the system's place in its cycle, not at a particle's age: 2.5 s
    // into a 5 s cycle gives 0.5.
    const float u = cycleTime / ro.lengthInSec;
    const uint32_t u16 = GradientTimeFromNormalized(u);
    for (size_t i = first; i < particles.GetCount(); ++i)
    {
        // The draws go into locals because C++ leaves the order of argument evaluation open.
        // Reordering them changes the particles a given seed produces.
        const uint32_t colorDraw = m_Random.Get();
        const uint32_t sizeDraw = m_Random.Get();
        const uint32_t lifetimeDraw = m_Random.Get();
        const uint32_t rotationDraw = m_Random.Get();
        const float lifetime = startLifetime.Evaluate(u, RandomFloatFromOutput(lifetimeDraw));
        WriteStartValues(particles, i, emitMatrix, startColor.Evaluate(u16, RandomByteFromOutput(colorDraw)),
                         std::max(startSize.Evaluate(u, RandomFloatFromOutput(sizeDraw)), 0.0f),
                         startRotation.Evaluate(u, RandomFloatFromOutput(rotationDraw)));
        // Holds the age as a percentage of the start lifetime, from 0 at birth to 100.
        particles.lifetime[i] = 0.0f;
        particles.invStartLifetime[i] = lifetime <= kShortestLifetime ? kInverseOfShortestLifetime : 1.0f / lifetime;
        particles.randomSeed[i] = m_Random.Get();
    }
}

void InitialModule::StartProcedural(const ParticleSystemReadOnlyState& ro, ParticleSystemParticles& particles,
                                    const ProceduralEmissionRecord& record)
{
    const float u = record.time / ro.lengthInSec;
    const uint32_t u16 = GradientTimeFromNormalized(u);
    // A closed-form system lives in its own space.
    Matrix4x4f emitMatrix;
    emitMatrix.SetIdentity();
    size_t next = particles.GetCount();
    // Room for the whole record, a negative count taken as none; the slots of dead particles are
    // cut off after the loop.
    particles.Resize(next + size_t(std::max(record.count, 0)));
    for (int32_t i = 0; i < record.count; ++i)
    {
        const uint32_t colorDraw = m_Random.Get();
        const uint32_t sizeDraw = m_Random.Get();
        const uint32_t lifetimeDraw = m_Random.Get();
        const uint32_t rotationDraw = m_Random.Get();
        const float lifetime = std::max(startLifetime.Evaluate(u, RandomFloatFromOutput(lifetimeDraw)), 0.0f);
        // The first rateCount particles are spaced in time, the others share the record's age.
        // With age 0.1, accumulator 0.5 and spacing 0.2, particle 2 has lived 0.1 + 2.5 * 0.2 =
        // 0.6 s.
        const float lived =
            record.age + (uint64_t(i) < record.rateCount ? (float(i) + record.accumulator) * record.spacingTime : 0.0f);
        const float remaining = lifetime - lived;
        // Written as a negation so that NaN is skipped too. A skipped particle leaves next in
        // place, and its slot goes to the next survivor.
        if (!(remaining > 0.0f))
            continue;
        WriteStartValues(particles, next, emitMatrix, startColor.Evaluate(u16, RandomByteFromOutput(colorDraw)),
                         std::max(startSize.Evaluate(u, RandomFloatFromOutput(sizeDraw)), 0.0f),
                         startRotation.Evaluate(u, RandomFloatFromOutput(rotationDraw)));
        // A lifetime of 2 s with 1.5 s remaining gives (1 - 0.75) * 100 = 25.
        particles.lifetime[next] = (1.0f - remaining / lifetime) * 100.0f;
        particles.invStartLifetime[next] = 1.0f / lifetime;
        particles.randomSeed[next] = m_Random.Get();
        ++next;
    }
    particles.Resize(next);
}

void InitialModule::Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& st,
                           ParticleSystemParticles& particles, size_t from, size_t to, float dt) const
{
    const Vector3f gravityStep = GetGravity(ro, st) * dt;
    // Compares squares to spare the root; the limit is a velocity change of about 0.0001.
    if (SqrMagnitude(gravityStep) > kNegligibleGravityStepSquared)
    {
        for (size_t i = from; i < to; ++i)
            particles.velocity[i] = particles.velocity[i] + gravityStep;
    }
    // Runs even when gravity is negligible, since later modules add to these values.
    std::fill(particles.animatedVelocity.begin() + from, particles.animatedVelocity.begin() + to, Vector3f());
    if (particles.usesRotationalSpeed)
        std::fill(particles.rotationalSpeed.begin() + from, particles.rotationalSpeed.begin() + to, 0.0f);
}

Vector3f InitialModule::GetGravity(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& st) const
{
    Vector3f gravity = kDefaultGravity;
    // Without a physics manager the default gravity stays. A zero modifier ends the test before
    // the exchange, so it neither warns nor uses up the single warning; exchange lets just the
    // first caller through.
    if (const PhysicsManager* physics = GetPhysicsManager())
        gravity = physics->GetGravity();
    else if (gravityModifier != 0.0f && !gStrippedPhysicsWarned.exchange(true))
        ReportMessage("The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a "
                      "default value for gravity. Disable stripping in Player Settings to fix this.",
                      0, "", 0, kLogModeScriptingWarning);
    gravity = gravity * gravityModifier;
    // Velocities are then in local space, so gravity has to be turned into it before it is added.
    if (ro.moveWithTransform)
        gravity = MultiplyVector(st.worldToLocal, gravity);
    return gravity;
}

void InitialModule::ResetSeed(const ParticleSystemReadOnlyState& ro)
{
    m_Random.SetSeed(ResolveParticleRandomSeed(ro.randomSeed));
}

void InitialModule::AwakeFromLoad(const ParticleSystem& /*component*/, const ParticleSystemReadOnlyState& ro)
{
    ResetSeed(ro);
}

void InitialModule::CheckConsistency()
{
    startLifetime.SetScalar(std::clamp(startLifetime.GetScalar(), kMinStartLifetime, kMaxStartLifetime));
    // The comparison fails for NaN, so NaN becomes 0 just as negatives do.
    startSize.SetScalar(startSize.GetScalar() > 0.0f ? startSize.GetScalar() : 0.0f);
    maxNumParticles = std::max(maxNumParticles, 0);
}
