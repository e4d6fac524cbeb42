#pragma once

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"
#include "Runtime/Particles/ParticleRandom.h"

#include <cstddef>
#include <cstdint>

class ParticleSystem;
struct ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;
struct ProceduralEmissionRecord;

// The start values of every new particle, the start speed, the inherited
// share of the emitter's velocity, the particle budget, and gravity in every
// step. Always applied, whatever enabled holds.
class InitialModule : public ParticleSystemModule
{
public:
    static constexpr float kMinStartLifetime = 0.05f;
    static constexpr float kMaxStartLifetime = 100000.0f;

    InitialModule() : ParticleSystemModule(true) {}

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    MinMaxCurve startRotation;
    float gravityModifier = 0.0f;
    float inheritVelocity = 0.0f;
    int32_t maxNumParticles = 1000;

    // Start values for the particles from first to the end of the buffer,
    // at position and heading of the emit matrix.
    void Start(const ParticleSystemReadOnlyState& ro, ParticleSystemParticles& particles, const Matrix4x4f& emitMatrix,
               size_t first, float cycleTime);
    // Gravity and the per-step resets for [from, to).
    void Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& st,
                ParticleSystemParticles& particles, size_t from, size_t to, float dt) const;
    // The gravity acceleration in the simulation space.
    // Appends the particles of the record that are still alive, with their
    // ages, at the system's origin heading along its z axis; the start
    // speed is the caller's. Each particle takes four draws, a living one a
    // fifth for its seed.
    void StartProcedural(const ParticleSystemReadOnlyState& ro, ParticleSystemParticles& particles,
                         const ProceduralEmissionRecord& record);
    Vector3f GetGravity(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& st) const;
    void ResetSeed(const ParticleSystemReadOnlyState& ro);
    // The reseed after the component has been loaded.
    void AwakeFromLoad(const ParticleSystem& component, const ParticleSystemReadOnlyState& ro);
    void CheckConsistency();

    static const char* GetTypeString() { return "InitialModule"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        enabled = true;
        ParticleSystemModule::Serialize(transfer);
        transfer.Transfer(startLifetime, "startLifetime");
        transfer.Transfer(startSpeed, "startSpeed");
        transfer.Transfer(startColor, "startColor");
        transfer.Transfer(startSize, "startSize");
        transfer.Transfer(startRotation, "startRotation");
        transfer.Transfer(gravityModifier, "gravityModifier");
        transfer.Transfer(inheritVelocity, "inheritVelocity");
        transfer.Transfer(maxNumParticles, "maxNumParticles");
    }

private:
    ParticleRandom m_Random;
};
