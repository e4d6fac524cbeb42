#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Particles/Modules/EmissionModule.h"
#include "Runtime/Particles/WindZones.h"

#include <algorithm>
#include <cstdint>

class ParticleSystem;

// The main settings of a particle system, stored at the top level of the
// component and clamped after every transfer.
struct ParticleSystemReadOnlyState
{
    float lengthInSec = 5.0f;
    float startDelay = 0.0f;
    float speed = 1.0f;
    // 0 draws an automatic seed.
    uint32_t randomSeed = 0;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    // The particles live in the system's local space.
    bool moveWithTransform = true;

    static constexpr float kMinLength = 0.1f;
    static constexpr float kMaxLength = 100000.0f;

    void CheckConsistency()
    {
        lengthInSec = std::clamp(lengthInSec, kMinLength, kMaxLength);
        startDelay = std::max(startDelay, 0.0f);
        speed = std::max(speed, 0.0f);
    }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(lengthInSec, "lengthInSec");
        transfer.Transfer(startDelay, "startDelay");
        transfer.Transfer(speed, "speed");
        transfer.Transfer(randomSeed, "randomSeed");
        transfer.Transfer(looping, "looping");
        transfer.Transfer(prewarm, "prewarm");
        transfer.Transfer(playOnAwake, "playOnAwake");
        transfer.Transfer(moveWithTransform, "moveWithTransform");
        CheckConsistency();
    }
};

// What the emission module keeps between calls: the fraction of the step
// between two continuously emitted particles, and the fractional particle
// carried over.
struct ParticleEmissionState
{
    float spacing = 0.0f;
    float accumulator = 0.0f;
};

// The bounds of the particles in the simulation space.
struct ParticleBounds
{
    Vector3f min;
    Vector3f max;

    void Encapsulate(const Vector3f& point)
    {
        min = {std::min(min.x, point.x), std::min(min.y, point.y), std::min(min.z, point.z)};
        max = {std::max(max.x, point.x), std::max(max.y, point.y), std::max(max.z, point.z)};
    }
};

// One sub-emitter target's emission settings, copied for a frame of its
// source system.
struct SubEmitterData
{
    EmissionModule emission;
    float startLifetime = 0.0f;
    float startDelay = 0.0f;
    // The target's duration: the largest float for a looping target.
    float duration = 0.0f;
    ParticleSystem* target = nullptr;
};

// An emission into a sub-emitter target that a job queued; the main thread
// carries it out when the source's frame finishes.
struct SubEmitterEmitCommand
{
    ParticleEmissionState emissionState;
    // The source particle's position and full velocity, in world space.
    Vector3f position;
    Vector3f velocity;
    int32_t kind = 0;
    // The target within the targets of the kind.
    int32_t index = 0;
    int32_t totalCount = 0;
    int32_t rateCount = 0;
    float deltaTime = 0.0f;
    float time = 0.0f;
    // How long the command has waited: its particles catch up on it.
    float age = 0.0f;
};

// One emission of a closed-form simulation: what the emission gave at a
// cycle time, and how long ago.
struct ProceduralEmissionRecord
{
    float time = 0.0f;
    float age = 0.0f;
    float accumulator = 0.0f;
    // Seconds between two continuously emitted particles.
    float spacingTime = 0.0f;
    int32_t count = 0;
    // Of which spread over the step.
    uint64_t rateCount = 0;
};

// The run-time state of a particle system; never stored.
struct ParticleSystemState
{
    // Simulated time received and not yet consumed by whole steps.
    float pendingTime = 0.0f;
    float delayRemaining = 0.0f;
    bool playing = false;
    bool needRestart = true;
    // Stopped, finished, or emitted into by another system.
    bool stopEmitting = false;
    // World collision rays of the current update.
    int64_t collisionBudget = 0;
    int64_t raycastCursor = 0;
    bool isSubEmitter = false;
    // The update runs in a job.
    bool jobMode = false;
    bool proceduralCapable = false;
    bool proceduralInvalid = false;
    // The next BeginUpdate arms the start delay and derives no velocity.
    bool firstUpdate = true;
    int32_t loopCount = 0;
    // The transform's world matrix without scale, and its inverse.
    Matrix4x4f localToWorld = IdentityMatrix();
    Matrix4x4f worldToLocal = IdentityMatrix();
    Vector3f emitterVelocity;
    Vector3f emitterScale{1.0f, 1.0f, 1.0f};
    ParticleBounds bounds;
    float cycleTime = 0.0f;
    // The scene's wind zones, from the frame's preparation to its finish.
    dynamic_array<WindZoneRecord> windZones{kMemTempAlloc};
    // The sub-emitter targets by kind (birth, collision, death) and the
    // commands queued in a job, from the frame's preparation to its finish.
    dynamic_array<SubEmitterData> subEmitters[3] = {dynamic_array<SubEmitterData>(kMemTempAlloc),
                                                    dynamic_array<SubEmitterData>(kMemTempAlloc),
                                                    dynamic_array<SubEmitterData>(kMemTempAlloc)};
    dynamic_array<SubEmitterEmitCommand> subEmitterQueue{kMemTempAlloc};
    size_t subEmitterQueueCapacity = 0;
    // The emissions of a closed-form simulation, until the next clear.
    dynamic_array<ProceduralEmissionRecord> proceduralRecords{kMemParticles};
    // The collision module's planes, from the frame's preparation to its finish.
    dynamic_array<Plane> collisionPlanes{kMemParticles};
    ParticleEmissionState emissionState;

    static Matrix4x4f IdentityMatrix()
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        return identity;
    }
};

// The matrix that carries a module's vectors into the simulation space: none
// when the module's space (world or the system's local one) is the
// simulation's, else the system's local-to-world matrix (a world simulation)
// or its inverse (a local simulation).
inline const Matrix4x4f* GetModuleToSimulationMatrix(const ParticleSystemReadOnlyState& ro,
                                                     const ParticleSystemState& st, bool moduleInWorldSpace)
{
    const bool simulationInWorldSpace = !ro.moveWithTransform;
    if (simulationInWorldSpace == moduleInWorldSpace)
        return nullptr;
    return simulationInWorldSpace ? &st.localToWorld : &st.worldToLocal;
}
