/*
 * Turns curves into spin, by a particle's age or by its speed. The Update methods add to
 * rotationalSpeed, so both modules can act together and the array must be cleared earlier in the
 * step, as InitialModule::Update does. UpdateProcedural bypasses that array and adds the whole
 * angle to rotation, so it must run once on freshly started particles.
 */
#include "Runtime/Particles/Modules/RotationModules.h"

#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystemParticles.h"

#include <algorithm>

namespace
{
// The keys of the modules' per-particle random factors.
constexpr uint32_t kRotationKey = 0x6AED452Eu;
constexpr uint32_t kRotationBySpeedKey = 0xDEC4AEA1u;
} // namespace

void RotationModule::Update(ParticleSystemParticles& particles, size_t from, size_t to) const
{
    if (!particles.usesRotationalSpeed)
        return;
    for (size_t i = from; i < to; ++i)
    {
        const float r = GetParticleRandomValue(particles.randomSeed[i], kRotationKey);
        particles.rotationalSpeed[i] += curve.EvaluateFast(particles.lifetime[i] * 0.01f, r);
    }
}

void RotationModule::UpdateProcedural(ParticleSystemParticles& particles) const
{
    const IntegratedMinMaxCurve integral(curve, curve.IsOptimized(), false);
    for (size_t i = 0; i < particles.GetCount(); ++i)
    {
        const float r = GetParticleRandomValue(particles.randomSeed[i], kRotationKey);
        // Dividing by the inverse scales by the start lifetime: a constant 2 halfway through 4 s
        // gives 2 * 0.5 * 4 = 4.
        particles.rotation[i] += integral.Evaluate(particles.lifetime[i] * 0.01f, r) / particles.invStartLifetime[i];
    }
}

void RotationBySpeedModule::Update(ParticleSystemParticles& particles, size_t from, size_t to) const
{
    // A range of 2 to 6 gives scale 0.25 and offset -0.5, so speed 5 maps to 0.75.
    const float scale = 1.0f / (range.y - range.x);
    const float offset = -range.x * scale;
    if (!particles.usesRotationalSpeed)
        return;
    for (size_t i = from; i < to; ++i)
    {
        const float speed = Magnitude(particles.velocity[i] + particles.animatedVelocity[i]);
        const float t = std::clamp(offset + scale * speed, 0.0f, 1.0f);
        const float r = GetParticleRandomValue(particles.randomSeed[i], kRotationBySpeedKey);
        particles.rotationalSpeed[i] += curve.EvaluateFast(t, r);
    }
}

void RotationBySpeedModule::CheckConsistency()
{
    // Update divides by this span. Here y is raised and x kept: 3 and 3 become 3 and 3.001.
    if (!(range.x + kSpeedRangeMinSpan < range.y))
        range.y = range.x + kSpeedRangeMinSpan;
}
