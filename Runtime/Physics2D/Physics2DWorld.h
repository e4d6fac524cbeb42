#pragma once

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Physics2D/Contacts2D.h"

#include <box2d/b2_world.h>

// The process-wide holder of the 2D library world and its static ground
// body. It lives from the class set-up of Physics2DSettings to the engine's
// shutdown, independently of the 2D module object, and installs the player
// loop's two 2D hooks.
class IPhysics2D;

class Physics2DWorld
{
public:
    // Called by the class set-up and clean-up of Physics2DSettings.
    static void Create();
    static void Destroy();
    // After a scene's objects were unloaded: a world left with only its ground
    // body is made again with the settings' gravity, so nothing of the old
    // scene survives in the library.
    static void RecreateIfEmpty();

    // Null outside the holder's lifetime.
    static Physics2DWorld* Get();

    b2World& GetWorld() { return *m_World; }
    b2Body* GetGroundBody() { return m_GroundBody; }
    // The 2D module registered when the holder was made; null without one.
    IPhysics2D* GetModule() { return m_Module; }
    CollisionListener2D& GetListener() { return m_Listener; }

    void SetGravity(const Vector2f& gravity);
    // Gives every fixture of the world the library's restitution threshold
    // from the settings' velocity threshold.
    void ApplyVelocityThreshold(float threshold);

private:
    template<class T, class... Args>
    friend T* NewWithLabel(MemoryLabel, Args&&...);
    template<class T>
    friend void DeleteWithLabel(T*, MemoryLabel);

    Physics2DWorld();
    ~Physics2DWorld();
    void CreateWorld(const Vector2f& gravity);
    void DestroyWorld();

    IPhysics2D* m_Module = nullptr;
    b2World* m_World = nullptr;
    b2Body* m_GroundBody = nullptr;
    CollisionListener2D m_Listener;
    ContactFilter2D m_Filter;
};
