#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Math/Vector2.h"

#include <cstddef>
#include <cstdint>

class Collider;
class GameObject;

// The first thing a 3D ray cast met. collider is null when it met nothing.
struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    // The triangle met, in the mesh's own order; -1 on shapes without triangles.
    int32_t faceID = -1;
    float distance = 0.0f;
    Vector2f uv;
    Collider* collider = nullptr;
};

// A segment of a batched ray cast; the first word is not read.
struct RaySegment
{
    uint32_t unused = 0;
    Vector3f start;
    Vector3f end;
};

// The closest hit of one segment of a batched ray cast.
struct BatchedRaycastResult
{
    int32_t segmentIndex = 0;
    Vector3f point;
    Vector3f normal;
    int32_t colliderInstanceID = 0;
    // The collider's attached rigid body, or the collider itself without one.
    int32_t bodyOrColliderInstanceID = 0;
};

// The 3D physics module's ray casts, reached with GetIPhysXRaycast (null
// while the module is absent). Declared beside the module registry, holding
// only what its callers use, so that they need not link the physics library.
class IRaycast
{
public:
    virtual ~IRaycast() = default;

    // The closest hit of each segment on the layers of the mask, written in
    // segment order to results (room for one per segment); answers the
    // number written. staticOnly leaves moving bodies out; triggers are
    // never hit. Zero-length segments hit nothing.
    virtual size_t BatchedRaycast(const RaySegment* segments, size_t segmentCount, BatchedRaycastResult* results,
                                  uint32_t layerMask, bool staticOnly, int triggerInteraction) = 0;
    // The first collider on the layers of the mask along the ray within
    // maxDistance; false when there is none. triggerInteraction 0 uses the
    // physics settings' default for triggers.
    virtual bool Raycast(const Ray& ray, uint32_t layerMask, int triggerInteraction, RaycastHit& hit,
                         float maxDistance) = 0;
    // Appends every hit along the ray to hits, keeping what it held.
    virtual void RaycastAll(const Ray& ray, uint32_t layerMask, int triggerInteraction, dynamic_array<RaycastHit>& hits,
                            float maxDistance) = 0;
    // The game object of the collider's rigid body, else the collider's own;
    // null for a null collider.
    virtual GameObject* GetRigidbodyOrColliderGameObject(Collider* collider) = 0;
};
