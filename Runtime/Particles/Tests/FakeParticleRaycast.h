/*
 * Answers batched rays from a list of planes filled in by a test, so collision code can run
 * without a physics scene. The object registers itself as the particle ray-cast service while it
 * lives. Each segment of a batch is then compared with the planes, and the nearest crossing is
 * written out as a hit with its point, normal and ids.
 */
#pragma once

// A ray-cast service over infinite static planes, each standing for a
// collider: a segment hits the nearest plane it crosses from the front. It
// counts the rays it was asked to cast.

#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Particles/ParticleRaycast.h"

#include <vector>

namespace ParticleTest
{
class FakeParticleRaycast final : public ParticleRaycast
{
public:
    struct Collider
    {
        Plane plane;
        int32_t colliderInstanceID;
        int32_t bodyInstanceID;
    };

    FakeParticleRaycast() { SetParticleRaycast(this); }
    ~FakeParticleRaycast() { SetParticleRaycast(nullptr); }
    // The service is registered by address, and the destructor of a copy would unregister the
    // original, so copies are ruled out.
    FakeParticleRaycast(const FakeParticleRaycast&) = delete;
    FakeParticleRaycast& operator=(const FakeParticleRaycast&) = delete;

    size_t BatchedRaycast(const ParticleRaySegment* segments, size_t count, ParticleRayHit* hits, uint32_t,
                          bool staticOnly) override
    {
        rays += count;
        lastStaticOnly = staticOnly;
        size_t written = 0;
        for (size_t i = 0; i < count; ++i)
        {
            const ParticleRaySegment& segment = segments[i];
            const Collider* nearest = nullptr;
            // Above any real fraction, which lies between 0 and 1, so the first crossing found is
            // taken.
            float nearestFraction = 2.0f;
            for (const Collider& collider : colliders)
            {
                const float start = collider.plane.GetDistanceToPoint(segment.start);
                const float end = collider.plane.GetDistanceToPoint(segment.end);
                // The last test drops a segment lying in the plane, whose fraction would be 0 / 0.
                if (!(start >= 0.0f && end <= 0.0f && start > end))
                    continue;
                const float fraction = start / (start - end);
                if (fraction < nearestFraction)
                {
                    nearest = &collider;
                    nearestFraction = fraction;
                }
            }
            if (everyRayHits != nullptr && nearest == nullptr)
            {
                nearest = everyRayHits;
                nearestFraction = 1.0f;
            }
            if (nearest == nullptr)
                continue;
            // Hits are packed without gaps, so segmentIndex is what ties one to its ray.
            ParticleRayHit& hit = hits[written++];
            hit.segmentIndex = int32_t(i);
            hit.point = segment.start + (segment.end - segment.start) * nearestFraction;
            hit.normal = nearest->plane.m_Normal;
            hit.colliderInstanceID = nearest->colliderInstanceID;
            hit.bodyOrColliderInstanceID = nearest->bodyInstanceID;
        }
        return written;
    }

    std::vector<Collider> colliders;
    // A broken service that reports this collider for rays that cross nothing.
    const Collider* everyRayHits = nullptr;
    size_t rays = 0;
    bool lastStaticOnly = false;
};
} // namespace ParticleTest
