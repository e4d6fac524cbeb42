#pragma once

#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Physics/IRaycast.h"

#include <cstdint>
#include <vector>

// The 3D physics module's ray casts as the test sees them, installed while
// it lives. The ray meets `along` in order at distances 1, 2, ...; a cast
// hits the first object whose layer is in the mask within the distance.
// Each cast but the batched one is recorded; batched casts hit nothing.
class FakeRaycast final : public IRaycast
{
public:
    struct Cast
    {
        Ray ray;
        uint32_t layerMask;
        float maxDistance;
    };

    FakeRaycast() { SetIPhysXRaycast(this); }
    ~FakeRaycast() { SetIPhysXRaycast(nullptr); }
    FakeRaycast(const FakeRaycast&) = delete;
    FakeRaycast& operator=(const FakeRaycast&) = delete;

    size_t BatchedRaycast(const RaySegment*, size_t, BatchedRaycastResult*, uint32_t, bool, int) override { return 0; }
    bool Raycast(const Ray& ray, uint32_t layerMask, int, RaycastHit& hit, float maxDistance) override
    {
        casts.push_back({ray, layerMask, maxDistance});
        return Meet(layerMask, maxDistance, 0, hit);
    }
    void RaycastAll(const Ray& ray, uint32_t layerMask, int, dynamic_array<RaycastHit>& hits,
                    float maxDistance) override
    {
        casts.push_back({ray, layerMask, maxDistance});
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
