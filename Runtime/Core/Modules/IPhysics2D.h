#pragma once

#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Math/Vector2.h"

#include <cstdint>

class Collider2D;
class GameObject;
struct ContactRecord2D;
namespace System
{
class Object;
}

// The first 2D collider a ray met. collider is null when it met nothing.
struct RaycastHit2D
{
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance = 0.0f;
    float fraction = 0.0f;
    Collider2D* collider = nullptr;
};

// The 2D physics module, reached with GetPhysics2DManager (null while the
// module is absent). Declared beside the module registry, holding only what
// its callers use, so that they need not link the 2D physics library.
class IPhysics2D
{
public:
    // One fixed step of the 2D world, called by the player loop.
    virtual void Simulate() = 0;
    // Once a frame after the fixed steps: moves interpolated bodies between
    // their last two step poses.
    virtual void Interpolate() = 0;
    // The script object of a 2D collision message's record, as the receiving
    // side sees it; null without the script class.
    virtual System::Object* CreateCollision2D(const ContactRecord2D& record) = 0;
    // Whether the 3D ray meets a 2D collider on the layers of the mask within
    // distance; the first one met is written to hit.
    virtual bool IntersectRay(const Ray& ray, uint32_t layerMask, RaycastHit2D& hit, float distance) = 0;
    // The game object of the hit collider's rigid body, else the collider's
    // own; null when the hit has no collider.
    virtual GameObject* GetHitGameObject(const RaycastHit2D& hit) = 0;

protected:
    ~IPhysics2D() = default;
};
