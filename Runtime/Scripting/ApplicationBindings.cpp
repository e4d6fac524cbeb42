/*
 * Lets scripts start a scene load: the level name or index is resolved to paths, the scene manager
 * starts the operation, and the script receives a wrapper through which it can follow it.
 */
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Moxtar/ScriptingNatives.h"
#include "Runtime/Player/Loading/SceneManager.h"
#include "Runtime/Scripting/ScriptingRegistration.h"

namespace
{
// The wrapper holds the reference the scene manager hands over; its
// finalizer gives it back.
ScriptObject* Application_LoadLevelAsync(ScriptString* levelName, int32_t index, bool additive,
                                         bool mustCompleteNextFrame)
{
    SceneManager& scenes = GetSceneManager();
    EngineString scenePath, sharedAssetPath;
    int resolvedIndex = -1;
    // A level that does not resolve answers null here, before a load is started or a wrapper made.
    if (!scenes.ResolveScenePaths(ScriptStringRefToUTF8(&levelName).c_str(), index, scenePath, sharedAssetPath,
                                  resolvedIndex))
        return nullptr;
    LoadSceneOperation* operation =
        scenes.LoadScene(scenePath, sharedAssetPath, resolvedIndex, additive ? kSceneLoadAdditive : kSceneLoadSingle,
                         mustCompleteNextFrame);
    ScriptObject* wrapper = ScriptObjectNew(FindCommonScriptingClasses()->asyncOperation);
    // Stored as the base type AsyncOperation, because the general AsyncOperation calls read the
    // same field back as that type.
    NativeRecordOf<AsyncOperation>(wrapper) = operation;
    return wrapper;
}
} // namespace

void RegisterApplicationBindings()
{
    RegisterInternalCalls({
        {"OrvexEngine.Application::LoadLevelAsync", &Application_LoadLevelAsync},
    });
}
