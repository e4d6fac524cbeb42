/*
 * Runs the scene manager against small serialized scene files that the tests write into a
 * temporary data folder and then load through the preload queue. Writing destroys the source
 * objects, so whatever a test finds alive after a load was created by reading the files. The
 * fixture's helpers write the scenes, load them in the first-scene, single or additive mode and
 * wait until the queue is empty. Callbacks registered in the fixture note each scene's awake and
 * removal in shared vectors, which the tests compare with the scene records, the current level,
 * the awake log and the console text.
 */
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Player/Loading/SceneManager.h"
#include "Runtime/Player/Loading/Tests/LoadingTestSupport.h"
#include "Runtime/Player/Resources/AssetBundle.h"
#include "Runtime/Player/Resources/AssetBundleManager.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "TestSupport/FakeAudioModule.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// The position in the list is the build index. The first scene's file is mainData and later ones
// are one behind their index, so index 1 is level0 and index 2 is level1, while the shared assets
// keep the index itself: sharedassets1.assets goes with level0.
const std::vector<const char*> kBuildScenes = {"Assets/Menu.scene", "Assets/Game.scene", "Assets/Extra.scene"};

// Lists the game object ahead of its components. WriteFile numbers objects by their position, so
// this order also fixes their local identifiers in the file.
std::vector<Object*> WithComponents(GameObject& gameObject)
{
    std::vector<Object*> objects = {&gameObject};
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        objects.push_back(gameObject.GetComponentAtIndex(i));
    return objects;
}

// The manager is only made to be written to a scene file. It is not put in the manager context, so
// it does not replace the one in use.
Object* MakeManager(int classID)
{
    Object* manager = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
    manager->Reset();
    return manager;
}

void Append(std::vector<Object*>& objects, const std::vector<Object*>& more)
{
    objects.insert(objects.end(), more.begin(), more.end());
}

// One number for each awoken scene, its handle times ten plus the load mode: handle 3 in mode 1
// gives 31. The vectors are global because the callbacks are static functions without a fixture to
// write to.
std::vector<int> g_AwokenScenes;
// The scene manager's level as each scene's awake ends.
std::vector<int> g_LevelsAtAwake;
// Handles of the scenes whose records were removed, in the order of removal.
std::vector<int> g_UnloadedScenes;

class SceneManagerTest : public LoadingTest
{
protected:
    void SetUp() override
    {
        // The base class goes first: it empties the manager context, and the build settings must
        // be put in the context that the test will use.
        LoadingTest::SetUp();
        InstallBuildSettings(kBuildScenes);
        // These vectors outlive a single test, so entries of the previous one have to go before
        // the callbacks can add new ones.
        g_AwokenScenes.clear();
        g_LevelsAtAwake.clear();
        g_UnloadedScenes.clear();
        GetGlobalCallbacks().loadedSceneAfterAwake.Register(&OnSceneAwoken);
        GetGlobalCallbacks().sceneRecordRemoving.Register(&OnSceneUnloaded);
    }
    void TearDown() override
    {
        // The callback lists are global as well. A handler left in them would be registered a
        // second time by the next test and record each scene twice.
        GetGlobalCallbacks().loadedSceneAfterAwake.Unregister(&OnSceneAwoken);
        GetGlobalCallbacks().sceneRecordRemoving.Unregister(&OnSceneUnloaded);
        LoadingTest::TearDown();
    }

    static void OnSceneAwoken(int handle, AwakeAfterLoadQueue&, int mode)
    {
        g_AwokenScenes.push_back(handle * 10 + mode);
        // The level is sampled inside the callback because a check after the load could not tell
        // whether it was set before or after the scene woke.
        g_LevelsAtAwake.push_back(GetSceneManager().GetCurrentLevel());
    }
    static void OnSceneUnloaded(int handle) { g_UnloadedScenes.push_back(handle); }

