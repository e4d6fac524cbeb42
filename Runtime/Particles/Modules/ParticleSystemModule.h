#pragma once

#include <cstdint>

// The speed ranges of the by-speed modules: their least span and the meta
// flags of their node.
constexpr float kSpeedRangeMinSpan = 0.001f;
constexpr uint32_t kSpeedRangeMetaFlags = 0x200000;

// The base of the sixteen modules of a particle system. The pipeline skips a
// module while enabled is clear (the initial module always runs).
class ParticleSystemModule
{
public:
    explicit ParticleSystemModule(bool enabledByDefault) : enabled(enabledByDefault) {}
    virtual ~ParticleSystemModule() = default;

    bool enabled;

    // Every module's stored form starts with this field.
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
    }
};
