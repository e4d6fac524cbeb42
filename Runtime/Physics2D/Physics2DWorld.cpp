#include "Runtime/Physics2D/Physics2DWorld.h"

#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Physics2D/IPhysics2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/PlayerLoop.h"

#include <box2d/b2_body.h>
#include <box2d/b2_fixture.h>

namespace
{
Physics2DWorld* gPhysics2DWorld = nullptr;

const Vector2f kCreationGravity(0.0f, -9.81f);

// The module is asked for at every step: the settings' class makes the
// world at start-up, before the module's registrar has published it.
void SimulateModule()
{
    if (IPhysics2D* module = GetPhysics2DManager(); gPhysics2DWorld != nullptr && module != nullptr)
        module->Simulate();
}

void InterpolateModule()
{
    if (IPhysics2D* module = GetPhysics2DManager(); gPhysics2DWorld != nullptr && module != nullptr)
        module->Interpolate();
}
} // namespace

Physics2DWorld::Physics2DWorld()
{
    CreateWorld(kCreationGravity);
}

Physics2DWorld::~Physics2DWorld()
{
    DestroyWorld();
}

void Physics2DWorld::CreateWorld(const Vector2f& gravity)
{
    m_World = new b2World(b2Vec2(gravity.x, gravity.y));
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
    delete m_World;
    m_World = nullptr;
    m_GroundBody = nullptr;
}

void Physics2DWorld::Create()
{
    if (gPhysics2DWorld != nullptr)
        return;
    gPhysics2DWorld = new Physics2DWorld();
    GetPlayerLoopHooks().Physics2DFixedStepHook = &SimulateModule;
    GetPlayerLoopHooks().Physics2DAfterFixedStepsHook = &InterpolateModule;
    GetGlobalCallbacks().oldSceneObjectsGone.Register(&Physics2DWorld::RecreateIfEmpty);
}

void Physics2DWorld::Destroy()
{
    if (gPhysics2DWorld == nullptr)
        return;
    GetGlobalCallbacks().oldSceneObjectsGone.Unregister(&Physics2DWorld::RecreateIfEmpty);
    GetPlayerLoopHooks().Physics2DFixedStepHook = nullptr;
    GetPlayerLoopHooks().Physics2DAfterFixedStepsHook = nullptr;
    delete gPhysics2DWorld;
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
