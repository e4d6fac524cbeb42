/*
 * Turns a scene request into a SceneRecord and a LoadSceneOperation, reads the scene's files on
 * the loading thread and joins their objects to the running game on the main thread. Perform sorts
 * what it read into scene objects, kept in the operation's m_AwakeQueue, and assets, passed to the
 * base operation's queue. IntegrateMainThread then hands the record and m_AwakeQueue to
 * SceneManager, which integrates them by mode. SceneManager owns the records while operations only
 * refer to them, so a record has to outlive its operation's integration.
 */
#include "Runtime/Player/Loading/SceneManager.h"

#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Core/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Modules/IAudio.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Core/Threads/TimeBase.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Procedural/SubstanceSystem.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Player/Resources/AssetBundleManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Serialize/IDCollectorFunctor.h"
#include "Runtime/Serialize/Managers/GlobalManagerLoading.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace
{
// Hide flag that protects an object from the game-object sweep of a single load.
constexpr int kKeepAcrossLoadFlag = 4;
// The awake queue's category that IntegrateMainThread reads to fill a record's rootTransforms.
constexpr int kRootTransformCategory = 7;

// Set and cleared by the callbacks of RegisterSceneManagerStartup; null outside that span.
SceneManager* gSceneManager = nullptr;

// The steps that a single load and the first scene share once the scene's
// objects are awake: the physics manager takes its settings again, the
// calls delayed until after the load run and the quality level is applied.
void ReapplyManagersAfterSceneLoad()
{
    if (Object* physics = GetManagerFromContext(ManagerContext::kPhysicsManager))
        physics->AwakeAfterLoad(kDefaultAwakeFromLoad);
    if (DelayedCallManager* delayedCalls = GetDelayedCallManagerPtr())
        delayedCalls->Update(DelayedCallManager::kAfterLoadingCompleted);
    if (QualitySettings* quality = GetQualitySettings())
        quality->ApplySettings();
}

// What follows the awake of a single load: the old scene's leftovers in the
// temporary texture pool, the device's state cache, the once-only messages
// and the script heap are dropped, and the new scene's renderers are
// brought in before its first frame.
void AfterSceneLoaded()
{
    GetGlobalCallbacks().sceneLoadComplete.Invoke();
    if (RenderBufferManager* pool = GetRenderBufferManager())
        pool->GarbageCollect(0);
    GetGfxDevice().InvalidateState();
    ClearReportMessageOnceHistory();
    // Without a script domain there is no script heap to collect.
    if (ScriptDomainGet() != nullptr)
        ScriptGCCollect();
    UpdateRenderersBeforeRender();
    ReapplyManagersAfterSceneLoad();
}
} // namespace

SceneManager::~SceneManager()
{
    Reset();
}

// Deletes every record, loaded or not. A LoadSceneOperation keeps a reference to its record, so no
// load may be queued or under way here. Handles start again at 100, so one kept from before can
// match a new scene.
void SceneManager::Reset()
{
    for (SceneRecord* record : m_Scenes)
        delete record;
    m_Scenes.clear();
    m_LoadingStack.clear();
    m_KeptObjects.clear();
    // The first scene, build index 0, is the level from here on: its
    // integration does not set it, so its objects' awake already sees it.
    m_CurrentLevel = 0;
    m_NextHandle = kFirstSceneHandle;
}

