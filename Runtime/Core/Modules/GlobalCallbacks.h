#pragma once

#include "Runtime/Core/Log/CallbackList.h"

class AwakeAfterLoadQueue;

// Engine-wide event lists that subsystems fill at start-up and the scene
// loading raises at fixed points of a load.
struct GlobalCallbacks
{
    typedef void (*SceneUnloadedCallback)(int sceneHandle);
    typedef void (*SceneAwokenCallback)(int sceneHandle, AwakeAfterLoadQueue& queue, int loadMode);
    typedef void (*SceneEventCallback)();

    // A loaded scene's record is about to go.
    CallbackList<SceneUnloadedCallback> sceneUnloaded;
    // The previous scene's objects and level managers are gone.
    CallbackList<SceneEventCallback> afterLevelUnloaded;
    // The objects of a newly loaded scene have been awoken.
    CallbackList<SceneAwokenCallback> sceneAwoken;
    // A single load has finished.
    CallbackList<SceneEventCallback> afterSceneLoaded;
};

GlobalCallbacks& GetGlobalCallbacks();
