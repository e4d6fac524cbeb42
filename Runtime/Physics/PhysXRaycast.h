#pragma once

#include "Runtime/Core/Modules/IRaycast.h"

// The physics module's ray casts for other modules, over the physics
// manager's queries; published by the physics manager's class
// initialisation.
class PhysXRaycast final : public IRaycast
{
public:
    size_t BatchedRaycast(const RaySegment* segments, size_t segmentCount, BatchedRaycastResult* results,
                          uint32_t layerMask, bool staticOnly, int triggerInteraction) override;
    bool Raycast(const Ray& ray, uint32_t layerMask, int triggerInteraction, RaycastHit& hit,
                 float maxDistance) override;
    void RaycastAll(const Ray& ray, uint32_t layerMask, int triggerInteraction, dynamic_array<RaycastHit>& hits,
                    float maxDistance) override;
    GameObject* GetRigidbodyOrColliderGameObject(Collider* collider) override;

    // Candidate shapes a batched cast considers: the first the kit reports.
    static constexpr uint32_t kMaxBatchCandidates = 256;
};