// A streamed-scene bundle that carries the name wins even when a build index is given too;
// resolvedIndex then stays -1. Otherwise an explicit index is used as it is, and -1 is looked up
// by name. A name found at index 3 gives that entry's level file, "sharedassets3.assets" and
// resolvedIndex 3.
bool SceneManager::ResolveScenePaths(const char* name, int buildIndex, EngineString& scenePath,
                                     EngineString& sharedAssetPath, int& resolvedIndex)
{
    scenePath.clear();
    sharedAssetPath.clear();
    resolvedIndex = -1;
    // A scene that a loaded streamed-scene bundle carries comes from its archive.
    if (AssetBundleManager* bundles = GetAssetBundleManagerIfCreated(); bundles != nullptr && name != nullptr)
    {
        const std::string streamedPath = bundles->GetStreamedScenePath(name);
        if (!streamedPath.empty())
        {
            scenePath = streamedPath.c_str();
            sharedAssetPath = (streamedPath + ".sharedAssets").c_str();
            return true;
        }
    }
    const BuildSettings* settings = GetBuildSettings();
    int index = buildIndex;
    if (index == -1 && settings != nullptr)
        index = settings->GetSceneIndex(name);
    const EngineString levelFile = settings != nullptr ? settings->GetLevelFileName(index) : EngineString();
    if (levelFile.empty())
    {
        ErrorString(Format("Scene '%s' (%d) couldn't be loaded because it has not been added to the build settings or "
                           "the asset bundle has not been loaded.\nTo add a scene to the build settings use the menu "
                           "File->Build Settings...",
                           name, index)
                        .c_str());
        return false;
    }
    scenePath = levelFile;
    sharedAssetPath = Format("sharedassets%d.assets", index).c_str();
    resolvedIndex = index;
    return true;
}

// The record joins m_Scenes at once with loaded still false, so FindScene answers its handle
// before anything has been read. Handles count up from 100 and are not reused until Reset.
LoadSceneOperation* SceneManager::LoadScene(const EngineString& scenePath, const EngineString& sharedAssetPath,
                                            int buildIndex, SceneLoadMode mode, bool mustCompleteNextFrame,
                                            SceneRecord** record)
{
    SceneRecord* created = new SceneRecord();
    created->handle = m_NextHandle++;
    created->scenePath = scenePath;
    created->sharedAssetPath = sharedAssetPath;
    created->buildIndex = buildIndex;
    m_Scenes.push_back(created);
    if (record != nullptr)
        *record = created;
    return QueueLoadSceneOperation(*created, scenePath, mode, mustCompleteNextFrame);
}

LoadSceneOperation* SceneManager::QueueLoadSceneOperation(SceneRecord& record, const EngineString& scenePath,
                                                          SceneLoadMode mode, bool mustCompleteNextFrame)
{
    LoadSceneOperation* operation = new LoadSceneOperation(record, scenePath, mode, mustCompleteNextFrame);
    PreloadManager& preloadManager = GetPreloadManager();
    preloadManager.AddToQueue(operation);
    // The queue keeps its own reference to the unload operation, so the returned one is released
    // right away. Queued behind the scene, the unload runs once the old scene is gone and finds
    // the assets that only it used.
    if (mode == kSceneLoadSingle)
        QueueUnloadUnusedAssets(true)->Release();
    return operation;
}

// Waiting for all operations also finishes every other load that was queued before this one. The
// record stays owned by the manager, and a later single load deletes it.
SceneRecord* SceneManager::LoadSceneSynchronously(const EngineString& scenePath, const EngineString& sharedAssetPath,
                                                  int buildIndex, SceneLoadMode mode)
{
    SceneRecord* record = nullptr;
    LoadSceneOperation* operation = LoadScene(scenePath, sharedAssetPath, buildIndex, mode, true, &record);
    GetPreloadManager().WaitForAllOperations();
    operation->Release();
    return record;
}

// Keeps the instance ID, not a pointer, so the object may be destroyed in the meantime;
// MarkKeptObjects drops such entries at the next single load. Adding an object twice does no harm,
// as the marks are collected in a set.
void SceneManager::DontDestroyOnLoad(Object& object)
{
    m_KeptObjects.push_back(object.GetInstanceID());
}

SceneRecord* SceneManager::FindScene(int handle)
{
    for (SceneRecord* record : m_Scenes)
    {
        if (record->handle == handle)
            return record;
    }
    return nullptr;
}

EngineString SceneManager::GetLoadedLevelName() const
{
    const BuildSettings* settings = GetBuildSettings();
    if (m_CurrentLevel < 0 || settings == nullptr)
        return EngineString();
    return settings->GetSceneName(m_CurrentLevel);
}

// Removes the record wherever it stands in the stack, not just from the end. Setting loaded comes
// last in a load: from then on the next single load may delete the record.
void SceneManager::EndIntegration(SceneRecord& record)
{
    const auto it = std::find(m_LoadingStack.begin(), m_LoadingStack.end(), &record);
    if (it != m_LoadingStack.end())
        m_LoadingStack.erase(it);
    record.loaded = true;
}

