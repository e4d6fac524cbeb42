#include "Runtime/Particles/Modules/CollisionModule.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Particles/ParticleMath.h"
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// A record's distance while no collision was found.
constexpr float kNoCollision = FLT_MAX;

// What a particle's collision search found.
struct ParticleCollisionRecord
{
    Vector3f normal;
    float distance = kNoCollision;
    InstanceID colliderInstanceID = 0;
    InstanceID componentInstanceID = 0;
};

// The settings one update reads, in the forms the response uses.
struct CollisionParameters
{
    // 1 - bounce: the share of the normal part taken off the reflection.
    float flatten;
    float energyLoss;
    float minKillSpeedSquared;
    float radius;
    // 1 - dampen.
    float keep;
};

Transform* ResolvePlaneTransform(const PPtr<Transform>& reference)
{
    if (reference.IsNull())
        return nullptr;
    // A stored reference to an object of another class counts as none.
    Object* object = PPtrToObject(reference.GetInstanceID());
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), ClassID::Transform))
        return nullptr;
    return static_cast<Transform*>(object);
}

// The first plane within the radius of each particle from first on.
size_t FindPlaneCollisions(const dynamic_array<Plane>& planes, const ParticleSystemParticles& particles, size_t first,
                           float radius, dynamic_array<ParticleCollisionRecord>& records)
{
    size_t hits = 0;
    for (size_t i = first; i < particles.GetCount(); ++i)
    {
        for (const Plane& plane : planes)
        {
            if (plane.GetDistanceToPoint(particles.position[i]) <= radius)
            {
                records[i].normal = plane.m_Normal;
                records[i].distance = plane.m_Distance;
                ++hits;
                break;
            }
        }
    }
    return hits;
}

// Reflects the particle's motion at the contact point: the overshoot and the
// velocity are mirrored about the plane, kept by the dampen share, and their
// normal parts scaled by the bounce.
void ReflectParticle(ParticleSystemParticles& particles, size_t i, const Vector3f& contact, const Vector3f& normal,
                     const Vector3f& velocity, const CollisionParameters& parameters)
{
    const Vector3f beyond = particles.position[i] - contact;
    Vector3f overshoot = (beyond - normal * (2.0f * Dot(normal, beyond))) * parameters.keep;
    particles.position[i] = contact + overshoot - normal * (parameters.flatten * Dot(normal, overshoot));
    const Vector3f mirrored = (velocity - normal * (2.0f * Dot(normal, velocity))) * parameters.keep;
    particles.velocity[i] =
        mirrored - normal * (parameters.flatten * Dot(normal, mirrored)) - particles.animatedVelocity[i];
}
} // namespace

void CollisionModule::CheckConsistency()
{
    dampen = std::clamp(dampen, 0.0f, 1.0f);
    bounce = std::clamp(bounce, 0.0f, 2.0f);
    energyLossOnCollision = std::clamp(energyLossOnCollision, 0.0f, 1.0f);
    particleRadius = std::max(particleRadius, 0.01f);
}

void CollisionModule::AllocateCache(const ParticleSystemReadOnlyState& ro, ParticleSystemState& st) const
{
    st.collisionPlanes.clear();
    for (const PPtr<Transform>& reference : planes)
    {
        const Transform* transform = ResolvePlaneTransform(reference);
        if (transform == nullptr)
            continue;
        const Matrix4x4f world = transform->GetWorldMatrixNoScale();
        Vector3f normal = MultiplyVector(world, Vector3f(0.0f, 1.0f, 0.0f));
        Vector3f point = world.GetPosition();
        if (ro.moveWithTransform)
        {
            normal = MultiplyVector(st.worldToLocal, normal);
            point = MultiplyPoint(st.worldToLocal, point);
        }
        const float inverseLength = 1.0f / Magnitude(normal);
        st.collisionPlanes.push_back(Plane(normal * inverseLength, -Dot(normal, point) * inverseLength));
    }
}

void CollisionModule::FreeCache(ParticleSystemState& st)
{
    st.collisionPlanes = dynamic_array<Plane>(kMemParticles);
}

void CollisionModule::Update(const ParticleSystemReadOnlyState& ro, ParticleSystemState& st,
                             ParticleSystemParticles& particles, size_t first) const
{
    size_t count = particles.GetCount();
    if (first >= count)
        return;
    particles.SetUsesCollisionEvents(collisionMessages);
    // Stand-in: the world mode casts rays through the physics module's
    // ray-cast service, whose interface is not in this build yet; until then
    // it finds nothing, as it does without physics.
    if (type != kTypePlanes)
        return;
    const CollisionParameters parameters{1.0f - bounce, energyLossOnCollision, minKillSpeed * minKillSpeed,
                                         particleRadius, 1.0f - dampen};
    dynamic_array<ParticleCollisionRecord> records(count, kMemTempAlloc);
    if (FindPlaneCollisions(st.collisionPlanes, particles, first, parameters.radius, records) == 0)
        return;
    for (size_t i = first; i < count;)
    {
        const ParticleCollisionRecord& record = records[i];
        if (record.distance == kNoCollision)
        {
            ++i;
            continue;
        }
        const Vector3f& normal = record.normal;
        const Vector3f velocity = particles.velocity[i] + particles.animatedVelocity[i];
        const Vector3f position = particles.position[i];
        const float depth = record.distance + Dot(normal, position);
        const float approach = Dot(normal, velocity);
        // A particle moving along the plane never reaches it.
        if (depth > parameters.radius || approach == 0.0f)
        {
            ++i;
            continue;
        }
        const Vector3f contact = position + velocity * (-(depth - parameters.radius) / approach);
        ReflectParticle(particles, i, contact, normal, velocity, parameters);
        const dynamic_array<SubEmitterData>& targets = st.subEmitters[kSubEmitterCollision];
        for (size_t k = 0; k < targets.size(); ++k)
        {
            ParticleEmissionState fresh;
            ParticleSystem::TriggerSubEmitter(fresh, targets[k], ro, st, particles, kSubEmitterCollision, int(k), i,
                                              kSubEmitterEventWindow, kSubEmitterEventWindow, 1.0f);
        }
        particles.lifetime[i] += parameters.energyLoss * 100.0f;
        // Plane collisions name no collider, so they give no collision events.
        const Vector3f leaving = particles.velocity[i] + particles.animatedVelocity[i];
        if (particles.lifetime[i] > 100.0f || SqrMagnitude(leaving) < parameters.minKillSpeedSquared)
        {
            records[i] = records[count - 1];
            ParticleSystem::KillParticle(ro, st, particles, i, count);
            continue;
        }
        ++i;
    }
    particles.Resize(count);
}
