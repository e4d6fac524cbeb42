#pragma once

#include "Runtime/Core/Log/CallbackList.h"

#include <cstddef>

class AwakeAfterLoadQueue;
class BaseRenderer;
class Camera;
struct CullSurvivorLists;
struct RendererListView;

// How a scene load treats the scenes already loaded; passed to the awake lists.
enum SceneLoadMode
{
    // Replaces the loaded scenes.
    kSceneLoadSingle = 0,
    // Adds to them.
    kSceneLoadAdditive = 1,
    // The player's first scene.
    kSceneLoadFirstScene = 2,
};

// The engine-wide table of 36 event lists through which modules hook into
// scene loading, start-up, shutdown, camera rendering and culling without the
// engine calling them by name. The lists keep their fixed numbering (the
// comment before each gives it); lists that nothing raises or registers in
// this build keep their place as spare lists.
struct GlobalCallbacks
{
    typedef void (*SceneEventCallback)();
    typedef void (*SceneRecordCallback)(int sceneHandle);
    typedef void (*SceneAwakeCallback)(int sceneHandle, AwakeAfterLoadQueue& queue, int loadMode);
    // The surviving node indices of the five renderer lists, and the lists.
    typedef void (*SceneCullDoneCallback)(const CullSurvivorLists& output, const RendererListView* lists);
    typedef void (*VisibleRenderersCallback)(BaseRenderer* const* renderers, size_t count, Camera* camera);
    typedef void (*PluginDeviceEventCallback)(int eventType);
    typedef void (*CameraEventCallback)(Camera* camera);

    static constexpr int kRendererTypeCount = 11;
    static constexpr int kListCount = 36;

    // 0: a scene load sent "OnLevelWasLoaded" to every active game object;
    // the time manager has not been told of the load yet.
    CallbackList<SceneEventCallback> afterLevelMessage;
    // 1: what holds script objects of the script domain makes them again for
    // a new domain; the domain is never reloaded in this build, so nothing
    // raises it.
    CallbackList<SceneEventCallback> scriptDomainReloaded;
    // 2: an unload removes a loaded scene's record, before its objects go.
    CallbackList<SceneRecordCallback> sceneRecordRemoving;
    // 3: an unload destroyed the previous scene's game objects and level
    // managers, before unused assets are unloaded.
    CallbackList<SceneEventCallback> oldSceneObjectsGone;
    // 4: the loading thread woke, before it performs queued work or exits.
    // Raised on the loading thread.
    CallbackList<SceneEventCallback> loaderThreadWake;
    // 5: a loaded scene's objects are integrated and about to be awoken.
    CallbackList<SceneAwakeCallback> loadedSceneBeforeAwake;
    // 6: right after they were awoken.
    CallbackList<SceneAwakeCallback> loadedSceneAfterAwake;
    // 7: a scene load ends, before temporary render textures are collected.
    CallbackList<SceneEventCallback> sceneLoadComplete;
    // 8.
    CallbackList<SceneEventCallback> spare8;
    // 9: the start-up without graphics finished and the global managers are loaded.
    CallbackList<SceneEventCallback> startupWithoutGraphicsDone;
    // 10: the graphics device is about to be created.
    CallbackList<SceneEventCallback> gfxDeviceCreating;
    // 11: the engine's graphics initialisation finished; built-in resources
    // load from here on.
    CallbackList<SceneEventCallback> graphicsStartupDone;
    // 12: shutdown is about to destroy all objects (the first step of
    // unloading every object).
    CallbackList<SceneEventCallback> shutdownBeforeObjectsDestroyed;
    // 13 to 16.
    CallbackList<SceneEventCallback> spare13To16[4];
    // 17: shutdown begins; the quit was accepted.
    CallbackList<SceneEventCallback> shutdownBegins;
    // 18 and 19.
    CallbackList<SceneEventCallback> spare18To19[2];
    // 20: leaving play mode; a player never leaves it, so nothing raises it.
    CallbackList<SceneEventCallback> exitPlayMode;
    // 21: a camera's render begins, in the frame's walk or on request, after
    // it became the current camera and before its "OnPreRender".
    CallbackList<CameraEventCallback> cameraRenderBegins;
    // 22: a camera's render on request begins, before it culls.
    CallbackList<CameraEventCallback> requestedRenderBegins;
    // 23: a camera's scene culling, or a shadowed light's caster culling, finished.
    CallbackList<SceneCullDoneCallback> sceneCullDone;
    // 24 to 34: after a camera's visible list is built, its visible
    // renderers of one renderer type, also when there are none.
    CallbackList<VisibleRenderersCallback> visibleRenderersOfType[kRendererTypeCount];
    // 35: native plugins' graphics device event handlers; no device raises
    // them in this build.
    CallbackList<PluginDeviceEventCallback> pluginDeviceEvents;
};

// Every list has the same layout whatever its function type, so the table's
// size counts its lists.
static_assert(sizeof(GlobalCallbacks) ==
                  GlobalCallbacks::kListCount * sizeof(CallbackList<GlobalCallbacks::SceneEventCallback>),
              "the global callback table holds 36 lists");

GlobalCallbacks& GetGlobalCallbacks();
