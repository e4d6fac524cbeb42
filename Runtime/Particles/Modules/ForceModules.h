#pragma once

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"
#include "Runtime/Particles/ParticleRandom.h"

#include <cstddef>

class Matrix4x4f;
struct ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

// The modules that act on particle velocities in every step, in this order:
// the velocity over lifetime, the force over lifetime, the wind zones of the
// scene, the speed limit.

// Damps particles faster than a limit on the velocity's length or on each axis.
class ClampVelocityModule : public ParticleSystemModule
{
public:
    ClampVelocityModule() : ParticleSystemModule(false) {}

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    MinMaxCurve magnitude;
    bool separateAxis = false;
    bool inWorldSpace = false;
    // Share of the excess speed removed per 1/30 s.
    float dampen = 1.0f;

    void Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& st,
                ParticleSystemParticles& particles, size_t from, size_t to, float dt) const;
    void CheckConsistency();

    static const char* GetTypeString() { return "ClampVelocityModule"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        ParticleSystemModule::Serialize(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(magnitude, "magnitude");
        transfer.Transfer(separateAxis, "separateAxis");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
        transfer.Transfer(dampen, "dampen");
    }
};

// Adds a velocity per axis over the particles' age to their animated
// velocity, in the system's space or in world space.
class VelocityModule : public ParticleSystemModule
{
public:
    VelocityModule() : ParticleSystemModule(false) {}

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace = false;

    void Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& st,
                ParticleSystemParticles& particles, size_t from, size_t to) const;
    // The closed form: each particle moves by the curves' integral over its
    // age and takes the curves' current value as its animated velocity.
    void UpdateProcedural(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& st,
                          ParticleSystemParticles& particles) const;
    // The displacements the velocity can cause within the lifetime, in the
    // system's local space.
    void CalculateProceduralBounds(Vector3f& min, Vector3f& max, const Matrix4x4f& localToWorld, float lifetime) const;

    static const char* GetTypeString() { return "VelocityModule"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        ParticleSystemModule::Serialize(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Align();
    }
};

// Accelerates particles by a force per axis over their age, in the system's
// space or in world space.
class ForceModule : public ParticleSystemModule
{
public:
    ForceModule() : ParticleSystemModule(false) {}

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace = false;
    // New random factors from the module's own generator on every step.
    bool randomizePerFrame = false;

    void Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& st,
                ParticleSystemParticles& particles, size_t from, size_t to, float dt);
    // The closed form: each particle's velocity and position grow by the
    // single and double integrals of the force over its age.
    void UpdateProcedural(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& st,
                          ParticleSystemParticles& particles) const;
    // The displacements the force can cause within the lifetime, in the
    // system's local space.
    void CalculateProceduralBounds(Vector3f& min, Vector3f& max, const Matrix4x4f& localToWorld, float lifetime) const;

    static const char* GetTypeString() { return "ForceModule"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        ParticleSystemModule::Serialize(transfer);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(inWorldSpace, "inWorldSpace");
        transfer.Transfer(randomizePerFrame, "randomizePerFrame");
        transfer.Align();
    }

private:
    // Never reseeded: it runs on for as long as the module lives.
    ParticleRandom m_Random;
};

// Applies the scene's wind zones, scaled by the multiplier.
class ExternalForcesModule : public ParticleSystemModule
{
public:
    ExternalForcesModule() : ParticleSystemModule(false) {}

    float multiplier = 1.0f;

    // The frame's zone records, on the main thread before the updates, and
    // their release after them.
    static void AllocateCache(ParticleSystemState& st);
    static void FreeCache(ParticleSystemState& st);
    void Update(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& st,
                ParticleSystemParticles& particles, size_t from, size_t to, float dt) const;

    static const char* GetTypeString() { return "ExternalForcesModule"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        ParticleSystemModule::Serialize(transfer);
        transfer.Transfer(multiplier, "multiplier");
    }
};