// Listeners get the same queue before and after the awake, so they can work on the scene's objects
// on either side of it.
void SceneManager::AwakeSceneObjects(SceneRecord& record, AwakeAfterLoadQueue& queue, SceneLoadMode mode)
{
    GetGlobalCallbacks().loadedSceneBeforeAwake.Invoke(record.handle, queue, int(mode));
    queue.AwakeSortedByInstanceID();
    GetGlobalCallbacks().loadedSceneAfterAwake.Invoke(record.handle, queue, int(mode));
}

void SceneManager::IntegrateAdditive(SceneRecord& record, AwakeAfterLoadQueue& queue)
{
    // All of the scene's objects are registered before the first of them awakes.
    queue.RegisterObjectsLocked();
    AwakeSceneObjects(record, queue, kSceneLoadAdditive);
}

// Collects the IDs each live kept object refers to, then sets the keep flag on those that are live
// and lack it. Objects that already carry the flag are left out of the answer, so that
// IntegrateSingle, which clears the flag on the answered ones, does not take it from them.
dynamic_array<InstanceID> SceneManager::MarkKeptObjects()
{
    std::set<InstanceID> collected;
    for (size_t i = 0; i < m_KeptObjects.size();)
    {
        Object* object = FindLiveObject(m_KeptObjects[i]);
        if (object == nullptr)
        {
            // A dead entry is overwritten by the last one and i stays put, so the moved entry is
            // looked at next. With 10, 11, 12 and 10 dead, the list becomes 12, 11 and slot 0 is
            // checked again.
            m_KeptObjects[i] = m_KeptObjects.back();
            m_KeptObjects.pop_back();
            continue;
        }
        CollectPPtrs(*object, collected);
        ++i;
    }
    dynamic_array<InstanceID> marked(kMemTempAlloc);
    for (InstanceID instanceID : collected)
    {
        Object* object = FindLiveObject(instanceID);
        if (object == nullptr || (object->GetHideFlags() & kKeepAcrossLoadFlag) != 0)
            continue;
        object->SetHideFlags(object->GetHideFlags() | kKeepAcrossLoadFlag);
        marked.push_back(instanceID);
    }
    return marked;
}

// Removes the loaded records, then the game objects that are neither persistent nor flagged, then
// the level's managers. MarkKeptObjects has to run first, or the kept objects would be swept as
// well.
void SceneManager::UnloadPreviousScene()
{
    const uint64_t start = GetMonotonicTicks();
    for (size_t i = 0; i < m_Scenes.size();)
    {
        SceneRecord* record = m_Scenes[i];
        // The incoming scene's record is not marked loaded until EndIntegration, so it survives
        // here, as do the records of loads still queued, whose operations refer to them.
        if (!record->loaded)
        {
            ++i;
            continue;
        }
        GetGlobalCallbacks().sceneRecordRemoving.Invoke(record->handle);
        delete record;
        m_Scenes.erase(m_Scenes.begin() + i);
    }

    std::vector<Object*> gameObjects;
    FindObjectsOfClass(GameObject::kClassID, gameObjects, true);
    // Holds IDs instead of pointers because destroying one object can take others on the list with
    // it; each ID is looked up again just before use.
    dynamic_array<InstanceID> doomed(kMemTempAlloc);
    for (Object* object : gameObjects)
    {
        if (!object->IsPersistent() && (object->GetHideFlags() & kKeepAcrossLoadFlag) == 0)
            doomed.push_back(object->GetInstanceID());
    }
    // Roots go first, so whole hierarchies are taken down from the top. An object without a
    // transform counts as a root.
    for (InstanceID instanceID : doomed)
    {
        GameObject* gameObject = static_cast<GameObject*>(FindLiveObject(instanceID));
        if (gameObject == nullptr)
            continue;
        const Transform* transform = gameObject->GetTransform();
        if (transform == nullptr || transform->GetParent() == nullptr)
            ImmediateDestroyObject(gameObject, 0);
    }
    // The second pass takes what the first left, such as a doomed child whose parent is not on the
    // list.
    for (InstanceID instanceID : doomed)
        ImmediateDestroyObject(FindLiveObject(instanceID), 0);

    DestroyLevelGameManagers();
    GetGlobalCallbacks().oldSceneObjectsGone.Invoke();
    // Nanoseconds divided by 1e6 give milliseconds: 12500000 ns prints as 12.500000 ms.
    PrintConsole("UnloadTime: %f ms\n", double(MachTimeToNanoseconds(GetMonotonicTicks() - start)) / 1e6);
}

