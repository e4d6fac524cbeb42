#pragma once

#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Math/Vector2.h"

#include <cstdint>

class Collider;
class GameObject;

// The first thing a 3D ray cast met. collider is null when it met nothing.
struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    int32_t faceID = -1;
    float distance = 0.0f;
    Vector2f uv;
    Collider* collider = nullptr;
};

// The 3D physics module's ray casts, reached with GetIPhysXRaycast (null
// while the module is absent). Header-only, holding only what its callers
// use, so that they need not link the physics library.
class IRaycast
{
public:
    // The first collider on the layers of the mask along the ray within
    // maxDistance; false when there is none. triggerInteraction 0 uses the
    // physics settings' default for triggers.
    virtual bool Raycast(const Ray& ray, uint32_t layerMask, int triggerInteraction, RaycastHit& hit,
                         float maxDistance) = 0;
    // The game object of the collider's rigid body, else the collider's own;
    // null for a null collider.
    virtual GameObject* GetRigidbodyOrColliderGameObject(Collider* collider) = 0;

protected:
    ~IRaycast() = default;
};
