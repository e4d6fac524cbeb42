/*
 * Keeps lightmap and GI atlas indices correct while scenes come and go, by handlers on the
 * scene-loaded and scene-unloading callbacks. An additive load appends its data to the current
 * settings after its renderers' indices are shifted by the old counts. An unload removes the
 * scene's runs and uses the shifts this yields to move the remaining renderers' indices. Indices
 * are positions in shared lists, so lists and renderers must change together.
 */
#include "Runtime/Camera/LightmapSceneCallbacks.h"

#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/Renderer/RendererScene.h"
#include "Runtime/Core/GameObject/AwakeAfterLoadQueue.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/GI/LightmapSettings.h"

namespace
{
constexpr int kManagersAndAssetsCategory = 0;
constexpr int kComponentsCategory = 6;
// The loader's second additive mode: merged like an additive load.
constexpr int kSceneLoadAdditiveAlso = 5;
// Lightmap indices from here on are markers, never moved.
constexpr uint16_t kFirstIndexMarker = 0xFFFE;

uint16_t Shifted(uint16_t index, int32_t shift)
{
    // The sum is signed, so a shift can go down as well as up: 7 with a shift of -3 gives 4.
    return uint16_t(int32_t(index) + shift);
}

// Moves the loaded renderers' indices behind the current lightmaps and atlases.
void ShiftLoadedRenderers(const AwakeAfterLoadQueue& queue, int32_t lightmapCount, int32_t atlasCount)
{
    for (const AwakeAfterLoadQueue::Item& item : queue.GetCategory(kComponentsCategory))
    {
        // The item's class is tested first, so only renderers are looked up and the cast is valid.
        if (!IsDerivedFrom(item.classID, Renderer::kClassID))
            continue;
        Renderer* renderer = static_cast<Renderer*>(FindLiveObject(item.instanceID));
        if (renderer == nullptr)
            continue;
        // With 4 lightmaps already present, a loaded index of 1 becomes 5. The marker values
        // 0xFFFE and 0xFFFF do not refer to a lightmap and must stay as they are.
        if (renderer->GetLightmapIndex() < kFirstIndexMarker)
            renderer->SetLightmapIndex(Shifted(renderer->GetLightmapIndex(), lightmapCount));
        if (renderer->GetDynamicLightmapIndex() < kFirstIndexMarker)
            renderer->SetDynamicLightmapIndex(Shifted(renderer->GetDynamicLightmapIndex(), atlasCount));
    }
}

bool ShouldShift(uint16_t index, const IndexShift& pair)
{
    // With a first index of 3 and a shift of -2, index 5 moves to 3 while index 2 stays.
    return index >= pair.firstIndex && index < kFirstIndexMarker;
}

// Moves the indices past an unloaded scene's runs down, in every renderer of the scene.
void ShiftRenderersAfterUnload(const IndexShift& lightmaps, const IndexShift& atlases)
{
    RendererScene* scene = GetRendererScenePtr();
    if (scene == nullptr)
        return;
    // Visits every node, not just those of one scene, since renderers of any scene may point past
    // the removed run.
    for (int i = 0; i < scene->GetNodeCount(); ++i)
    {
        BaseRenderer* renderer = scene->GetNode(i).renderer;
        if (renderer == nullptr)
            continue;
        if (ShouldShift(renderer->GetLightmapIndex(), lightmaps))
            renderer->SetLightmapIndex(Shifted(renderer->GetLightmapIndex(), lightmaps.shift));
        if (ShouldShift(renderer->GetDynamicLightmapIndex(), atlases))
            renderer->SetDynamicLightmapIndex(Shifted(renderer->GetDynamicLightmapIndex(), atlases.shift));
    }
}
} // namespace

LightmapSettings* FindLoadedLightmapSettings(AwakeAfterLoadQueue& queue)
{
    for (const AwakeAfterLoadQueue::Item& item : queue.GetCategory(kManagersAndAssetsCategory))
    {
        // Items whose object is not found or has another class are passed over.
        Object* object = PPtrToObject(item.instanceID);
        if (object != nullptr && IsDerivedFrom(object->GetClassID(), LightmapSettings::kClassID))
            return static_cast<LightmapSettings*>(object);
    }
    return nullptr;
}

