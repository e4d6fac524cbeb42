#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/Object.h"

#include <cstddef>
#include <cstdint>

// One collision of a particle, in world space.
struct ParticleCollisionEvent
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    InstanceID colliderInstanceID = 0;
    // The body the collider is attached to, else the collider itself.
    InstanceID componentInstanceID = 0;
};

// Two event arrays: the simulation appends to the current one; Flip makes
// the other one current and empties it, so that the events just gathered
// can be delivered.
class ParticleCollisionEvents
{
public:
    dynamic_array<ParticleCollisionEvent>& Current() { return m_Events[m_Current]; }
    dynamic_array<ParticleCollisionEvent>& Previous() { return m_Events[1 - m_Current]; }
    void Flip()
    {
        m_Current = 1 - m_Current;
        m_Events[m_Current].clear();
    }
    void Clear()
    {
        m_Events[0].clear();
        m_Events[1].clear();
    }

private:
    dynamic_array<ParticleCollisionEvent> m_Events[2];
    int m_Current = 0;
};

// The particles of one buffer as parallel arrays; every array in use has
// the particle count as its size. The optional arrays come into use when a
// module needs them and stay in use.
struct ParticleSystemParticles
{
    static constexpr int kMaxEmitAccumulators = 2;

    dynamic_array<Vector3f> position;
    dynamic_array<Vector3f> velocity;
    // Velocity modules add for the current step only; cleared every module pass.
    dynamic_array<Vector3f> animatedVelocity;
    dynamic_array<Vector3f> axisOfRotation;
    dynamic_array<float> rotation;
    dynamic_array<float> rotationalSpeed;
    dynamic_array<float> size;
    dynamic_array<ColorRGBA32> color;
    dynamic_array<uint32_t> randomSeed;
    // Age in percent of the particle's lifetime; it dies above 100.
    dynamic_array<float> lifetime;
    dynamic_array<float> invStartLifetime;
    dynamic_array<float> emitAccumulator[kMaxEmitAccumulators];
    ParticleCollisionEvents collisionEvents;
    bool usesAxisOfRotation = false;
    bool usesRotationalSpeed = false;
    bool usesCollisionEvents = false;
    int numEmitAccumulators = 0;

    size_t GetCount() const { return position.size(); }
    void Resize(size_t count);
    void Reserve(size_t count);
    // Copies every array in use from index from to index to.
    void CopyParticle(size_t from, size_t to);
    // Appends the particles of other behind these; optional arrays only where
    // this buffer uses them.
    void Append(const ParticleSystemParticles& other);

    // New entries of the axis get (0, 1, 0), of the speeds 0.
    void SetUsesAxisOfRotation();
    void SetUsesRotationalSpeed();
    // Turning it off empties both event arrays.
    void SetUsesCollisionEvents(bool uses);
    void SetNumEmitAccumulators(int count);
};