    // "Game" (build index 1, in level0): a root with a child, a texture and an
    // asset linking to it, both per-scene managers and a global manager; its
    // shared assets preload asset 30 and hold asset 31.
    void WriteGameScene()
    {
        // Root and child have a transform and a probe each, so they take local identifiers 1 to 3
        // and 4 to 6. The texture becomes 7, the asset linking to it 8, and the three managers 9
        // to 11.
        GameObject& root = MakeGameObject("Root");
        GameObject& child = MakeGameObject("Child", &root);
        TestAsset& texture = MakeAsset(7, nullptr, true);
        std::vector<Object*> objects = WithComponents(root);
        Append(objects, WithComponents(child));
        Append(objects, {&texture, &MakeAsset(8, &texture), MakeManager(ClassID::RenderSettings),
                         MakeManager(ClassID::LightmapSettings), MakeManager(ClassID::PhysicsManager)});
        WriteFile("level0", objects);

        // The preload list is written first and so gets local identifier 1, followed by asset 30
        // as 2 and asset 31 as 3.
        PreloadData* preload = static_cast<PreloadData*>(
            CreateObjectOfClass(PreloadData::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        TestAsset& preloaded = MakeAsset(30);
        // The pointer is taken from the live asset, so the asset must exist until WriteFile has
        // turned the reference into a file identifier.
        preload->m_Assets.push_back(PPtr<Object>(&preloaded));
        // Asset 31 is left out of the preload list on purpose: finding it after a load shows that
        // the file's other objects are read too.
        WriteFile("sharedassets1.assets", {preload, &preloaded, &MakeAsset(31)});
    }

    // "Extra" (build index 2, in level1): one game object and both per-scene managers.
    void WriteExtraScene()
    {
        // No sharedassets2.assets is written for this scene, so loading it also covers a scene
        // whose shared assets file is absent.
        std::vector<Object*> objects = WithComponents(MakeGameObject("Other"));
        Append(objects, {MakeManager(ClassID::RenderSettings), MakeManager(ClassID::LightmapSettings)});
        WriteFile("level1", objects);
    }

    // Resolves the scene by name and loads it, the frames running until it is done.
    void Load(const char* name, SceneLoadMode mode)
    {
        EngineString scenePath, sharedAssetPath;
        int index = -1;
        // The index of -1 leaves the choice to the name. A failed assertion here returns from this
        // helper only; the calling test goes on.
        ASSERT_TRUE(GetSceneManager().ResolveScenePaths(name, -1, scenePath, sharedAssetPath, index));
        LoadSceneOperation* operation = GetSceneManager().LoadScene(scenePath, sharedAssetPath, index, mode, false);
        // This waits for the whole queue, not just this load, so operations that the load itself
        // queues behind it have also run on return.
        GetPreloadManager().WaitForAllOperations();
        EXPECT_TRUE(operation->IsDone());
        EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
        // The caller owns a reference to the operation. It is given up only after the checks,
        // since the queue drops its own on completion and the operation could be gone by then.
        operation->Release();
    }

    // As the player's start does: from a reset scene manager.
    void LoadFirstScene()
    {
        // The reset puts the level back to 0. The paths are passed directly, without
        // ResolveScenePaths, and the build index 1 goes into the scene record but does not become
        // the level.
        GetSceneManager().Reset();
        GetSceneManager().LoadSceneSynchronously("level0", "sharedassets1.assets", 1, kSceneLoadFirstScene);
    }
};

TEST_F(SceneManagerTest, ResolvesScenesByNameIgnoringCaseOrByBuildIndex)
{
    struct Case
    {
        const char* name;
        int index;
        const char* scenePath;
        const char* sharedAssetPath;
        int resolved;
    };
    // The first two rows are found by name in a different case from the build settings, the third
    // by its build index.
    const Case cases[] = {
        {"game", -1, "level0", "sharedassets1.assets", 1},
        {"MENU", -1, "mainData", "sharedassets0.assets", 0},
        {"", 2, "level1", "sharedassets2.assets", 2},
    };
    for (const Case& c : cases)
    {
        EngineString scenePath, sharedAssetPath;
        // The 7 is no valid result in the table, so a resolver that left the index untouched would
        // fail the check below.
        int index = 7;
        ASSERT_TRUE(GetSceneManager().ResolveScenePaths(c.name, c.index, scenePath, sharedAssetPath, index)) << c.name;
        EXPECT_EQ(scenePath, c.scenePath);
        EXPECT_EQ(sharedAssetPath, c.sharedAssetPath);
        EXPECT_EQ(index, c.resolved);
    }

    // The second row's index 3 is one past the last build scene, 2.
    const std::pair<const char*, int> unknown[] = {{"Nowhere", -1}, {"", 3}};
    for (const auto& [name, index] : unknown)
    {
        // Filled beforehand to prove that a failed lookup clears both paths and sets the index to
        // -1 rather than leaving the caller's old values.
        EngineString scenePath = "stale", sharedAssetPath = "stale";
        int resolved = 7;
        EXPECT_FALSE(GetSceneManager().ResolveScenePaths(name, index, scenePath, sharedAssetPath, resolved));
        EXPECT_EQ(scenePath, "");
        EXPECT_EQ(sharedAssetPath, "");
        EXPECT_EQ(resolved, -1);
        // The message quotes both inputs as given, so the first row begins with "Scene 'Nowhere'
        // (-1)".
        const std::string message = std::string("Scene '") + name + "' (" + std::to_string(index) +
                                    ") couldn't be loaded because it has not been added to the build settings or the "
                                    "asset bundle has not been loaded.\nTo add a scene to the build settings use the "
                                    "menu File->Build Settings...";
        EXPECT_TRUE(m_Console.Contains(message)) << m_Console.Text();
    }
    // Resolving paths, whether it succeeds or fails, adds no scene record.
    EXPECT_TRUE(GetSceneManager().GetScenes().empty());
}

// A scene that a loaded streamed-scene bundle carries is read from the
// bundle's archive, even where the build settings list a scene of that name.
TEST_F(SceneManagerTest, AStreamedSceneBundlesSceneLoadsFromItsArchive)
{
    // Puts a build scene with the same name on disk, so that the bundle has something to win
    // against.
    WriteGameScene();
    std::vector<Object*> objects = WithComponents(MakeGameObject("Streamed"));
    Append(objects, {MakeManager(ClassID::RenderSettings), MakeManager(ClassID::LightmapSettings)});
    WriteFile("streamed-scene", objects);
    // The scene file is a member of the bundle's archive "CAB-9".
    RegisterArchiveMember("archive:/CAB-9/BuildPlayer-game", m_Folder + "/streamed-scene");
    auto* bundle =
        static_cast<AssetBundle*>(CreateObjectOfClass(AssetBundle::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    bundle->SetAssetBundleName("scenes");
    bundle->SetIsStreamedSceneAssetBundle(true);
    // The scene is asked for as "game", which has to match this asset path without its folder and
    // extension.
    bundle->AddAsset("assets/game.unity", AssetBundle::AssetInfo{});
    // The source name is the archive's name and becomes the middle part of the resolved path,
    // archive:/CAB-9/.
    bundle->SetSourceName("CAB-9");
    ASSERT_TRUE(GetAssetBundleManager().RegisterBundle(*bundle));

    EngineString scenePath, sharedAssetPath;
    int index = 7;
    ASSERT_TRUE(GetSceneManager().ResolveScenePaths("game", -1, scenePath, sharedAssetPath, index));
    EXPECT_EQ(scenePath, "archive:/CAB-9/BuildPlayer-game");
    EXPECT_EQ(sharedAssetPath, "archive:/CAB-9/BuildPlayer-game.sharedAssets");
    // A scene from a bundle has no place in the build settings, hence no build index.
    EXPECT_EQ(index, -1);
    Load("game", kSceneLoadSingle);
    EXPECT_NE(FindGameObject("Streamed"), nullptr);
    // Root exists only in level0, so its absence shows that the build scene's file was not read
    // instead.
    EXPECT_EQ(FindGameObject("Root"), nullptr);

    // Other names still come from the build settings.
    ASSERT_TRUE(GetSceneManager().ResolveScenePaths("Extra", -1, scenePath, sharedAssetPath, index));
    EXPECT_EQ(scenePath, "level1");
    DeleteObject(bundle);
}

TEST_F(SceneManagerTest, FirstSceneLoadsEverythingButGlobalManagersAndSendsNoMessage)
{
    WriteGameScene();
    // Drops what was logged while the files were written, leaving only entries of the load itself.
    SceneLog().clear();
    LoadFirstScene();

    ASSERT_EQ(GetSceneManager().GetScenes().size(), 1u);
    const SceneRecord& record = *GetSceneManager().GetScenes()[0];
    EXPECT_EQ(record.handle, SceneManager::kFirstSceneHandle);
    EXPECT_TRUE(record.loaded);
    EXPECT_EQ(record.buildIndex, 1);
    GameObject* root = FindGameObject("Root");
    GameObject* child = FindGameObject("Child");
    ASSERT_NE(root, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetTransform()->GetParent(), root->GetTransform());
    ASSERT_EQ(record.rootTransforms.size(), 1u);
    // Only Root is listed: Child has a parent and is reached through it.
    EXPECT_EQ(record.rootTransforms[0], root->GetTransform()->GetInstanceID());
    ASSERT_NE(FindAsset(8), nullptr);
    EXPECT_EQ(FindAsset(8)->m_Link, FindAsset(7));
    EXPECT_NE(FindAsset(30), nullptr);
    EXPECT_NE(FindAsset(31), nullptr);

    // The level managers come from the scene; the global one in the file is skipped.
    Object* renderSettings = GetManagerFromContext(ManagerContext::kRenderSettings);
    ASSERT_NE(renderSettings, nullptr);
    // The sign of the instance ID tells the two sources apart: the scene's render settings were
    // read from a file and are positive, while the physics manager made at run time stays
    // negative.
    EXPECT_GT(renderSettings->GetInstanceID(), 0);
    EXPECT_EQ(LiveObjectsOfClass(ClassID::PhysicsManager).size(), 1u);
    EXPECT_LT(GetManagerFromContext(ManagerContext::kPhysicsManager)->GetInstanceID(), 0);

    // The shared assets and the texture arrive one by one through the
    // integration queue; the scene's objects are awoken together after them.
    const std::vector<std::string> awakes = SceneLogWith(":awake");
    // Six awakes: three from the integration queue and three from the scene. The order within the
    // first three is not fixed, so they are sorted before comparing; the last three must match in
    // order.
    ASSERT_EQ(awakes.size(), 6u) << testing::PrintToString(awakes);
    std::vector<std::string> queued(awakes.begin(), awakes.begin() + 3);
    std::sort(queued.begin(), queued.end());
    EXPECT_EQ(queued, (std::vector<std::string>{"asset 30:awake 3", "asset 31:awake 3", "texture 7:awake 3"}));
    EXPECT_EQ(std::vector<std::string>(awakes.begin() + 3, awakes.end()),
              (std::vector<std::string>{"asset 8:awake 3", "Root:awake 3", "Child:awake 3"}));
    EXPECT_TRUE(SceneLogWith(":level").empty());
    EXPECT_EQ(g_AwokenScenes, std::vector<int>{SceneManager::kFirstSceneHandle * 10 + kSceneLoadFirstScene});
    // The level is the reset's 0 before the scene's objects wake, whatever
    // the record's build index: the first scene does not set it.
    EXPECT_EQ(g_LevelsAtAwake, std::vector<int>{0});
    EXPECT_EQ(GetSceneManager().GetCurrentLevel(), 0);
    EXPECT_FALSE(m_Console.Contains("UnloadTime"));
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
}

TEST_F(SceneManagerTest, SingleLoadReplacesTheSceneButKeepsObjectsMarkedToSurvive)
{
    WriteGameScene();
    WriteExtraScene();
    LoadFirstScene();
    GetSceneManager().DontDestroyOnLoad(*FindGameObject("Root"));
    // Marked to survive and then destroyed, which leaves a dead entry in the kept list.
    // Destruction does not remove it, so the count is 2 here and falls to 1 when the single load
    // cleans the list.
    GameObject& gone = MakeGameObject("Gone");
    GetSceneManager().DontDestroyOnLoad(gone);
    DestroyGameObjectHierarchy(gone);
    EXPECT_EQ(GetSceneManager().GetKeptObjects().size(), 2u);
    // Both scenes bring render settings, so only a changed instance ID shows that the old ones
    // were replaced.
    const InstanceID firstRenderSettings = GetManagerFromContext(ManagerContext::kRenderSettings)->GetInstanceID();
    SceneLog().clear();

    Load("extra", kSceneLoadSingle);

    EXPECT_TRUE(m_Console.Contains("UnloadTime: ")) << m_Console.Text();
    EXPECT_EQ(GetSceneManager().GetCurrentLevel(), 2);
    EXPECT_EQ(g_LevelsAtAwake.back(), 2) << "set before the new scene wakes";
    // The load asked for "extra"; the level name has the spelling of the build settings.
    EXPECT_EQ(GetSceneManager().GetLoadedLevelName(), "Extra");
    ASSERT_EQ(GetSceneManager().GetScenes().size(), 1u);
    EXPECT_EQ(GetSceneManager().GetScenes()[0]->handle, SceneManager::kFirstSceneHandle + 1);
    EXPECT_EQ(g_UnloadedScenes, std::vector<int>{SceneManager::kFirstSceneHandle});

    // The kept root takes its child along; the dead entry dropped out.
    ASSERT_NE(FindGameObject("Root"), nullptr);
    ASSERT_NE(FindGameObject("Child"), nullptr);
    EXPECT_EQ(FindGameObject("Root")->GetHideFlags() & 4, 0);
    EXPECT_NE(FindGameObject("Other"), nullptr);
    EXPECT_EQ(GetSceneManager().GetKeptObjects().size(), 1u);

    Object* renderSettings = GetManagerFromContext(ManagerContext::kRenderSettings);
    ASSERT_NE(renderSettings, nullptr);
    EXPECT_NE(renderSettings->GetInstanceID(), firstRenderSettings);
    EXPECT_EQ(LiveObjectsOfClass(ClassID::RenderSettings).size(), 1u);
    // The message reaches the kept objects as well as the new scene's. The order among them is not
    // part of the test, so the list is sorted.
    std::vector<std::string> levelMessages = SceneLogWith(":level");
    std::sort(levelMessages.begin(), levelMessages.end());
    EXPECT_EQ(levelMessages, (std::vector<std::string>{"Child:level 2", "Other:level 2", "Root:level 2"}));
    // The unused-asset unload queued behind the scene has run.
    EXPECT_TRUE(m_Console.Contains("Unloading ")) << m_Console.Text();
}

// A pool of temporary render textures with one idle texture in it, and
// quality settings whose current level limits texture sizes, in their slot.
struct AfterLoadObservers
{
    AfterLoadObservers()
    {
        // Set before the pool is created and asked for a texture; the destructor puts the earlier
        // value back.
        GetGraphicsCaps().hasRenderToTexture = true;
        CreateRenderBufferManager();
        RenderTexture* texture =
            GetRenderBufferManager()->GetTempBuffer(16, 16, 0, 0, RenderBufferManager::kContentsNotNeeded, 0, 1, 0, 0);
        // The pointer keeps an instance ID rather than an address, so it resolves to null once the
        // texture is destroyed and can still be tested then.
        idleTexture = PPtr<RenderTexture>(texture->GetInstanceID());
        // Releasing returns the texture to the pool, where it stays alive but idle until the pool
        // is cleaned.
        GetRenderBufferManager()->ReleaseTempBuffer(texture);
        quality->Reset();
        const_cast<QualitySetting&>(quality->GetCurrent()).textureQuality = 2;
        SetManagerPtrInContext(ManagerContext::kQualitySettings, quality.object);
        // The limit starts at 0, so a later 2 can only come from the quality level being applied.
        Texture::SetMasterTextureLimit(0, false);
        s_Current = this;
    }
    ~AfterLoadObservers()
    {
        // The settings slot is cleared here because the quality member is destroyed right after
        // this body and the context would otherwise keep pointing at it.
        s_Current = nullptr;
        Texture::SetMasterTextureLimit(masterTextureLimit, false);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
        GetRenderBufferManager()->Cleanup();
        DestroyRenderBufferManager();
        GetGraphicsCaps().hasRenderToTexture = renderToTexture;
    }

    static void SeeIdleTexture()
    {
        s_Current->idleTextureAliveInCallback = static_cast<RenderTexture*>(s_Current->idleTexture) != nullptr;
    }
    // Where the host hides its keyboard: before the old scene goes.
    static void SeeIntegrationBegin() { s_Current->audioLogAtIntegration = s_Current->audio.log.size() + 1; }

    // The callbacks take no argument and find the observers through this pointer, which is set
    // only while an instance exists.
    static inline AfterLoadObservers* s_Current = nullptr;
    bool idleTextureAliveInCallback = false;
    // One more than the audio log's length when the integration began; 0 before.
    size_t audioLogAtIntegration = 0;
    // Member initializers run before the constructor's body, so this and the texture limit below
    // hold the values from before it changed them.
    const bool renderToTexture = GetGraphicsCaps().hasRenderToTexture;
    const int masterTextureLimit = Texture::GetMasterTextureLimit();
    PPtr<RenderTexture> idleTexture;
    ScopedObject<QualitySettings> quality;
    FakeAudioModule audio;
};

TEST_F(SceneManagerTest, SingleLoadReleasesIdleTemporaryTexturesAfterItsCallbacksAndReappliesTheQualityLevel)
{
    WriteGameScene();
    WriteExtraScene();
    AfterLoadObservers observers;
    LoadFirstScene();
    // The first scene applies the quality level but leaves the pool alone.
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 2);
    EXPECT_NE(static_cast<RenderTexture*>(observers.idleTexture), nullptr);
    EXPECT_TRUE(observers.audio.log.empty());

    // Back to 0, since the first load left the limit at 2 and the check after the second would
    // pass without any work.
    Texture::SetMasterTextureLimit(0, false);
    GetGlobalCallbacks().sceneLoadComplete.Register(&AfterLoadObservers::SeeIdleTexture);
    GetSingleSceneIntegratingCallbacks().Register(&AfterLoadObservers::SeeIntegrationBegin);
    Load("extra", kSceneLoadSingle);
    GetSingleSceneIntegratingCallbacks().Unregister(&AfterLoadObservers::SeeIntegrationBegin);
    GetGlobalCallbacks().sceneLoadComplete.Unregister(&AfterLoadObservers::SeeIdleTexture);

    // The audio log was empty when the callback ran, giving 0 + 1 = 1. A callback that never ran
    // would leave 0, and one that came after the audio's entry would give 2.
    EXPECT_EQ(observers.audioLogAtIntegration, 1u) << "the integration's first step comes before the audio's";
    // Alive while the completion callback runs and gone after the load, which places the pool's
    // cleanup between the two.
    EXPECT_TRUE(observers.idleTextureAliveInCallback);
    EXPECT_EQ(static_cast<RenderTexture*>(observers.idleTexture), nullptr);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 2);
    EXPECT_EQ(observers.audio.log, std::vector<std::string>{"audio TexturesLevelLoaded"});
}

TEST_F(SceneManagerTest, AdditiveLoadKeepsTheLevelAndLoadsOnlyTheLightmapSettingsOfItsManagers)
{
    WriteGameScene();
    WriteExtraScene();
    LoadFirstScene();
    SceneLog().clear();

    EXPECT_EQ(GetSceneManager().GetCurrentLevel(), 0);
    Load("Extra", kSceneLoadAdditive);

    EXPECT_EQ(GetSceneManager().GetCurrentLevel(), 0) << "not the added scene's 2";
    EXPECT_EQ(GetSceneManager().GetScenes().size(), 2u);
    EXPECT_NE(FindGameObject("Root"), nullptr);
    EXPECT_NE(FindGameObject("Other"), nullptr);
    // The added scene's file holds both managers, but only its lightmap settings are created: one
    // render settings object remains against two lightmap settings.
    EXPECT_EQ(LiveObjectsOfClass(ClassID::RenderSettings).size(), 1u);
    EXPECT_EQ(LiveObjectsOfClass(ClassID::LightmapSettings).size(), 2u);
    EXPECT_TRUE(SceneLogWith(":level").empty());
    EXPECT_FALSE(m_Console.Contains("UnloadTime"));
    EXPECT_EQ(g_AwokenScenes.back(), (SceneManager::kFirstSceneHandle + 1) * 10 + kSceneLoadAdditive);
}

TEST_F(SceneManagerTest, DisallowedActivationHoldsTheLoadAtNineTenths)
{
    WriteExtraScene();
    SceneRecord* record = nullptr;
    // The record is handed out at once, before anything is read, which lets the test watch its
    // loaded flag change.
    LoadSceneOperation* operation =
        GetSceneManager().LoadScene("level1", "sharedassets2.assets", 2, kSceneLoadSingle, false, &record);
    // Must come before the first Update, which could otherwise integrate the scene as soon as it
    // has been read.
    operation->SetAllowSceneActivation(false);
    PreloadManager& preloadManager = GetPreloadManager();
    while (operation->GetState() != PreloadManagerOperation::kPerformed)
        preloadManager.Update();
    // Extra frames with the file already read, to show that only the activation flag holds the
    // scene back.
    for (int frame = 0; frame < 3; ++frame)
        preloadManager.Update();
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.9f);
    EXPECT_FALSE(operation->IsDone());
    EXPECT_FALSE(record->loaded);
    EXPECT_EQ(FindGameObject("Other"), nullptr);

    operation->SetAllowSceneActivation(true);
    // One frame is enough: the reading is done and nothing is queued ahead of this load.
    preloadManager.Update();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_TRUE(record->loaded);
    EXPECT_NE(FindGameObject("Other"), nullptr);
    operation->Release();
}

TEST_F(SceneManagerTest, AMissingSceneFileLogsWhyAndStillCompletes)
{
    // The test writes no files, so level1 does not exist. The record still ends up loaded: the
    // flag says that the load has finished, not that it found anything.
    SceneRecord* record =
        GetSceneManager().LoadSceneSynchronously("level1", "sharedassets2.assets", 2, kSceneLoadAdditive);
    EXPECT_TRUE(record->loaded);
    EXPECT_TRUE(m_Console.Contains("Failed to load 'level1' because the file could not be found.")) << m_Console.Text();
    EXPECT_TRUE(LiveObjectsOfClass(GameObject::kClassID).empty());
}
} // namespace
