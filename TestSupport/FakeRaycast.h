#pragma once

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Modules/IRaycast.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"

#include <cstdint>
#include <vector>

// The 3D physics module's ray casts as the test sees them, installed while
// it lives. The ray meets `along` in order at distances 1, 2, ...; a cast
// hits the first object whose layer is in the mask within the distance.
// Each cast but the batched one is recorded; a batched segment meets the
// nearest of `batchedPlanes` that it crosses from the front, and batched
// segments are counted.
class FakeRaycast final : public IRaycast
{
public:
    struct Cast
    {
        Ray ray;
        uint32_t layerMask;
        float maxDistance;
        int triggerInteraction;
    };

    FakeRaycast() { SetIPhysXRaycast(this); }
    ~FakeRaycast() { SetIPhysXRaycast(nullptr); }
    FakeRaycast(const FakeRaycast&) = delete;
    FakeRaycast& operator=(const FakeRaycast&) = delete;

    // A static collider of the batched casts: an infinite plane.
    struct BatchedPlane
    {
        Plane plane;
        int32_t colliderInstanceID;
        int32_t bodyOrColliderInstanceID;
    };

    size_t BatchedRaycast(const RaySegment* segments, size_t count, BatchedRaycastResult* results, uint32_t,
                          bool staticOnly, int) override
    {
        batchedSegments += count;
        lastStaticOnly = staticOnly;
        size_t written = 0;
        for (size_t i = 0; i < count; ++i)
        {
            const BatchedPlane* nearest = nullptr;
            float nearestFraction = 2.0f;
            for (const BatchedPlane& candidate : batchedPlanes)
            {
                const float start = candidate.plane.GetDistanceToPoint(segments[i].start);
                const float end = candidate.plane.GetDistanceToPoint(segments[i].end);
                if (start >= 0.0f && end <= 0.0f && start > end && start / (start - end) < nearestFraction)
                {
                    nearest = &candidate;
                    nearestFraction = start / (start - end);
                }
            }
            if (nearest == nullptr && everyBatchedSegmentHits != nullptr)
            {
                nearest = everyBatchedSegmentHits;
                nearestFraction = 1.0f;
            }
            if (nearest == nullptr)
                continue;
            BatchedRaycastResult& result = results[written++];
            result.segmentIndex = int32_t(i);
            result.point = segments[i].start + (segments[i].end - segments[i].start) * nearestFraction;
            result.normal = nearest->plane.m_Normal;
            result.colliderInstanceID = nearest->colliderInstanceID;
            result.bodyOrColliderInstanceID = nearest->bodyOrColliderInstanceID;
        }
        return written;
    }
    bool Raycast(const Ray& ray, uint32_t layerMask, int triggerInteraction, RaycastHit& hit,
                 float maxDistance) override
    {
        casts.push_back({ray, layerMask, maxDistance, triggerInteraction});
        return Meet(layerMask, maxDistance, 0, hit);
    }
    void RaycastAll(const Ray& ray, uint32_t layerMask, int triggerInteraction, dynamic_array<RaycastHit>& hits,
                    float maxDistance) override
    {
        casts.push_back({ray, layerMask, maxDistance, triggerInteraction});
        RaycastHit hit;
        for (size_t from = 0; Meet(layerMask, maxDistance, from, hit); from = size_t(hit.distance))
            hits.push_back(hit);
    }
    GameObject* GetRigidbodyOrColliderGameObject(Collider* collider) override
    {
        return collider != nullptr ? along[reinterpret_cast<uintptr_t>(collider) - 1] : nullptr;
    }

    std::vector<GameObject*> along;
    std::vector<Cast> casts;
    std::vector<BatchedPlane> batchedPlanes;
    // A broken service that reports this plane for segments that cross nothing.
    const BatchedPlane* everyBatchedSegmentHits = nullptr;
    size_t batchedSegments = 0;
    bool lastStaticOnly = false;

private:
    // The first object from position `from` on that the cast meets.
    bool Meet(uint32_t layerMask, float maxDistance, size_t from, RaycastHit& hit) const
    {
        for (size_t i = from; i < along.size() && float(i + 1) <= maxDistance; ++i)
        {
            if ((layerMask & (1u << along[i]->GetLayer())) == 0)
                continue;
            hit.distance = float(i + 1);
            // The fake's colliders are the positions along the ray, counted from 1.
            hit.collider = reinterpret_cast<Collider*>(i + 1);
            return true;
        }
        return false;
    }
};