void SceneManager::FinishSingleLoad(SceneRecord& record, AwakeAfterLoadQueue& queue)
{
    queue.RegisterObjectsLocked();
    // The new scene's managers are in place before its objects awake, so awake code finds them and
    // not the old level's.
    AssignManagersAfterSceneLoad(queue);
    AwakeSceneObjects(record, queue, kSceneLoadSingle);
    AfterSceneLoaded();
}

// The order matters: the kept objects are marked before the unload and unmarked after it, and the
// new scene's objects are registered only once the old ones are gone, so the sweep cannot reach
// them.
void SceneManager::IntegrateSingle(SceneRecord& record, AwakeAfterLoadQueue& queue)
{
    GetSingleSceneIntegratingCallbacks().Invoke();
    const dynamic_array<InstanceID> marked = MarkKeptObjects();
    if (IAudio* audio = GetAudioModule())
        audio->TexturesLevelLoaded();
    UnloadPreviousScene();
    for (InstanceID instanceID : marked)
    {
        // The object is looked up again, since it may have been destroyed during the unload.
        if (Object* object = FindLiveObject(instanceID))
            object->SetHideFlags(object->GetHideFlags() & ~kKeepAcrossLoadFlag);
    }
    // Set before the awake so that code running there already sees the new level. A scene from a
    // streamed bundle has build index -1, which makes GetLoadedLevelName answer an empty string.
    m_CurrentLevel = record.buildIndex;
    FinishSingleLoad(record, queue);

    // Sent after the whole scene is awake, so the receivers include the new scene's active objects
    // as well as the kept ones.
    MessageData levelIndex;
    levelIndex.SetData(int(record.buildIndex), kMessageParameterInt);
    SendMessageToAllActiveGameObjects(kOnLevelWasLoaded, levelIndex);
    GetGlobalCallbacks().afterLevelMessage.Invoke();
    if (TimeManager* time = GetTimeManagerPtr())
        time->DidLoadScene();
}

// Nothing is swept and no level message is sent, unlike in a single load. The level managers
// present so far are destroyed before the scene's own are registered and assigned.
void SceneManager::IntegrateFirstScene(SceneRecord& record, AwakeAfterLoadQueue& queue)
{
    DestroyLevelGameManagers();
    queue.RegisterObjectsLocked();
    AssignManagersAfterSceneLoad(queue);
    AwakeSceneObjects(record, queue, kSceneLoadFirstScene);
    ReapplyManagersAfterSceneLoad();
    UpdateRenderersBeforeRender();
}

// The base class starts with an empty object list, because what to load is known only once Perform
// has read the files on the loading thread.
LoadSceneOperation::LoadSceneOperation(SceneRecord& record, const EngineString& scenePath, SceneLoadMode mode,
                                       bool mustCompleteNextFrame)
    : LoadOperation(dynamic_array<InstanceID>(kMemTempAlloc)), m_Record(record), m_ScenePath(scenePath), m_Mode(mode),
      m_MustCompleteNextFrame(mustCompleteNextFrame)
{
}