void MergeLoadedLightmapSettings(int sceneHandle, AwakeAfterLoadQueue& queue)
{
    LightmapSettings* loaded = FindLoadedLightmapSettings(queue);
    if (loaded == nullptr)
        return;
    LightmapSettings* current = GetLightmapSettings();
    // Nothing holds the scenes' settings to merge into: the loaded ones stay as they are.
    if (current == nullptr || current == loaded)
        return;
    EnlightenSceneMapping& loadedMapping = loaded->GetEnlightenSceneMapping();
    // Settings with neither lightmaps nor GI systems have nothing to append, so the renderers'
    // indices are left alone too.
    if (!loaded->GetLightmaps().empty() || !loadedMapping.GetSystems().empty())
    {
        // A different mode does not stop the merge: it is reported and the current mode stays in
        // force.
        if (loaded->GetLightmapsMode() != current->GetLightmapsMode())
        {
            WarningString(Format("The loaded level has a different lightmaps mode than the current one. Current: %d. "
                                 "Loaded: %d. Will use: %d.",
                                 current->GetLightmapsMode(), loaded->GetLightmapsMode(), current->GetLightmapsMode())
                              .c_str());
        }
        EnlightenSceneMapping& mapping = current->GetEnlightenSceneMapping();
        // Both counts must be read before anything is appended, because the old lengths are the
        // positions where the loaded entries will start.
        const int32_t lightmapCount = int32_t(current->GetLightmaps().size());
        const int32_t atlasCount = int32_t(mapping.GetSystemAtlases().size());
        // With both lists empty the loaded indices are already right.
        if (lightmapCount != 0 || atlasCount != 0)
            ShiftLoadedRenderers(queue, lightmapCount, atlasCount);
        current->AppendLightmaps(sceneHandle, loaded->GetLightmaps());
        if (!loadedMapping.GetSystems().empty())
            mapping.AppendSceneMapping(sceneHandle, loadedMapping);
    }
    const PPtr<LightProbes> probes = loaded->GetLightProbesReference();
    Object* probesObject = PPtrToObject(probes.GetInstanceID());
    // Light probes are replaced, not merged: the loaded reference wins if it resolves to a
    // LightProbes object, otherwise the current one is kept.
    if (probesObject != nullptr && IsDerivedFrom(probesObject->GetClassID(), LightProbes::kClassID))
        current->SetLightProbesReference(probes);
    // Comes last because the lightmaps, the mapping and the probes above are read from this
    // object.
    ImmediateDestroyObject(loaded, 0);
}

void HandleSceneLoaded(int sceneHandle, AwakeAfterLoadQueue& queue, int loadMode)
{
    if (loadMode == kSceneLoadAdditive || loadMode == kSceneLoadAdditiveAlso)
        MergeLoadedLightmapSettings(sceneHandle, queue);
    else if (LightmapSettings* settings = GetLightmapSettings())
        settings->SetSingleSceneRanges(sceneHandle);
    // Runs after the merge, so that the mapping already contains the new scene when the runtime
    // loads its data.
    if (IEnlighten* runtime = GetEnlightenRuntimeManager())
        runtime->LoadSceneGIData(sceneHandle);
}

void HandleSceneUnloading(int sceneHandle)
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return;
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    IndexShift atlases;
    const int range = mapping.FindSceneRange(sceneHandle);
    // A negative range means the scene has no part in the GI mapping; its lightmaps are still
    // removed below.
    if (range >= 0)
    {
        atlases = mapping.RemoveSceneRange(range);
        // The runtime is told only after the range is gone from the mapping.
        if (IEnlighten* runtime = GetEnlightenRuntimeManager())
            runtime->UpdateGIData("");
    }
    const IndexShift lightmaps = settings->RemoveSceneLightmaps(sceneHandle);
    // The removals come first because they yield the shifts. When both shifts are zero no renderer
    // needs to move, and the walk is skipped.
    if (lightmaps.shift != 0 || atlases.shift != 0)
        ShiftRenderersAfterUnload(lightmaps, atlases);
}

void RegisterSceneCallbacks()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.loadedSceneAfterAwake.Register(&HandleSceneLoaded);
    callbacks.sceneRecordRemoving.Register(&HandleSceneUnloading);
}

void UnregisterSceneCallbacks()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    // Must name the same functions as RegisterSceneCallbacks, or the handlers would stay
    // registered.
    callbacks.loadedSceneAfterAwake.Unregister(&HandleSceneLoaded);
    callbacks.sceneRecordRemoving.Unregister(&HandleSceneUnloading);
}

void RegisterLightmapSceneCallbacksStartup()
{
    // Nothing is hooked up yet at this point: the handlers are added when the start-up callbacks
    // run, and removed at clean-up.
    RegisterStartupCleanupCallbacks([](void*) { RegisterSceneCallbacks(); }, [](void*) { UnregisterSceneCallbacks(); },
                                    0, nullptr);
}
