#pragma once

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

#include <cstdint>

struct ParticleEmissionState;

// How many particles a system creates in a step: a rate per second of
// system time or per unit the emitter moves, and up to four bursts at fixed
// cycle times. The fraction left over carries to the next step.
class EmissionModule : public ParticleSystemModule
{
public:
    static constexpr int kMaxBursts = 4;
    enum Type
    {
        kRateOverTime = 0,
        kRateOverDistance = 1,
    };

    EmissionModule() : ParticleSystemModule(true) {}

    // Any value other than kRateOverTime emits by distance.
    int32_t m_Type = kRateOverTime;
    MinMaxCurve rate;
    uint16_t cnt[kMaxBursts] = {30, 30, 30, 30};
    float time[kMaxBursts] = {};
    uint8_t m_BurstCount = 0;

    bool EmitsOverDistance() const { return m_Type != kRateOverTime; }

    // The counts of one step from fromTime to toTime of a cycle of duration
    // (distance mode: of one frame of stepTime); updates the emission state.
    // rateCount of the totalCount particles are spread over the step.
    static void Emit(ParticleEmissionState& state, uint64_t& totalCount, uint64_t& rateCount,
                     const EmissionModule& module, const Vector3f& emitterVelocity, float fromTime, float toTime,
                     float stepTime, float duration);
    // The rate at a normalized cycle time with the random factor at 1, never negative.
    float GetRate(float normalizedTime) const;
    void CheckConsistency();

    static const char* GetTypeString() { return "EmissionModule"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        static const char* const kCountNames[kMaxBursts] = {"cnt0", "cnt1", "cnt2", "cnt3"};
        static const char* const kTimeNames[kMaxBursts] = {"time0", "time1", "time2", "time3"};
        ParticleSystemModule::Serialize(transfer);
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(rate, "rate");
        for (int i = 0; i < kMaxBursts; ++i)
            transfer.Transfer(cnt[i], kCountNames[i]);
        for (int i = 0; i < kMaxBursts; ++i)
            transfer.Transfer(time[i], kTimeNames[i]);
        transfer.Transfer(m_BurstCount, "m_BurstCount");
        transfer.Align();
    }
};
