#include "Runtime/Physics2D/Physics2DWorld.h"

#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Modules/IPhysics2D.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Physics2D/Physics2DSettings.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>

// The library takes and frees all its memory through these two (its inline
// b2Alloc and b2Free call them). Defined here, they take the place of the
// library's own, so its blocks come from the engine's allocator under the 2D
// physics label. A refused block stops the process after the manager's
// report: the library cannot go on without it.
void* b2Alloc_Default(int32 size)
{
    return AllocateRequired(size_t(size > 0 ? size : 1), 16, kMemPhysics2D);
}

void b2Free_Default(void* mem)
{
    if (mem != nullptr)
        FreeWithLabel(mem, kMemPhysics2D);
}

namespace
{
Physics2DWorld* gPhysics2DWorld = nullptr;

const Vector2f kCreationGravity(0.0f, -9.81f);

void SimulateModule()
{
    if (gPhysics2DWorld != nullptr && gPhysics2DWorld->GetModule() != nullptr)
        gPhysics2DWorld->GetModule()->Simulate();
}

void InterpolateModule()
{
    if (gPhysics2DWorld != nullptr && gPhysics2DWorld->GetModule() != nullptr)
        gPhysics2DWorld->GetModule()->Interpolate();
}
} // namespace

// The module is registered before the classes are initialised, so it is
// there when the settings' class makes the holder.
Physics2DWorld::Physics2DWorld() : m_Module(GetPhysics2DManager())
{
    CreateWorld(kCreationGravity);
}

Physics2DWorld::~Physics2DWorld()
{
    DestroyWorld();
}

void Physics2DWorld::CreateWorld(const Vector2f& gravity)
{
    m_World = NewWithLabel<b2World>(kMemPhysics2D, b2Vec2(gravity.x, gravity.y));
    m_World->SetContactFilter(&m_Filter);
    m_World->SetContactListener(&m_Listener);
    b2BodyDef ground;
    ground.type = b2_staticBody;
    m_GroundBody = m_World->CreateBody(&ground);
}

void Physics2DWorld::DestroyWorld()
{
    if (m_World == nullptr)
        return;
    m_World->DestroyBody(m_GroundBody);
    DeleteWithLabel(m_World, kMemPhysics2D);
    m_World = nullptr;
    m_GroundBody = nullptr;
}

void Physics2DWorld::Create()
{
    if (gPhysics2DWorld != nullptr)
        return;
    gPhysics2DWorld = NewWithLabel<Physics2DWorld>(kMemPhysics2D);
    GetPlayerLoopHooks().Physics2DFixedStepHook = &SimulateModule;
    GetPlayerLoopHooks().Physics2DAfterFixedStepsHook = &InterpolateModule;
}

void Physics2DWorld::Destroy()
{
    if (gPhysics2DWorld == nullptr)
        return;
    GetPlayerLoopHooks().Physics2DFixedStepHook = nullptr;
    GetPlayerLoopHooks().Physics2DAfterFixedStepsHook = nullptr;
    DeleteWithLabel(gPhysics2DWorld, kMemPhysics2D);
    gPhysics2DWorld = nullptr;
}

Physics2DWorld* Physics2DWorld::Get()
{
    return gPhysics2DWorld;
}

void Physics2DWorld::RecreateIfEmpty()
{
    Physics2DWorld* holder = gPhysics2DWorld;
    if (holder == nullptr || holder->m_World == nullptr)
        return;
    b2World& world = *holder->m_World;
    if (world.GetBodyCount() > 1 || world.GetJointCount() != 0 || holder->m_GroundBody->GetFixtureList() != nullptr ||
        holder->m_GroundBody->GetJointList() != nullptr)
        return;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    holder->DestroyWorld();
    holder->CreateWorld(settings != nullptr ? settings->GetGravity() : kCreationGravity);
}

void Physics2DWorld::SetGravity(const Vector2f& gravity)
{
    m_World->SetGravity(b2Vec2(gravity.x, gravity.y));
}

void Physics2DWorld::ApplyVelocityThreshold(float threshold)
{
    for (b2Body* body = m_World->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            fixture->SetRestitutionThreshold(threshold);
    }
}
