#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/GameObject/AwakeAfterLoadQueue.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Player/Loading/LoadOperation.h"

class Object;

// One requested scene, from its load until the next single load removes it.
struct SceneRecord
{
    int handle = 0;
    EngineString scenePath;
    EngineString sharedAssetPath;
    int buildIndex = -1;
    // Set once its load has been integrated.
    bool loaded = false;
    dynamic_array<InstanceID> rootTransforms = dynamic_array<InstanceID>(kMemSceneManager);
};

// Reads a scene file on the loading thread and replaces or extends the
// loaded scenes with it on the main thread.
class LoadSceneOperation final : public LoadOperation
{
public:
    LoadSceneOperation(SceneRecord& record, const EngineString& scenePath, SceneLoadMode mode,
                       bool mustCompleteNextFrame);

    void Perform() override;
    // Integrates one step later than its objects allow.
    bool CanIntegrate(int budgetMs) override;
    void IntegrateMainThread() override;
    bool GetAllowSceneActivation() const override { return m_AllowActivation.load(std::memory_order_acquire); }
    void SetAllowSceneActivation(bool allow) override { m_AllowActivation.store(allow, std::memory_order_release); }
    bool MustCompleteNextFrame() const override { return m_MustCompleteNextFrame; }

private:
    // The assets the shared-asset file's preload table lists.
    void CollectPreloadList();
    // The scene file's objects this mode loads; scene objects (awoken with
    // the scene) are marked in sceneObjects.
    void SelectSceneObjects(dynamic_array<int64_t>& localIDs, dynamic_array<bool>& sceneObjects);

    SceneRecord& m_Record;
    EngineString m_ScenePath;
    dynamic_array<InstanceID> m_PreloadList = dynamic_array<InstanceID>(kMemSceneManager);
    AwakeAfterLoadQueue m_AwakeQueue{kMemSceneManager};
    SceneLoadMode m_Mode;
    std::atomic<bool> m_AllowActivation{true};
    bool m_ActivationDelayed = false;
    bool m_MustCompleteNextFrame;
};

// The requested scenes, the objects kept across single loads and the build
// index of the loaded level. Main thread only.
class SceneManager
{
public:
    static constexpr int kFirstSceneHandle = 100;

    SceneManager() = default;
    ~SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    // The files of a scene given by name (buildIndex -1) or build index: in the
    // archive of the loaded streamed-scene bundle that carries the name (build
    // index -1), else those the build settings list; false, with the error
    // logged, when neither has it.
    bool ResolveScenePaths(const char* name, int buildIndex, EngineString& scenePath, EngineString& sharedAssetPath,
                           int& resolvedIndex);
    // Adds a record and queues its load; the caller owns the returned reference.
    LoadSceneOperation* LoadScene(const EngineString& scenePath, const EngineString& sharedAssetPath, int buildIndex,
                                  SceneLoadMode mode, bool mustCompleteNextFrame, SceneRecord** record = nullptr);
    // Loads and integrates the scene before returning.
    SceneRecord* LoadSceneSynchronously(const EngineString& scenePath, const EngineString& sharedAssetPath,
                                        int buildIndex, SceneLoadMode mode);
    void DontDestroyOnLoad(Object& object);
    SceneRecord* FindScene(int handle);
    // The build settings' name of the loaded level; empty while the level is negative.
    EngineString GetLoadedLevelName() const;
    int GetCurrentLevel() const { return m_CurrentLevel; }
    const dynamic_array<SceneRecord*>& GetScenes() const { return m_Scenes; }
    const dynamic_array<InstanceID>& GetKeptObjects() const { return m_KeptObjects; }
    // Back to the start: no records, no kept objects, level 0, handles from
    // 100 again. The player's first scene starts from here.
    void Reset();

    // The steps of a load's integration, by mode.
    void BeginIntegration(SceneRecord& record) { m_LoadingStack.push_back(&record); }
    void EndIntegration(SceneRecord& record);
    void IntegrateSingle(SceneRecord& record, AwakeAfterLoadQueue& queue);
    void IntegrateAdditive(SceneRecord& record, AwakeAfterLoadQueue& queue);
    void IntegrateFirstScene(SceneRecord& record, AwakeAfterLoadQueue& queue);

private:
    LoadSceneOperation* QueueLoadSceneOperation(SceneRecord& record, const EngineString& scenePath, SceneLoadMode mode,
                                                bool mustCompleteNextFrame);
    void UnloadPreviousScene();
    // The new scene of a single load joins: its objects and managers, their
    // awake, and what follows a load.
    void FinishSingleLoad(SceneRecord& record, AwakeAfterLoadQueue& queue);
    void AwakeSceneObjects(SceneRecord& record, AwakeAfterLoadQueue& queue, SceneLoadMode mode);
    // Marks the kept objects and all they reference so that the unload spares
    // them; answers the objects it marked.
    dynamic_array<InstanceID> MarkKeptObjects();

    dynamic_array<SceneRecord*> m_Scenes{kMemSceneManager};
    int m_NextHandle = kFirstSceneHandle;
    dynamic_array<SceneRecord*> m_LoadingStack{kMemSceneManager};
    dynamic_array<InstanceID> m_KeptObjects = dynamic_array<InstanceID>(kMemSceneManager);
    int m_CurrentLevel = -1;
};

// Created at start-up and destroyed at clean-up.
SceneManager& GetSceneManager();
// Registers the scene manager's creation and destruction with the start-up list.
void RegisterSceneManagerStartup();

// Run when a single load begins to integrate its scene, before the old scene
// goes: the host hides its on-screen keyboard there.
CallbackList<void (*)()>& GetSingleSceneIntegratingCallbacks();
