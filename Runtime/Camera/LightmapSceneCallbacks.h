#pragma once

class AwakeAfterLoadQueue;
class LightmapSettings;

// Keeps the one current LightmapSettings describing every loaded scene: an
// additive load appends its scene's lightmaps and GI mapping and moves the
// loaded renderers' indices behind the current ones; an unload cuts its
// scene's part out and moves every later index down.

// Adds the two handlers to the scene-loaded and scene-unloading lists (and
// removes them again), as a start-up and clean-up pair.
void RegisterSceneCallbacks();
void UnregisterSceneCallbacks();
void RegisterLightmapSceneCallbacksStartup();

// After a load's objects are awake: additive loads merge, other loads make
// the current settings the new scene's; then the GI runtime loads the scene's data.
void HandleSceneLoaded(int sceneHandle, AwakeAfterLoadQueue& queue, int loadMode);
// Before a loaded scene's record goes.
void HandleSceneUnloading(int sceneHandle);

// Merges the additively loaded scene's settings into the current ones and
// destroys them.
void MergeLoadedLightmapSettings(int sceneHandle, AwakeAfterLoadQueue& queue);
// The first LightmapSettings among the load's managers and assets, or null.
LightmapSettings* FindLoadedLightmapSettings(AwakeAfterLoadQueue& queue);
