#include "Runtime/Particles/Modules/EmissionModule.h"

#include "Runtime/Particles/ParticleSystemState.h"

#include <algorithm>
#include <cmath>

namespace
{
// Below this amount the continuous particles get the whole step as spacing.
constexpr float kNegligibleEmission = 0.0001f;
// A wrapped step's bursts reach a little past the cycle's end.
constexpr float kWrappedBurstMargin = 0.0001f;

// More particles than any buffer can hold (its budget is a 32-bit count);
// larger amounts, from rates of stored data, count as this many.
constexpr float kMostParticlesPerStep = 4294967295.0f;

// Takes the whole particles of amount plus the carried fraction.
uint64_t TakeWholeParticles(ParticleEmissionState& state, float amount)
{
    state.spacing = amount < kNegligibleEmission ? 1.0f : 1.0f / amount;
    const float total = amount + state.accumulator;
    const float whole = total > 0.0f ? std::trunc(std::min(total, kMostParticlesPerStep)) : 0.0f;
    state.accumulator = total - whole;
    return uint64_t(whole);
}
} // namespace

float EmissionModule::GetRate(float normalizedTime) const
{
    return std::max(rate.Evaluate(normalizedTime, 1.0f), 0.0f);
}

void EmissionModule::Emit(ParticleEmissionState& state, uint64_t& totalCount, uint64_t& rateCount,
                          const EmissionModule& module, const Vector3f& emitterVelocity, float fromTime, float toTime,
                          float stepTime, float duration)
{
    if (module.EmitsOverDistance())
    {
        const float amount = module.GetRate(toTime / duration) * stepTime * Magnitude(emitterVelocity);
        rateCount = totalCount = TakeWholeParticles(state, amount);
        return;
    }

    const float a = std::max(fromTime, 0.0f);
    const float b = std::max(toTime, 0.0f);
    const bool wrapped = b < a;
    const float amount = wrapped ? b * module.GetRate(b / duration) + (duration - a) * module.GetRate(1.0f)
                                 : (b - a) * module.GetRate(b / duration);
    rateCount = TakeWholeParticles(state, amount);

    uint64_t bursts = 0;
    const int burstCount = std::min<int>(module.m_BurstCount, kMaxBursts);
    float end = b;
    if (wrapped)
    {
        for (int i = 0; i < burstCount; ++i)
        {
            if (module.time[i] >= 0.0f && module.time[i] < b)
                bursts += module.cnt[i];
        }
        end = duration + kWrappedBurstMargin;
    }
    for (int i = 0; i < burstCount; ++i)
    {
        if (module.time[i] >= a && module.time[i] < end)
            bursts += module.cnt[i];
    }
    totalCount = rateCount + bursts;
}

void EmissionModule::CheckConsistency()
{
    rate.SetScalar(std::max(rate.GetScalar(), 0.0f));
    // Stored counts above the four slots read as four.
    m_BurstCount = std::min<uint8_t>(m_BurstCount, kMaxBursts);
    for (int i = 0; i < m_BurstCount; ++i)
        time[i] = std::max(time[i], 0.0f);
}
