/*
 * Connects the particle system to the engine's start-up, frame loop and shutdown.
 * RegisterParticles hands over the class and module registrars as callbacks and registers the
 * bindings directly. The module's initialise callback creates the module object and installs the
 * update hooks, and its cleanup callback takes them out again.
 */
#include "Runtime/Particles/ParticlesRegistration.h"

#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemBindings.h"
#include "Runtime/Particles/ParticlesModule.h"
#include "Runtime/Player/PlayerLoop.h"

namespace
{
// The module object the engine reaches particles through.
class ParticlesModuleObject final : public ParticlesModule
{
public:
    void SyncJobs() override { ParticleSystem::SyncJobs(); }
};

ParticlesModuleObject* gParticlesModuleObject = nullptr;

// After a scene load, one whole particle update outside the frame.
void UpdateParticlesAfterSceneLoad()
{
    // The player loop gets these two functions as separate hooks; here they follow each other
    // directly, begin first.
    ParticleSystem::BeginUpdateAll();
    ParticleSystem::EndUpdateAll();
}

void InitializeParticlesModule()
{
    gParticlesModuleObject = NewWithLabel<ParticlesModuleObject>(kMemParticles);
    SetParticlesModule(gParticlesModuleObject);
    GetPlayerLoopHooks().ParticlesUpdateHook = &ParticleSystem::BeginUpdateAll;
    GetPlayerLoopHooks().ParticlesFinishUpdateHook = &ParticleSystem::EndUpdateAll;
    GetGlobalCallbacks().sceneLoadComplete.Register(&UpdateParticlesAfterSceneLoad);
}

void CleanupParticlesModule()
{
    // Undoes the initialisation with the entry points first, so the scene-load callback and the
    // hooks are gone before the module object is.
    GetGlobalCallbacks().sceneLoadComplete.Unregister(&UpdateParticlesAfterSceneLoad);
    GetPlayerLoopHooks().ParticlesUpdateHook = nullptr;
    GetPlayerLoopHooks().ParticlesFinishUpdateHook = nullptr;
    // Cleared before the delete, or the engine's pointer would dangle.
    SetParticlesModule(nullptr);
    // The memory label has to match the one used at creation.
    DeleteWithLabel(gParticlesModuleObject, kMemParticles);
    gParticlesModuleObject = nullptr;
}

// The module has no work of its own at the second stage.
void NothingAtSecondStage() {}

void RegisterParticlesModule(ModuleCallbacks& callbacks)
{
    callbacks.lists[ModuleCallbacks::kInitialize].Register(&InitializeParticlesModule);
    callbacks.lists[ModuleCallbacks::kUnused].Register(&NothingAtSecondStage);
    callbacks.lists[ModuleCallbacks::kCleanup].Register(&CleanupParticlesModule);
}

void RegisterParticleSystemClass()
{
    RegisterClassCallbacks(ParticleSystem::kClassID, &RegisterObjectClass<ParticleSystem>, nullptr,
                           &ParticleSystem::InitializeClass, &ParticleSystem::CleanupClass);
}
} // namespace

void RegisterParticles()
{
    SetClassRegistrar(ParticleSystem::kClassID, &RegisterParticleSystemClass);
    RegisterParticleSystemBindings();
    SetModuleRegistrar(kModuleParticles, &RegisterParticlesModule);
}