// Looks up the object with local ID 1 in the shared-asset file and copies the assets it lists into
// m_PreloadList. The list stays empty when the scene has no shared-asset file or that object is
// missing or not a PreloadData.
void LoadSceneOperation::CollectPreloadList()
{
    if (m_Record.sharedAssetPath.empty())
        return;
    PersistentManager& manager = *GetPersistentManager();
    const InstanceID preloadID = manager.InstanceIDFromPathAndLocalID(m_Record.sharedAssetPath.c_str(), 1);
    Object* preload = nullptr;
    {
        // This runs on the loading thread, so the object map is locked for the lookup.
        ObjectMapLock lock;
        preload = FindLiveObject(preloadID);
    }
    if (preload == nullptr)
    {
        // The operation's progress cannot be set up yet, as its total includes the length of the
        // list being read here. The freshly read object is not live yet and is therefore fetched
        // from the pending ones.
        LoadProgress untracked;
        manager.LoadObjectsOnThread(&preloadID, 1, untracked);
        preload = manager.FindReadPendingObject(preloadID);
    }
    if (preload == nullptr || !IsDerivedFrom(preload->GetClassID(), PreloadData::kClassID))
        return;
    // The bundles the shared assets depend on expand and order the list.
    const PreloadData& data = *static_cast<PreloadData*>(preload);
    std::vector<InstanceID> list;
    list.reserve(data.m_Assets.size());
    for (const PPtr<Object>& asset : data.m_Assets)
        list.push_back(asset.GetInstanceID());
    std::vector<ConstantString> dependencyNames(data.m_Dependencies.size());
    for (size_t i = 0; i < dependencyNames.size(); ++i)
        dependencyNames[i].Assign(data.m_Dependencies[i].c_str(), kMemSceneManager);
    GetAssetBundleManager().CollectPreloadDependencies(dependencyNames, list, false);
    m_PreloadList.assign(list.begin(), list.end());
}

// Appends to both arrays in step, so sceneObjects[i] always describes localIDs[i]; Perform relies
// on this. Global managers are skipped in every mode.
void LoadSceneOperation::SelectSceneObjects(dynamic_array<int64_t>& localIDs, dynamic_array<bool>& sceneObjects)
{
    dynamic_array<int64_t> listed(kMemTempAlloc);
    dynamic_array<int> classIDs(kMemTempAlloc);
    GetPersistentManager()->ListFileObjects(m_ScenePath.c_str(), listed, classIDs);
    for (size_t i = 0; i < listed.size(); ++i)
    {
        const int classID = classIDs[i];
        if (IsDerivedFrom(classID, ClassID::GlobalGameManager))
            continue;
        // An additive load leaves out the loaded level's managers except these
        // two: its LightmapSettings are merged into the current ones once the
        // scene is awake (HandleSceneLoaded), then destroyed.
        const bool additiveManager = classID == ClassID::LightmapSettings || classID == AbsentClassID(196);
        if (m_Mode == kSceneLoadAdditive && IsDerivedFrom(classID, ClassID::LevelGameManager) && !additiveManager)
            continue;
        // Objects of these classes are loaded with the scene but not awoken with it: Perform
        // leaves them out of m_AwakeQueue, and they travel with the preloaded assets.
        const bool asset = IsDerivedFrom(classID, ClassID::Material) || IsDerivedFrom(classID, ClassID::Sprite) ||
                           IsDerivedFrom(classID, ClassID::AnimationClip) || IsDerivedFrom(classID, ClassID::Texture) ||
                           IsDerivedFrom(classID, ClassID::Mesh);
        localIDs.push_back(listed[i]);
        sceneObjects.push_back(!asset);
    }
}

