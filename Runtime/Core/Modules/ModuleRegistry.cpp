/*
 * Keeps one lazily created set of module callback lists and one plain pointer for each published
 * module interface. RunModuleStartupCallbacksOnce lets the registrars fill the lists, and
 * RunModuleCallbacks later invokes one list at a time, so a module's functions run only if that
 * start-up call came first. The interface pointers are independent of the lists: a setter
 * overwrites the pointer and a getter returns the last one stored, without taking ownership or
 * locking.
 */
#include "Runtime/Core/Modules/ModuleRegistry.h"

#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Startup/LazyGlobalObject.h"

namespace
{
LazyGlobalObject<ModuleCallbacks> gModuleCallbacks(kMemManager, kCreateOnFirstNeed, "", "");

// Zero-initialised before any dynamic initialisation, so the getters answer null until a setter
// has run.
IAnimation* gMotrixAnimation;
IAudio* gAudioModule;
ParticlesModule* gParticlesModule;
IPhysics* gPhysicsModule;
IRaycast* gIPhysXRaycast;
IPhysics2D* gPhysics2DManager;
TextRendering::ITextRendering* gTextRenderingModule;
IIMGUI* gIMGUIModule;
IEnlighten* gEnlightenRuntimeManager;
} // namespace

ModuleCallbacks& GetModuleCallbacks()
{
    return gModuleCallbacks.Get();
}

void RunModuleStartupCallbacksOnce(ModuleCallbacks& callbacks)
{
    // A second registration would append every module function to its list again.
    if (callbacks.ranOnce)
        return;
    RegisterAllModules(callbacks);
    RunStartupCallbacks();
    callbacks.lists[ModuleCallbacks::kRunOnce].Invoke();
    // Still false while the registrars and callbacks above run, so none of them may call this
    // function again.
    callbacks.ranOnce = true;
}

void RunModuleCallbacks(ModuleCallbacks& callbacks, ModuleCallbacks::List list)
{
    // The list value indexes the array directly and must be below kListCount.
    callbacks.lists[list].Invoke();
}

IAnimation* GetMotrixAnimation()
{
    return gMotrixAnimation;
}
void SetMotrixAnimation(IAnimation* module)
{
    gMotrixAnimation = module;
}
IAudio* GetAudioModule()
{
    return gAudioModule;
}
void SetAudioModule(IAudio* module)
{
    gAudioModule = module;
}
ParticlesModule* GetParticlesModule()
{
    return gParticlesModule;
}
void SetParticlesModule(ParticlesModule* module)
{
    gParticlesModule = module;
}
IPhysics* GetPhysicsModule()
{
    return gPhysicsModule;
}
void SetPhysicsModule(IPhysics* module)
{
    gPhysicsModule = module;
}
IRaycast* GetIPhysXRaycast()
{
    return gIPhysXRaycast;
}
void SetIPhysXRaycast(IRaycast* module)
{
    gIPhysXRaycast = module;
}
IPhysics2D* GetPhysics2DManager()
{
    return gPhysics2DManager;
}
void SetPhysics2DManager(IPhysics2D* module)
{
    gPhysics2DManager = module;
}
TextRendering::ITextRendering* GetTextRenderingModule()
{
    return gTextRenderingModule;
}
void SetTextRenderingModule(TextRendering::ITextRendering* module)
{
    gTextRenderingModule = module;
}
IIMGUI* GetIMGUIModule()
{
    return gIMGUIModule;
}
void SetIMGUIModule(IIMGUI* module)
{
    gIMGUIModule = module;
}
IEnlighten* GetEnlightenRuntimeManager()
{
    return gEnlightenRuntimeManager;
}
void SetEnlightenRuntimeManager(IEnlighten* manager)
{
    gEnlightenRuntimeManager = manager;
}
