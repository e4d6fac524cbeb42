#pragma once

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

#include <cstddef>

struct ParticleSystemParticles;

// The modules that spin particles: each step they add an angular velocity to
// the particles' rotational speed, over their age or by their speed. Both
// work only on particles that carry rotational speeds.

class RotationModule : public ParticleSystemModule
{
public:
    RotationModule() : ParticleSystemModule(false) {}

    MinMaxCurve curve;

    void Update(ParticleSystemParticles& particles, size_t from, size_t to) const;
    // The closed form: each particle's rotation grows by the curve's integral
    // over its age, whether or not the particles carry rotational speeds.
    void UpdateProcedural(ParticleSystemParticles& particles) const;

    static const char* GetTypeString() { return "RotationModule"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        ParticleSystemModule::Serialize(transfer);
        transfer.Transfer(curve, "curve");
    }
};

class RotationBySpeedModule : public ParticleSystemModule
{
public:
    RotationBySpeedModule() : ParticleSystemModule(false) {}

    MinMaxCurve curve;
    // The speeds that map to 0 (x) and to 1 (y).
    Vector2f range{0.0f, 1.0f};

    void Update(ParticleSystemParticles& particles, size_t from, size_t to) const;
    void CheckConsistency();

    static const char* GetTypeString() { return "RotationBySpeedModule"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        ParticleSystemModule::Serialize(transfer);
        transfer.Transfer(curve, "curve");
        transfer.Transfer(range, "range", kSpeedRangeMetaFlags);
    }
};