// Reads the preload list and the shared assets before the scene file, so the assets the scene
// refers to are there first. The scene's objects are split off at the end, so that they awake
// together under SceneManager's control.
void LoadSceneOperation::Perform()
{
    if (SubstanceSystem* substance = GetSubstanceSystem())
        substance->RaiseLoadingCounter();
    PersistentManager& manager = *GetPersistentManager();
    CollectPreloadList();

    // An error is logged but does not stop the operation, which still runs to its end and is
    // integrated.
    const std::string error = manager.LoadErrorMessage(m_ScenePath.c_str());
    if (!error.empty())
        ErrorString(error.c_str());

    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    dynamic_array<bool> sceneObjects(kMemTempAlloc);
    manager.Lock();
    SelectSceneObjects(localIDs, sceneObjects);
    manager.Unlock();
    LoadProgress progress;
    // The total is the chosen scene objects plus the preload list: 120 and 30 make 150.
    PrepareProgress(progress, int(localIDs.size() + m_PreloadList.size()));

    manager.LoadObjectsOnThread(m_PreloadList.data(), int(m_PreloadList.size()), progress);
    dynamic_array<int64_t> sharedLocalIDs(kMemTempAlloc);
    dynamic_array<InstanceID> sharedInstanceIDs(kMemTempAlloc);
    if (!m_Record.sharedAssetPath.empty())
        manager.LoadWholeFile(m_Record.sharedAssetPath.c_str(), sharedLocalIDs, sharedInstanceIDs, -1, 0, progress);
    // Hands over the assets read so far before the scene file adds its own pending objects.
    manager.PushPendingInstanceIDs(GetWritableQueue());

    dynamic_array<InstanceID> instanceIDs(kMemTempAlloc);
    // Held across the load, the split and the closing of the files, so that other users of the
    // lock do not come in between.
    manager.Lock();
    manager.LoadWholeFile(m_ScenePath.c_str(), localIDs, instanceIDs, int(localIDs.size()), 1, progress);
    dynamic_array<InstanceID> sceneObjectIDs(kMemTempAlloc);
    for (size_t i = 0; i < instanceIDs.size(); ++i)
    {
        // instanceIDs runs parallel to localIDs, and an ID of 0 is passed over. With IDs 40, 42, 0
        // and marks true, false, true, only 40 is awoken with the scene.
        if (sceneObjects[i] && instanceIDs[i] != 0)
            sceneObjectIDs.push_back(instanceIDs[i]);
    }
    manager.DrainPendingObjectsByID(sceneObjectIDs.data(), int(sceneObjectIDs.size()), m_AwakeQueue);
    // Scene objects have been drained by now, so what is still pending goes the way of the assets.
    manager.PushPendingInstanceIDs(GetWritableQueue());
    for (const EngineString* path : {&m_ScenePath, &m_Record.sharedAssetPath})
    {
        // Files that were loaded explicitly stay open for whoever asked for them.
        if (!path->empty() && !manager.IsExplicitlyLoaded(path->c_str()))
            manager.CloseFile(path->c_str(), false);
    }
    manager.Unlock();
    // The last tenth is reported only when IntegrateMainThread has finished.
    SetProgress(0.9f);
}

// The first call that finds the base class ready and the operation performed answers false and
// notes it; the next ready call answers true. Calls the base class refuses do not use up this
// delay.
bool LoadSceneOperation::CanIntegrate(int budgetMs)
{
    if (!LoadOperation::CanIntegrate(budgetMs))
        return false;
    if (m_ActivationDelayed || GetState() != kPerformed)
        return true;
    m_ActivationDelayed = true;
    return false;
}

void LoadSceneOperation::IntegrateMainThread()
{
    SceneManager& sceneManager = GetSceneManager();
    sceneManager.BeginIntegration(m_Record);
    LoadOperation::IntegrateMainThread();
    switch (m_Mode)
    {
    case kSceneLoadSingle: sceneManager.IntegrateSingle(m_Record, m_AwakeQueue); break;
    case kSceneLoadAdditive: sceneManager.IntegrateAdditive(m_Record, m_AwakeQueue); break;
    case kSceneLoadFirstScene: sceneManager.IntegrateFirstScene(m_Record, m_AwakeQueue); break;
    }
    // The root transforms are copied before m_AwakeQueue is cleared below.
    for (const AwakeAfterLoadQueue::Item& item : m_AwakeQueue.GetCategory(kRootTransformCategory))
        m_Record.rootTransforms.push_back(item.instanceID);
    sceneManager.EndIntegration(m_Record);

    // A caller may hold its reference long after the load, so the operation gives up its lists
    // now.
    m_PreloadList = dynamic_array<InstanceID>(kMemSceneManager);
    m_AwakeQueue.Clear();
    SetProgress(1.0f);
}

// Must be called only between start-up and clean-up, as the pointer is dereferenced unchecked.
SceneManager& GetSceneManager()
{
    return *gSceneManager;
}

CallbackList<void (*)()>& GetSingleSceneIntegratingCallbacks()
{
    // Built on the first call, so callbacks can be registered before the scene manager exists.
    static CallbackList<void (*)()> callbacks;
    return callbacks;
}

void RegisterSceneManagerStartup()
{
    RegisterStartupCleanupCallbacks([](void*) { gSceneManager = new SceneManager(); },
                                    [](void*) {
                                        delete gSceneManager;
                                        gSceneManager = nullptr;
                                    },
                                    0, nullptr);
}
