#include "Runtime/Particles/Modules/CollisionModule.h"

#include "Runtime/Core/Modules/IRaycast.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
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
// The world's contact point stands this far off the surface.
constexpr float kWorldContactOffset = 1e-5f;
// Particles pass through trigger colliders (the physics queries' "ignore").
constexpr int kIgnoreTriggers = 1;

// What a particle's collision search found.
struct ParticleCollisionRecord
{
    Vector3f normal;
    float distance = kNoCollision;
    // Found by a ray of the particle's exact motion: used whatever way the
    // particle moves.
    bool exact = false;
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

// The particle's motion of the step, in world space.
RaySegment MotionOfStep(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& st,
                        const ParticleSystemParticles& particles, size_t i, float dt)
{
    RaySegment motion;
    motion.start = particles.position[i] - (particles.velocity[i] + particles.animatedVelocity[i]) * dt;
    motion.end = particles.position[i];
    if (ro.moveWithTransform)
    {
        motion.start = MultiplyPoint(st.localToWorld, motion.start);
        motion.end = MultiplyPoint(st.localToWorld, motion.end);
    }
    return motion;
}

// Where the particle met the plane of its record during the step, or false
// when it did not.
bool FindContact(const ParticleCollisionRecord& record, const ParticleSystemParticles& particles, size_t i, bool world,
                 float radius, float dt, Vector3f& contact)
{
    const Vector3f& normal = record.normal;
    const Vector3f velocity = particles.velocity[i] + particles.animatedVelocity[i];
    const Vector3f& position = particles.position[i];
    if (world)
    {
        const Vector3f motion = velocity * dt;
        const float approach = Dot(normal, motion);
        // A remembered plane counts only when the particle crosses it toward
        // its front; an exact hit counts either way, but one the particle
        // runs along gives no crossing to place.
        if (approach == 0.0f || (approach > 0.0f && !record.exact))
            return false;
        const Vector3f start = position - motion;
        const float fraction = -(record.distance + Dot(normal, start)) / approach;
        if (!record.exact && (fraction < 0.0f || fraction > 1.0f))
            return false;
        contact = start + motion * fraction + normal * radius;
        return true;
    }
    const float depth = record.distance + Dot(normal, position);
    const float approach = Dot(normal, velocity);
    // A particle moving along the plane never reaches it.
    if (depth > radius || approach == 0.0f)
        return false;
    contact = position + velocity * (-(depth - radius) / approach);
    return true;
}
// The plane of each particle served from the cache: its motion of the step
// looks its cell and direction up.
void FindCachedCollisions(const CollisionCache& cache, float voxelSize, const ParticleSystemReadOnlyState& ro,
                          const ParticleSystemState& st, const ParticleSystemParticles& particles, size_t from,
                          size_t to, float dt, dynamic_array<ParticleCollisionRecord>& records)
{
    for (size_t i = from; i < to; ++i)
    {
        ParticleCollisionRecord& record = records[i];
        record = ParticleCollisionRecord();
        record.colliderInstanceID = record.componentInstanceID = -1;
        const RaySegment motion = MotionOfStep(ro, st, particles, i, dt);
        float plane[4];
        if (cache.Lookup(motion.start, motion.end - motion.start, plane, record.colliderInstanceID,
                         record.componentInstanceID, voxelSize))
        {
            record.normal = Vector3f(plane[0], plane[1], plane[2]);
            record.distance = plane[3];
        }
    }
}

// Casts the motion of the window's particles ([first, count) at quality 0)
// and serves the others from the cache; answers how many particles it
// handled, raycast the number of rays.
size_t FindWorldCollisions(IRaycast& service, const CollisionModule& module, CollisionCache& cache,
                           const ParticleSystemReadOnlyState& ro, const ParticleSystemState& st,
                           const ParticleSystemParticles& particles, size_t first, size_t windowStart, float dt,
                           dynamic_array<ParticleCollisionRecord>& records, size_t& raycast)
{
    const size_t count = particles.GetCount();
    const bool cached = module.quality > 0;
    const size_t rayBudget = size_t(std::max<int64_t>(st.collisionBudget, 0));
    const size_t from = cached ? windowStart : first;
    const size_t to = cached ? std::min(count, from + std::min(rayBudget, count)) : count;
    raycast = to - from;
    // Cached rays reach four cells ahead whatever the particle moved.
    const float rayLength = std::max(module.voxelSize, 4.0f * module.voxelSize);
    dynamic_array<RaySegment> segments(raycast, kMemTempAlloc);
    for (size_t i = from; i < to; ++i)
    {
        RaySegment& segment = segments[i - from];
        segment = MotionOfStep(ro, st, particles, i, dt);
        if (cached)
        {
            const Vector3f motion = segment.end - segment.start;
            const float length = Magnitude(motion);
            segment.end = segment.start + (length > 0.0f ? motion * (rayLength / length) : Vector3f());
        }
        ParticleCollisionRecord& record = records[i];
        record = ParticleCollisionRecord();
        record.exact = !cached;
        record.colliderInstanceID = record.componentInstanceID = -1;
    }
    dynamic_array<BatchedRaycastResult> hits(raycast, kMemTempAlloc);
    const size_t hitCount = raycast > 0 ? std::min(service.BatchedRaycast(segments.data(), raycast, hits.data(),
                                                                          module.collidesWith, cached, kIgnoreTriggers),
                                                   raycast)
                                        : 0;
    for (size_t h = 0; h < hitCount; ++h)
    {
        const BatchedRaycastResult& hit = hits[h];
        if (hit.segmentIndex < 0 || size_t(hit.segmentIndex) >= raycast)
            continue;
        Vector3f point = hit.point;
        Vector3f normal = hit.normal;
        if (ro.moveWithTransform)
        {
            point = MultiplyPoint(st.worldToLocal, point);
            normal = MultiplyVector(st.worldToLocal, normal);
        }
        ParticleCollisionRecord& record = records[from + size_t(hit.segmentIndex)];
        record.normal = normal;
        record.distance = -Dot(point, normal);
        record.colliderInstanceID = hit.colliderInstanceID;
        record.componentInstanceID = hit.bodyOrColliderInstanceID;
        if (cached)
        {
            const RaySegment& segment = segments[size_t(hit.segmentIndex)];
            const float plane[4] = {normal.x, normal.y, normal.z, record.distance};
            cache.Insert(segment.start, segment.end - segment.start, plane, record.colliderInstanceID,
                         record.componentInstanceID, module.voxelSize);
        }
    }
    FindCachedCollisions(cache, module.voxelSize, ro, st, particles, first, from, dt, records);
    FindCachedCollisions(cache, module.voxelSize, ro, st, particles, to, count, dt, records);
    return count - first;
}

// A collision with a named collider, in world space, for the frame's messages.
void AddCollisionEvent(const ParticleSystemReadOnlyState& ro, const ParticleSystemState& st,
                       ParticleSystemParticles& particles, const ParticleCollisionRecord& record,
                       const Vector3f& contact, const Vector3f& velocity)
{
    ParticleCollisionEvent event;
    event.intersection = contact;
    event.normal = record.normal;
    event.velocity = velocity;
    if (ro.moveWithTransform)
    {
        event.intersection = MultiplyPoint(st.localToWorld, contact);
        event.normal = MultiplyVector(st.localToWorld, record.normal);
        event.velocity = MultiplyVector(st.localToWorld, velocity);
    }
    event.colliderInstanceID = record.colliderInstanceID;
    event.componentInstanceID = record.componentInstanceID;
    particles.collisionEvents.Current().push_back(event);
}
// The response to one collision at the contact point: the overshoot and the
// velocity are mirrored about the plane, kept by the dampen share and their
// normal parts scaled by the bounce; then the collision sub-emitters fire,
// the particle loses lifetime, and a named collider gets an event.
void CollideParticle(const ParticleSystemReadOnlyState& ro, ParticleSystemState& st, ParticleSystemParticles& particles,
                     size_t i, const ParticleCollisionRecord& record, const Vector3f& contact, const Vector3f& velocity,
                     const CollisionParameters& parameters)
{
    const Vector3f& normal = record.normal;
    const Vector3f beyond = particles.position[i] - contact;
    Vector3f overshoot = (beyond - normal * (2.0f * Dot(normal, beyond))) * parameters.keep;
    particles.position[i] = contact + overshoot - normal * (parameters.flatten * Dot(normal, overshoot));
    const Vector3f mirrored = (velocity - normal * (2.0f * Dot(normal, velocity))) * parameters.keep;
    particles.velocity[i] =
        mirrored - normal * (parameters.flatten * Dot(normal, mirrored)) - particles.animatedVelocity[i];
    const dynamic_array<SubEmitterData>& targets = st.subEmitters[kSubEmitterCollision];
    for (size_t k = 0; k < targets.size(); ++k)
    {
        ParticleEmissionState fresh;
        ParticleSystem::TriggerSubEmitter(fresh, targets[k], ro, st, particles, kSubEmitterCollision, int(k), i,
                                          kSubEmitterEventWindow, kSubEmitterEventWindow, 1.0f);
    }
    particles.lifetime[i] += parameters.energyLoss * 100.0f;
    // Plane collisions name no collider, so they give no events.
    if (particles.usesCollisionEvents && record.colliderInstanceID != 0)
        AddCollisionEvent(ro, st, particles, record, contact, velocity);
}

// Responds to the collision of every particle from first on whose record
// holds one it meets in the step; kills the spent and the slow, whose slot
// the last particle takes and is examined again. Answers the particles left.
size_t ResolveCollisions(const ParticleSystemReadOnlyState& ro, ParticleSystemState& st,
                         ParticleSystemParticles& particles, dynamic_array<ParticleCollisionRecord>& records,
                         const CollisionParameters& parameters, bool world, float radius, size_t first, float dt)
{
    size_t count = particles.GetCount();
    for (size_t i = first; i < count;)
    {
        const ParticleCollisionRecord& record = records[i];
        Vector3f contact;
        if (record.distance == kNoCollision || !FindContact(record, particles, i, world, radius, dt, contact))
        {
            ++i;
            continue;
        }
        const Vector3f velocity = particles.velocity[i] + particles.animatedVelocity[i];
        CollideParticle(ro, st, particles, i, record, contact, velocity, parameters);
        const Vector3f leaving = particles.velocity[i] + particles.animatedVelocity[i];
        if (particles.lifetime[i] > 100.0f || SqrMagnitude(leaving) < parameters.minKillSpeedSquared)
        {
            records[i] = records[count - 1];
            ParticleSystem::KillParticle(ro, st, particles, i, count);
            continue;
        }
        ++i;
    }
    return count;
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
                             ParticleSystemParticles& particles, size_t first, float dt)
{
    size_t count = particles.GetCount();
    if (first >= count)
        return;
    particles.SetUsesCollisionEvents(collisionMessages);
    const int64_t budget = st.collisionBudget;
    const size_t windowStart =
        st.raycastCursor >= 0 && size_t(st.raycastCursor) < count ? std::max(size_t(st.raycastCursor), first) : first;
    dynamic_array<ParticleCollisionRecord> records(count, kMemTempAlloc);
    const bool world = type != kTypePlanes;
    size_t found = 0;
    size_t raycast = 0;
    if (!world)
        found = FindPlaneCollisions(st.collisionPlanes, particles, first, particleRadius, records);
    else if (IRaycast* service = GetIPhysXRaycast())
        found = FindWorldCollisions(*service, *this, m_PlaneCache, ro, st, particles, first, windowStart, dt, records,
                                    raycast);
    st.raycastCursor = budget + int64_t(windowStart);
    st.collisionBudget = std::max<int64_t>(budget - int64_t(raycast), 0);
    if (found == 0)
        return;

    const CollisionParameters parameters{1.0f - bounce, energyLossOnCollision, minKillSpeed * minKillSpeed,
                                         1.0f - dampen};
    const float radius = world ? kWorldContactOffset : particleRadius;
    count = ResolveCollisions(ro, st, particles, records, parameters, world, radius, first, dt);
    particles.Resize(count);
    if (particles.usesCollisionEvents)
    {
        dynamic_array<ParticleCollisionEvent>& events = particles.collisionEvents.Current();
        std::stable_sort(events.begin(), events.end(),
                         [](const auto& a, const auto& b) { return a.componentInstanceID < b.componentInstanceID; });
    }
}
