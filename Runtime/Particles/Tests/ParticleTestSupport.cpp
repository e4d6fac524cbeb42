/*
 * Builds and drives particle systems for tests without a running player. SetUp registers the
 * classes and installs a time manager, MakeSystem attaches a configured system to a new game
 * object, and then either Frame advances every listed system or Step advances a single one, listed
 * or not.
 */
#include "Runtime/Particles/Tests/ParticleTestSupport.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"

#include <cmath>

namespace ParticleTest
{
// The scene test's set-up without its probe classes' handlers, and the
// particle system class's own initialisation in between.
void ParticleSystemTest::SetUp()
{
    GameObject::InitializeClass();
    BuildMessageRegistry();
    ParticleSystem::InitializeClass();
    FinalizeMessageHandlers();
    m_Time = static_cast<TimeManager*>(CreateObjectOfClass(TimeManager::kClassID, 0, kMemBaseObject, 0));
    SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
}

void ParticleSystemTest::TearDown()
{
    // The scene goes first, while the time manager is still installed; the context then drops its
    // pointer before the manager is deleted.
    SceneTest::TearDown();
    SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
    DeleteObject(m_Time);
    ParticleSystem::CleanupClass();
}

ParticleSystem& ParticleSystemTest::MakeSystem(const std::function<void(ParticleSystem&)>& configure, const char* name)
{
    GameObject& gameObject = MakeObject(name);
    auto* system = static_cast<ParticleSystem*>(
        CreateObjectOfClass(ParticleSystem::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    system->GetReadOnlyState().playOnAwake = false;
    system->GetShapeModule().enabled = false;
    if (configure)
        configure(*system);
    // Added last, so that the system wakes with the configured settings.
    gameObject.AddComponentInternal(system);
    return *system;
}

void ParticleSystemTest::Frame(float dt)
{
    // The length is rounded to a whole frame rate: 0.05 gives 20 frames a second exactly, but 0.3
    // would give 3, a frame of a third of a second.
    m_Time->SetCaptureFramerate(int(std::lround(1.0f / dt)));
    m_Time->Update();
    ParticleSystem::BeginUpdateAll();
    ParticleSystem::EndUpdateAll();
}

void ParticleSystemTest::Step(ParticleSystem& system, float dt)
{
    system.BeginUpdate(dt);
    system.Update(system.GetParticles(), false, false, 0, dt);
    system.EndUpdate();
}

void SetEmission(ParticleSystem& system, float rate, float lifetime)
{
    system.GetEmissionModule().rate.SetScalar(rate);
    system.GetInitialModule().startLifetime.SetScalar(lifetime);
}

} // namespace ParticleTest
