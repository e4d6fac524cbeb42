#pragma once

#include "Runtime/Core/Log/CallbackList.h"

typedef void (*ModuleCallback)();

// The three callbacks of each optional module, plus a run-once list.
struct ModuleCallbacks
{
    enum List
    {
        kInitialize = 0,
        // Every module adds an empty function here; the engine never runs it.
        kUnused = 1,
        kCleanup = 2,
        kRunOnce = 3,
        kListCount
    };

    CallbackList<ModuleCallback> lists[kListCount];
    bool ranOnce = false;
};

// Created on first use, destroyed by the clean-up pass.
ModuleCallbacks& GetModuleCallbacks();
// The first call registers the modules, runs the start-up pass and the run-once list.
void RunModuleStartupCallbacksOnce(ModuleCallbacks& callbacks);
// Engine initialisation and shutdown: every function of one list, in registration order.
void RunModuleCallbacks(ModuleCallbacks& callbacks, ModuleCallbacks::List list);

// Module interfaces: published by a module's initialise function, cleared by
// its clean-up. Null means the feature is absent and callers skip it. Each
// interface is declared at the level of its callers: IAnimation, IAudio,
// IPhysics, IRaycast, IPhysics2D and ParticlesModule beside this registry,
// IIMGUI beside the script bridge that calls it (Runtime/Moxtar/IIMGUI.h),
// TextRendering::ITextRendering and IEnlighten in the text and GI libraries.
class IAnimation;
class IAudio;
class ParticlesModule;
class IPhysics;
class IRaycast;
class IPhysics2D;
namespace TextRendering
{
class ITextRendering;
}
class IIMGUI;
class IEnlighten;
class NetworkingModuleHook;
class SceneLoadModuleHook;
class CullingModuleHook;
class RendererSceneModuleHook;
class PlayerLoopModuleHook;
class VRModule;

IAnimation* GetMotrixAnimation();
void SetMotrixAnimation(IAnimation* module);
IAudio* GetAudioModule();
void SetAudioModule(IAudio* module);
ParticlesModule* GetParticlesModule();
void SetParticlesModule(ParticlesModule* module);
IPhysics* GetPhysicsModule();
void SetPhysicsModule(IPhysics* module);
IRaycast* GetIPhysXRaycast();
void SetIPhysXRaycast(IRaycast* module);
IPhysics2D* GetPhysics2DManager();
void SetPhysics2DManager(IPhysics2D* module);
TextRendering::ITextRendering* GetTextRenderingModule();
void SetTextRenderingModule(TextRendering::ITextRendering* module);
IIMGUI* GetIMGUIModule();
void SetIMGUIModule(IIMGUI* module);
IEnlighten* GetEnlightenRuntimeManager();
void SetEnlightenRuntimeManager(IEnlighten* manager);
// Nothing in this build publishes these.
inline NetworkingModuleHook* GetNetworkingModuleHook()
{
    return nullptr;
}
inline SceneLoadModuleHook* GetSceneLoadModuleHook()
{
    return nullptr;
}
inline CullingModuleHook* GetCullingModuleHook()
{
    return nullptr;
}
inline RendererSceneModuleHook* GetRendererSceneModuleHook()
{
    return nullptr;
}
inline PlayerLoopModuleHook* GetPlayerLoopModuleHook()
{
    return nullptr;
}
inline VRModule* GetVRModule()
{
    return nullptr;
}
