#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"

#include "Platform/Physics/PhysicsKit.h"

class Object;

// The scene's controller manager: made for the scene at start-up, made anew
// with a new scene, released at clean-up. Null while there is none.
PhysicsKitControllerManager* GetControllerManager();
void CreateControllerManager();
void ReleaseControllerManager();
// When a manager exists: releases it and makes one for the current scene.
void RecreateControllerManager();

// Two controllers meet unless their game objects' layers do not collide, or
// the query filter data of their actors' first shapes says their layers or
// colliders ignore each other. Each controller's user data is its component.
class ControllerFilterCallback final : public PhysicsKitControllerFilterCallback
{
public:
    bool Filter(const PhysicsKitController& a, const PhysicsKitController& b) override;
};

// What a controller's move met, for "OnControllerColliderHit".
struct ControllerHit
{
    // The shape's collider, or the other controller's component.
    Object* other = nullptr;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength = 0.0f;
};

// Collects the hits of moves of controllers whose game objects handle
// "OnControllerColliderHit", until their component takes them.
class ControllerHitReport final : public PhysicsKitUserControllerHitReport
{
public:
    void OnShapeHit(const PhysicsKitControllerShapeHit& hit) override;
    void OnControllerHit(const PhysicsKitControllersHit& hit) override;

    const dynamic_array<ControllerHit>& GetHits() const { return m_Hits; }
    void ClearHits() { m_Hits.clear(); }

private:
    void Record(const PhysicsKitControllerHit& hit, Object* other);
    dynamic_array<ControllerHit> m_Hits{kMemPhysics};
};

// The one filter and report every controller uses.
ControllerFilterCallback& GetControllerFilterCallback();
ControllerHitReport& GetControllerHitReport();
