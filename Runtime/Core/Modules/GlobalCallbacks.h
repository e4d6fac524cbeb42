#pragma once

#include "Runtime/Core/Log/CallbackList.h"

#include <cstddef>

class AwakeAfterLoadQueue;
class BaseRenderer;
class Camera;
struct CullSurvivorLists;
struct RendererListView;

// How a scene load treats the scenes already loaded; passed to sceneAwoken.
enum SceneLoadMode
{
    // Replaces the loaded scenes.
    kSceneLoadSingle = 0,
    // Adds to them.
    kSceneLoadAdditive = 1,
    // The player's first scene.
    kSceneLoadFirstScene = 2,
};

// Engine-wide event lists that subsystems fill at start-up and the scene
// loading raises at fixed points of a load.
struct GlobalCallbacks
{
    typedef void (*SceneUnloadedCallback)(int sceneHandle);
    typedef void (*SceneAwokenCallback)(int sceneHandle, AwakeAfterLoadQueue& queue, int loadMode);
    typedef void (*SceneEventCallback)();
    // The surviving node indices of the five renderer lists, and the lists.
    typedef void (*SceneCullDoneCallback)(const CullSurvivorLists& output, const RendererListView* lists);
    typedef void (*VisibleRenderersCallback)(BaseRenderer* const* renderers, size_t count, Camera* camera);
    typedef void (*PluginDeviceEventCallback)(int eventType);
    typedef void (*CameraEventCallback)(Camera* camera);

    static constexpr int kRendererTypeCount = 11;

    // A loaded scene's record is about to go.
    CallbackList<SceneUnloadedCallback> sceneUnloaded;
    // The previous scene's objects and level managers are gone.
    CallbackList<SceneEventCallback> afterLevelUnloaded;
    // The objects of a newly loaded scene have been awoken.
    CallbackList<SceneAwokenCallback> sceneAwoken;
    // A single load begins to replace the loaded scenes with its own.
    CallbackList<SceneEventCallback> singleSceneIntegrating;
    // A single load has finished.
    CallbackList<SceneEventCallback> afterSceneLoaded;
    // The engine's graphics initialisation finished; built-in resources load from here on.
    CallbackList<SceneEventCallback> graphicsStartupDone;
    // A camera's scene culling, or a shadowed light's caster culling, finished.
    CallbackList<SceneCullDoneCallback> sceneCullDone;
    // After a camera's visible list is built: its visible renderers of one
    // renderer type, also when there are none.
    CallbackList<VisibleRenderersCallback> visibleRenderersOfType[kRendererTypeCount];
    // A camera's render begins, in the frame's walk or on request.
    CallbackList<CameraEventCallback> cameraRenderBegins;
    // A camera's render on request begins, before it culls.
    CallbackList<CameraEventCallback> requestedRenderBegins;
    // Native plugins' graphics device event handlers; no device raises them in this build.
    CallbackList<PluginDeviceEventCallback> pluginDeviceEvents;
    // What holds script objects of the script domain makes them again for a
    // new domain; the domain is never reloaded in this build, so nothing
    // raises it.
    CallbackList<SceneEventCallback> scriptDomainReloaded;
};

GlobalCallbacks& GetGlobalCallbacks();
