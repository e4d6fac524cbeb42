#include "Platform/Moxtar/Metadata.h"
#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/MotrixAnimation.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Renderer/IntermediateRenderer.h"
#include "Runtime/Camera/Renderer/SkinnedPoseJobHook.h"
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Camera/Terrain/TerrainRenderingStatics.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Objects/TagManager.h"
#include "Runtime/Core/Preferences/PreferenceHelpers.h"
#include "Runtime/Core/Scripting/WWW.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Motrix/Values/NameHash.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/Physics2DWorld.h"
#include "Runtime/Player/Input/InputManager.h"
#include "Runtime/Player/Loading/SceneManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Resources/ResourceManager.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/ScriptMapper.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/Assets/ShaderVariantCollection.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/ITextRendering.h"
#include "Runtime/Text/RichTextTags.h"
#include "Runtime/Text/TextMeshGeneratorCache.h"
#include "TestSupport/FreshProcess.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/SerializeTestSupport.h"

#include <gtest/gtest.h>

#include <box2d/b2_body.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Graphics settings as stored, with one preloaded collection and no shaders.
struct StoredPreloadedCollection
{
    int32_t collectionID = 0;

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        int32_t none = 0;
        for (int i = 0; i < 3; ++i)
        {
            int32_t mode = 1;
            transfer.Transfer(mode, "m_Mode");
            Reference(transfer, none);
        }
        int32_t count = 0;
        transfer.Transfer(count, "size");
        count = 1;
        transfer.Transfer(count, "size");
        Reference(transfer, collectionID);
    }
    template<class TransferFunction>
    static void Reference(TransferFunction& transfer, int32_t& id)
    {
        int64_t path = 0;
        transfer.Transfer(id, "m_FileID");
        transfer.Transfer(path, "m_PathID");
    }
};

void RegisterNothing() {}

void RegisterTexture3DUnderNamedObject()
{
    RegisterClassCallbacks(ClassID::Texture3D, [] {
        RegisterBaseClassIfNeeded(ClassID::NamedObject);
        RegisterClass(ClassID::Texture3D, ClassID::NamedObject, "Texture3D", 0, nullptr, false);
    });
}

// A class registration that fails ends the first stage before the managers
// are read. Each case runs in a process of its own, whose start-up is left
// where it failed.
TEST(PlayerStartupTest, ClassRegistrationThatFailsFailsTheFirstStage)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (ClassRegistrar registrar : {&RegisterNothing, &RegisterTexture3DUnderNamedObject})
    {
        EXPECT_EXIT(
            {
                PlayerStartupOnce();
                SetClassRegistrar(ClassID::Texture3D, registrar);
                LogCapture console;
                const bool started = PlayerInitEngineNoGraphics(ORVEX_PLAYER_DATA_FOLDER);
                std::fputs(console.Text().c_str(), stderr);
                std::_Exit(started || GetPlayerSettings() != nullptr ? 1 : 0);
            },
            testing::ExitedWithCode(0),
            "^InitializeEngine: class Texture3D \\(117\\) is not registered as the class list gives it\n"
            "PlayerInitEngineNoGraphics: InitializeEngine failed\n$");
    }
    GTEST_FLAG_SET(death_test_style, style);
}

int gStartupEntryRuns = 0;
int gCleanupEntryRuns = 0;

// The start-up runs once until the clean-up, and the clean-up only after it.
TEST(PlayerStartupTest, AStartupOrCleanupCalledTwiceRunsOnce)
{
    if (RunTestInFreshProcess())
        return;
    RegisterStartupCleanupCallbacks([](void*) { ++gStartupEntryRuns; }, [](void*) { ++gCleanupEntryRuns; }, 0, nullptr);
    PlayerFinalCleanup();
    EXPECT_EQ(gCleanupEntryRuns, 0) << "nothing to clean up before the start-up";

    PlayerStartupOnce();
    FileSystem* fileSystem = GetFileSystemIfCreated();
    ASSERT_NE(fileSystem, nullptr);
    const int unloadCallbacks = GetGlobalCallbacks().shutdownBeforeObjectsDestroyed.GetCount();
    PlayerStartupOnce();
    EXPECT_EQ(gStartupEntryRuns, 1);
    EXPECT_EQ(GetFileSystemIfCreated(), fileSystem) << "the same file system";
    EXPECT_EQ(GetGlobalCallbacks().shutdownBeforeObjectsDestroyed.GetCount(), unloadCallbacks)
        << "no subsystem registered again";

    PlayerFinalCleanup();
    EXPECT_EQ(gCleanupEntryRuns, 1);
    EXPECT_EQ(GetFileSystemIfCreated(), nullptr);
    PlayerFinalCleanup();
    EXPECT_EQ(gCleanupEntryRuns, 1);
}

// Stands for the host's statistics report: the request it keeps in the
// player's holder is a finished one that notes its release.
class RecordingStatsReporter final : public HardwareStatsReporter
{
public:
    class Request final : public WWW
    {
    public:
        explicit Request(bool& released) : m_Released(released) {}
        bool IsDone() const override { return true; }
        const uint8_t* GetData() const override { return nullptr; }
        size_t GetSize() const override { return 0; }
        const char* GetError() const override { return nullptr; }
        void Cancel() override {}

    private:
        ~Request() override { m_Released = true; }
        bool& m_Released;
    };

    void SendHardwareStatsReport(WWW*& holder) override
    {
        calls.push_back(Shader::GetDefault() != nullptr && GetScriptMapper() == nullptr ? "send before the managers"
                                                                                        : "send out of place");
        holder = new Request(released);
    }
    void ReleaseHardwareStatsRequest(WWW*& holder) override
    {
        calls.push_back(holder != nullptr ? "release" : "release of nothing");
        holder->Release();
        holder = nullptr;
    }

    std::vector<std::string> calls;
    bool released = false;
};

// The whole start-up and shutdown run once per process, over the data the
// build made with the data builder.
TEST(PlayerStartupTest, StartsFromTheBuiltDataAndShutsDown)
{
    if (RunTestInFreshProcess())
        return;
    RecordingStatsReporter statsReporter;
    SetHardwareStatsReporter(&statsReporter);
    PlayerStartupOnce();
    // The start-up list registered the camera subsystem before the start-up pass.
    EXPECT_NE(GetQuadTreeNodeRendererPool(), nullptr);

    char pattern[] = "/tmp/orvex-player-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    {
        LogCapture console;
        EXPECT_FALSE(PlayerInitEngineNoGraphics(pattern));
        EXPECT_EQ(console.Text(), "No mainData file was found, quitting player!\n");
    }
    std::filesystem::remove_all(pattern);

    {
        LogCapture console;
        ASSERT_TRUE(PlayerInitEngineNoGraphics(ORVEX_PLAYER_DATA_FOLDER));
        EXPECT_FALSE(console.Contains("PlayerInitEngineNoGraphics"));
    }
    EXPECT_EQ(GetJobWorkerThreadCount(), 0) << "the job workers start with graphics";
    // The start-up list registered the audio module, and the engine's start-up made it.
    EXPECT_NE(dynamic_cast<AudioModule*>(GetAudioModule()), nullptr);
    {
        // The animation module came up before the class initialisations, so
        // the renderers, the sprite renderer and the script behaviour
        // registered their custom bindings with it.
        EXPECT_NE(dynamic_cast<MotrixAnimation*>(GetMotrixAnimation()), nullptr);
        EXPECT_NE(GetSkinnedPoseJobHook(), nullptr);
        ASSERT_NE(GetAnimationBindingCache(), nullptr);
        // The run-time start-up made the director manager, which put the
        // director's stages into the player loop.
        EXPECT_NE(GetDirectorManagerIfCreated(), nullptr);
        EXPECT_NE(GetPlayerLoopHooks().DirectorPhase3Hook, nullptr);
        GameObject* animated = CreateGameObject("Animated", "Transform", "SpriteRenderer", "MoxtarBehaviour", nullptr);
        ASSERT_NE(animated, nullptr);
        const struct
        {
            int classID;
            int customType;
            uint32_t attribute;
            bool objectReference;
            int32_t valueType;
        } bindings[] = {
            {ClassID::Renderer, 21, 0, true, ClassID::Material},
            {ClassID::Renderer, 22, motrix::HashName("_Color") | 1u << 30, false, kBoundValueFloat},
            {SpriteRenderer::kClassID, 23, motrix::HashName("m_Sprite"), true, ClassID::Sprite},
        };
        for (const auto& expected : bindings)
        {
            GenericBinding binding;
            binding.attribute = expected.attribute;
            binding.classID = uint16_t(expected.classID);
            binding.customType = uint8_t(expected.customType);
            binding.isPPtrCurve = expected.objectReference ? 1 : 0;
            BoundCurve bound;
            Transform& transform = *animated->GetTransform();
            const int32_t type = expected.objectReference
                                     ? GetAnimationBindingCache()->BindObjectReference(binding, transform, bound)
                                     : GetAnimationBindingCache()->BindFloat(binding, transform, bound);
            EXPECT_EQ(type, expected.valueType) << "custom type " << expected.customType;
            EXPECT_NE(bound.binding, nullptr) << "custom type " << expected.customType;
        }
        // An enabled curve binds only to a behaviour running its script, and
        // this program has no script classes.
        EXPECT_NE(GetAnimationBindingCache()->GetCustomBinding(24), nullptr);
        DestroyGameObjectHierarchy(*animated);
    }
    EXPECT_EQ(GetFileSystem().GetCurrentDirectory(),
              std::filesystem::path(ORVEX_PLAYER_DATA_FOLDER).lexically_normal());
    // The built-in resource files open from the data folder, whatever the case of the name asked.
    const std::filesystem::path data = std::filesystem::path(ORVEX_PLAYER_DATA_FOLDER).lexically_normal();
    EXPECT_EQ(GetPersistentManager()->ResolveFilePath("Library/Orvex Default Resources"),
              (data / "orvex default resources").string());
    EXPECT_EQ(GetPersistentManager()->ResolveFilePath("Resources/orvex_builtin_extra"),
              "Resources/orvex_builtin_extra");
    for (int slot : {0, 1, 10, 6, 11, 18})
        EXPECT_TRUE(ManagerContextSlotIsSet(slot)) << "slot " << slot;

    // Graphics start-up warms the collections the loaded settings preload.
    auto* collection = static_cast<ShaderVariantCollection*>(
        CreateObjectOfClass(ShaderVariantCollection::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(collection, nullptr);
    ASSERT_NE(GetGraphicsSettingsPtr(), nullptr);
    StoredPreloadedCollection stored{collection->GetInstanceID()};
    const std::vector<uint8_t> storedBytes = WriteToBytes(stored);
    ASSERT_EQ(ReadObjectFromBytes(storedBytes, *GetGraphicsSettingsPtr()), storedBytes.size());
    EXPECT_FALSE(collection->IsWarmedUp());
    {
        LogCapture console;
        ASSERT_TRUE(PlayerInitEngineGraphics());
        EXPECT_FALSE(console.Contains("Loading manager failed"));
        EXPECT_TRUE(console.Contains("Initialize engine version: "));
    }
    EXPECT_TRUE(collection->IsWarmedUp());
    EXPECT_EQ(GetJobWorkerThreadCount(), JobWorkerCountForProcessors(GetProcessorCount()));
    {
        // The native message handlers of this build, each with the argument
        // kind it states (0 states none).
        const struct
        {
            int classID;
            const MessageIdentifier& message;
            int kind;
        } handlers[] = {
            {ClassID::Camera, kOnTransformChanged, 0},
            {ClassID::RectTransform, kOnTransformChanged, kMessageParameterInt},
            {ClassID::Renderer, kOnTransformChanged, kMessageParameterInt},
            {ClassID::Renderer, kOnLayersChanged, 0},
            {ClassID::ParticleSystem, kOnDidModifyMeshDelete, 0},
            {ClassID::ParticleSystem, kOnDidModifyMesh, 0},
            {ClassID::Collider, kOnLayersChanged, 0},
            {ClassID::Collider, kForceRecreateCollider, 0},
            {ClassID::Collider, kOnTransformChanged, kMessageParameterInt},
            {ClassID::Collider2D, kOnTransformChanged, kMessageParameterInt},
            {ClassID::Collider2D, kOnLayersChanged, 0},
            {ClassID::Collider2D, kOnDidAddComponent, ClassID::Component},
            {ClassID::Collider2D, kOnDidRemoveComponent, ClassID::Component},
            {ClassID::AudioListener, kOnDidAddComponent, 0},
            {ClassID::AudioSource, kOnDidAddComponent, 0},
            {ClassID::Animator, kOnTransformChanged, kMessageParameterInt},
            {ClassID::Animator, kOnDidModifyAnimatorController, 0},
            {ClassID::Animator, kOnDidModifyMotion, 0},
            {ClassID::Animator, kOnDidDeleteMotion, 0},
            {ClassID::Animator, kOnDidModifyAvatar, 0},
            {ClassID::Animator, kOnDidAddComponent, ClassID::Component},
            {ClassID::AnimatorController, kOnDidModifyMotion, 0},
            {ClassID::AnimatorController, kOnDidDeleteMotion, 0},
            {ClassID::CanvasRenderer, kOnTransformChanged, kMessageParameterInt},
            {ClassID::CanvasRenderer, kOnCanvasGroupChanged, 0},
            {ClassID::CanvasGroup, kOnTransformParentChanged, 0},
            {ClassID::Canvas, kOnTransformChanged, kMessageParameterInt},
            {ClassID::Canvas, kOnCanvasHierarchyChanged, 0},
        };
        const MessageHandlerRegistry& registry = GetMessageHandlerRegistry();
        for (const auto& row : handlers)
        {
            const int index = row.message.messageID;
            EXPECT_TRUE(registry.HasMessage(index, row.classID)) << row.classID << " " << row.message.messageName;
            const ClassMessageHandlers& own = registry.m_Classes[size_t(row.classID)];
            ASSERT_NE(own.HandlerAt(index), nullptr) << row.classID << " " << row.message.messageName;
            EXPECT_EQ(own.m_HandlerParameterKinds[size_t(index)], row.kind)
                << row.classID << " " << row.message.messageName;
        }
    }
    {
        // Before any camera renders, what a frame draws reads the time values
        // of the time manager's clock: its first frame's deltas and gamma.
        const BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
        int deltaTime = -1;
        int grey = -1;
        ASSERT_TRUE(IsBuiltinVector("orvex_DeltaTime", &deltaTime));
        ASSERT_TRUE(IsBuiltinVector("orvex_ColorSpaceGrey", &grey));
        const BuiltinVector& deltas = builtins.GetVectorParam(deltaTime);
        EXPECT_FLOAT_EQ(deltas.x, GetTimeManager().GetDeltaTime());
        EXPECT_FLOAT_EQ(deltas.y, 1.0f / GetTimeManager().GetDeltaTime());
        EXPECT_FLOAT_EQ(builtins.GetVectorParam(grey).w, 0.5f);
    }
    // The render settings' start-up built the built-in textures: images
    // without a sprite draw with the white one.
    ASSERT_NE(GetWhiteTexture(), nullptr);
    EXPECT_EQ(FindBuiltinTexture("OrvexWhite"), GetWhiteTexture());
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        const int classID = GetManagerContext().m_ManagerClassIDs[slot];
        Object* manager = GetManagerFromContext(slot);
        EXPECT_EQ(manager != nullptr ? manager->GetClassID() : -1, classID) << "slot " << slot;
    }
    {
        // The built-in shaders and the sprite material load from the built-in
        // resources at their rows; the UI's default shader is found by name.
        LogCapture console;
        const struct
        {
            const char* resource;
            const char* name;
            int passes;
        } builtins[] = {
            {"Internal-ErrorShader.shader", "Hidden/Internal-ErrorShader", 1},
            {"Internal-Clear.shader", "Hidden/Internal-Clear", 8},
            {"Font.shader", "Font", 1},
            {"Sprites-Default.shader", "Sprites/Default", 1},
        };
        for (const auto& builtin : builtins)
        {
            auto* shader =
                dynamic_cast<Shader*>(ResourceManager::GetBuiltinResource(Shader::kClassID, builtin.resource));
            ASSERT_NE(shader, nullptr) << builtin.resource;
            EXPECT_STREQ(shader->GetName(), builtin.name);
            EXPECT_EQ(shader->GetPassCount(), builtin.passes) << builtin.resource;
        }
        EXPECT_EQ(Shader::GetDefault(),
                  ResourceManager::GetBuiltinResource(Shader::kClassID, "Internal-ErrorShader.shader"));
        EXPECT_EQ(Shader::GetClearShader(),
                  ResourceManager::GetBuiltinResource(Shader::kClassID, "Internal-Clear.shader"));
        auto* spriteMaterial =
            dynamic_cast<Material*>(ResourceManager::GetBuiltinResource(Material::kClassID, "Sprites-Default.mat"));
        ASSERT_NE(spriteMaterial, nullptr);
        EXPECT_EQ(spriteMaterial->GetShader(),
                  ResourceManager::GetBuiltinResource(Shader::kClassID, "Sprites-Default.shader"));
        EXPECT_EQ(SpriteRenderer::GetDefaultSpriteMaterial(), PPtr<Material>(spriteMaterial))
            << "sprite renderers take it up once graphics are initialised";
        ASSERT_NE(GetScriptMapper(), nullptr);
        const Shader* ui = GetScriptMapper()->FindShader("UI/Default");
        ASSERT_NE(ui, nullptr);
        EXPECT_TRUE(ui->IsSupported());

        // The built-in font, its material over "Font.shader" and its glyph texture.
        auto* font = dynamic_cast<Font*>(ResourceManager::GetBuiltinResource(Font::kClassID, "Arial.ttf"));
        ASSERT_NE(font, nullptr);
        auto* fontMaterial =
            dynamic_cast<Material*>(ResourceManager::GetBuiltinResource(Material::kClassID, "Arial.ttf"));
        ASSERT_NE(fontMaterial, nullptr);
        EXPECT_EQ(font->GetMaterial(), PPtr<Material>(fontMaterial));
        EXPECT_EQ(fontMaterial->GetShader(), ResourceManager::GetBuiltinResource(Shader::kClassID, "Font.shader"));
        Object* fontTexture = ResourceManager::GetBuiltinResource(Texture2D::kClassID, "Arial.ttf");
        ASSERT_NE(fontTexture, nullptr);
        EXPECT_EQ(font->GetTexture().GetInstanceID(), fontTexture->GetInstanceID());
        EXPECT_TRUE(font->IsDynamic());
        EXPECT_EQ(font->GetFontNames().front(), "DejaVu Sans");
        EXPECT_TRUE(font->CacheCharactersForText(u"Hello", 0, 0, 0, {}));
        EXPECT_GT(font->GetCharacterAdvance('H', 0, 0), 0.0f);
        EXPECT_EQ(console.Text(), "");
    }
    ASSERT_NE(GetTagManager(), nullptr);
    EXPECT_EQ(GetTagManager()->NameToLayer("Ignore Raycast"), 2);
    EXPECT_EQ(GetPersistentManager()->InstanceIDFromPathAndLocalID("level0", 1), 10002);

    {
        // Render settings made from code name the built-in spot cookie
        // without loading it; awaking loads it.
        const InstanceID soft = ResourceManager::FindBuiltinResourceInstanceID(Texture2D::kClassID, "Soft.psd");
        ASSERT_NE(soft, 0);
        ASSERT_EQ(FindLiveObject(soft), nullptr);
        ScopedObject<RenderSettings> settings;
        settings->Reset();
        EXPECT_EQ(settings->GetSpotCookieReference().GetInstanceID(), soft);
        EXPECT_EQ(FindLiveObject(soft), nullptr);
    }

    // While the loader reads the first scene the per-scene slots hold
    // managers made from code; the scene's integration destroys them.
    static std::atomic<int> s_Wakes;
    static std::atomic<InstanceID> s_RenderSettingsAtWake;
    static std::atomic<InstanceID> s_LightmapSettingsAtWake;
    constexpr GlobalCallbacks::SceneEventCallback recordSlots = [] {
        if (s_Wakes++ > 0)
            return;
        for (auto [slot, seen] : {std::pair{ManagerContext::kRenderSettings, &s_RenderSettingsAtWake},
                                  std::pair{ManagerContext::kLightmapSettings, &s_LightmapSettingsAtWake}})
        {
            if (Object* manager = GetManagerPtrFromContext(slot))
                seen->store(manager->GetInstanceID());
        }
    };
    GetGlobalCallbacks().loaderThreadWake.Register(recordSlots);
    PlayerStartFirstScene();
    GetGlobalCallbacks().loaderThreadWake.Unregister(recordSlots);
    ASSERT_GT(s_Wakes.load(), 0);
    for (const InstanceID seen : {s_RenderSettingsAtWake.load(), s_LightmapSettingsAtWake.load()})
    {
        EXPECT_NE(seen, 0);
        EXPECT_EQ(FindLiveObject(seen), nullptr);
    }
    EXPECT_NE(GetManagerPtrFromContext(ManagerContext::kRenderSettings), nullptr);
    EXPECT_NE(GetManagerPtrFromContext(ManagerContext::kLightmapSettings), nullptr);
    const SceneManager& scenes = GetSceneManager();
    ASSERT_EQ(scenes.GetScenes().size(), 1u);
    EXPECT_TRUE(scenes.GetScenes()[0]->loaded);
    EXPECT_EQ(scenes.GetScenes()[0]->scenePath, kMainDataFileName);
    EXPECT_EQ(scenes.GetCurrentLevel(), 0);
    std::vector<Object*> gameObjects;
    FindObjectsOfClass(GameObject::kClassID, gameObjects, true);
    // The game's first scene: "Main Camera", "SplashCanvas" with its child
    // "Background", "StateManager", "RuntimeData" and "ADManager".
    ASSERT_EQ(gameObjects.size(), 6u);
    EXPECT_STREQ(static_cast<GameObject*>(gameObjects[0])->GetName(), "Main Camera");
    // The text module's cached meshes draw in the built-in font without one given.
    TextRendering::ITextRendering* text = GetTextRenderingModule();
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->GetCachedTextMesh(u"Hello", nullptr, TextMeshSettings()), nullptr);
    EXPECT_EQ(GetTextMeshCacheSize(), 1u);
    // The first frame after the first scene starts the game clock at 0.
    PlayerLoop();
    EXPECT_EQ(GetTimeManager().GetCurTime(), 0.0);
    EXPECT_FLOAT_EQ(GetTimeManager().GetDeltaTime(), 0.02f);
    {
        // The physics settings' class brought the kit up: its hooks step the
        // world, empty here, once per fixed step.
        EXPECT_TRUE(IsPhysicsKitLoaded());
        PhysicsManager* physics = GetPhysicsManager();
        ASSERT_NE(physics, nullptr);
        const double simulatedBefore = physics->GetSimulatedTime();
        const double fixedBefore = GetTimeManager().GetFixedTime();
        GetTimeManager().SetTimeScale(5.0f);
        PlayerLoop();
        GetTimeManager().SetTimeScale(1.0f);
        const double fixedSteps =
            (GetTimeManager().GetFixedTime() - fixedBefore) / GetTimeManager().GetFixedDeltaTime();
        EXPECT_GE(fixedSteps, 1.0);
        EXPECT_NEAR(physics->GetSimulatedTime() - simulatedBefore, fixedSteps * GetTimeManager().GetFixedDeltaTime(),
                    1e-6);
    }
    {
        // The 2D module is registered and the 2D settings' class made the
        // world: the fixed steps step it, here with one bare library body.
        ASSERT_NE(GetPhysics2DManager(), nullptr);
        ASSERT_NE(Physics2DWorld::Get(), nullptr);
        b2World& world = Physics2DWorld::Get()->GetWorld();
        b2BodyDef definition;
        definition.type = b2_dynamicBody;
        b2Body* body = world.CreateBody(&definition);
        const b2MassData mass{1.0f, b2Vec2(0.0f, 0.0f), 1.0f};
        body->SetMassData(&mass);
        GetTimeManager().SetTimeScale(5.0f);
        PlayerLoop();
        GetTimeManager().SetTimeScale(1.0f);
        EXPECT_LT(body->GetLinearVelocity().y, 0.0f);
        world.DestroyBody(body);
    }

    {
        // The second scene of the build replaces the first.
        EngineString scenePath;
        EngineString sharedAssetPath;
        int buildIndex = -1;
        ASSERT_TRUE(GetSceneManager().ResolveScenePaths("Game", -1, scenePath, sharedAssetPath, buildIndex));
        EXPECT_EQ(scenePath, "level0");
        EXPECT_EQ(buildIndex, 1);
        ASSERT_NE(GetSceneManager().LoadSceneSynchronously(scenePath, sharedAssetPath, buildIndex, kSceneLoadSingle),
                  nullptr);
    }
    // A scene load drops every cached text.
    EXPECT_EQ(GetTextMeshCacheSize(), 0u);
    text->GetCachedTextMesh(u"Hello", nullptr, TextMeshSettings());
    EXPECT_EQ(scenes.GetCurrentLevel(), 1);
    gameObjects.clear();
    FindObjectsOfClass(GameObject::kClassID, gameObjects, true);
    std::vector<std::string> names;
    for (Object* gameObject : gameObjects)
        names.push_back(static_cast<GameObject*>(gameObject)->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"Main Camera", "EventSystem", "Guide"}));
    PlayerLoop();
    {
        // A frame that is not rendered still lets go of the renderers
        // submitted to the cameras for it.
        GameObject& mainCamera = *static_cast<GameObject*>(gameObjects[0]);
        ASSERT_STREQ(mainCamera.GetName(), "Main Camera");
        Camera* camera = static_cast<Camera*>(mainCamera.FindComponentOfClass(Camera::kClassID));
        ASSERT_NE(camera, nullptr);
        Matrix4x4f identity;
        identity.SetIdentity();
        ASSERT_NE(CreateCanvasBatchIntermediateRenderer(nullptr, nullptr, 0, nullptr, identity, 0, AABB(), 0, 0, 0,
                                                        false, camera),
                  nullptr);
        ASSERT_EQ(camera->GetIntermediateRenderers().GetCount(), 1u);
        PlayerLoop(false);
        EXPECT_EQ(camera->GetIntermediateRenderers().GetCount(), 0u);
    }

    ASSERT_NE(GetEnlightenRuntimeManager(), nullptr);
    {
        // Scene objects go with their game objects, whatever order the registry lists them in.
        LogCapture console;
        PlayerStop();
        EXPECT_FALSE(console.Contains("Can't destroy"));
    }
    // Unloading every object let go of the GI runtime first, long before the
    // run-time clean-up.
    EXPECT_EQ(GetEnlightenRuntimeManager(), nullptr);
    // Unloading every object released the text caches.
    EXPECT_EQ(GetTextMeshCacheSize(), 0u);
    EXPECT_EQ(statsReporter.calls, (std::vector<std::string>{"send before the managers", "release"}));
    EXPECT_TRUE(statsReporter.released);
    SetHardwareStatsReporter(nullptr);
    EXPECT_EQ(GetPersistentManager(), nullptr);
    EXPECT_EQ(GetAudioModule(), nullptr) << "the module's clean-up ran";
    EXPECT_EQ(GetMotrixAnimation(), nullptr);
    EXPECT_EQ(GetSkinnedPoseJobHook(), nullptr);
    EXPECT_EQ(GetWhiteTexture(), nullptr) << "the render settings' clean-up forgot the built-in textures";
    PlayerFinalCleanup();
    EXPECT_EQ(GetFileSystemIfCreated(), nullptr);
    EXPECT_EQ(GetQuadTreeNodeRendererPool(), nullptr);
    EXPECT_EQ(GetAnimationBindingCache(), nullptr) << "the run-time shutdown destroys the binding cache";
    EXPECT_EQ(GetDirectorManagerIfCreated(), nullptr) << "and the director manager";
    EXPECT_EQ(GetPlayerLoopHooks().DirectorPhase3Hook, nullptr);
}

// An OpenGL ES 3 device whose context reports no version: the graphics
// stage stops with the reason right after the engine's graphics came up,
// before the hardware report and before it loads the global managers.
TEST(PlayerStartupTest, GraphicsStopsWhenTheGPUIsNotSupported)
{
    if (RunTestInFreshProcess())
        return;
    class OpenGLES3Device final : public NullGfxDevice
    {
    public:
        OpenGLES3Device() { m_RendererType = kGfxRendererOpenGLES3x; }
    };
    RecordingStatsReporter statsReporter;
    SetHardwareStatsReporter(&statsReporter);
    PlayerStartupOnce();
    ASSERT_TRUE(PlayerInitEngineNoGraphics(ORVEX_PLAYER_DATA_FOLDER));
    OpenGLES3Device device;
    SetGfxDevice(&device);
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.rendererString = "Test GPU";
    caps.gles.glLevel = 2;
    caps.gles.glMajorVersion = caps.gles.glMinorVersion = 0;
    {
        LogCapture console;
        EXPECT_FALSE(PlayerInitEngineGraphics());
        EXPECT_TRUE(console.Contains("PlayerInitEngineGraphics: GPU not supported; Your GPU (Test GPU) or driver "
                                     "doesn't support OpenGL ES 3\n"));
    }
    EXPECT_NE(Shader::GetDefault(), nullptr) << "the engine's graphics came up before the check";
    EXPECT_TRUE(statsReporter.calls.empty()) << "no hardware report";
    EXPECT_EQ(GetScriptMapper(), nullptr) << "no global manager was loaded";

    // The same device with a driver that does report OpenGL ES 3.0 goes on.
    caps.gles.glMajorVersion = 3;
    EXPECT_TRUE(PlayerInitEngineGraphics());
    EXPECT_EQ(statsReporter.calls, (std::vector<std::string>{"send before the managers"}));
    EXPECT_NE(GetScriptMapper(), nullptr);
    SetHardwareStatsReporter(nullptr);
    SetGfxDevice(nullptr);
}

// The built data's "Game" scene, loaded in single mode; the paths' memory
// goes back before the runtime's clean-up.
void LoadGameScene()
{
    EngineString scenePath;
    EngineString sharedAssetPath;
    int buildIndex = -1;
    ASSERT_TRUE(GetSceneManager().ResolveScenePaths("Game", -1, scenePath, sharedAssetPath, buildIndex));
    ASSERT_NE(GetSceneManager().LoadSceneSynchronously(scenePath, sharedAssetPath, buildIndex, kSceneLoadSingle),
              nullptr);
}

// The global lists the player raises, each noted with its number.
std::vector<int> gRaisedLists;
template<int List>
void NoteList()
{
    gRaisedLists.push_back(List);
}
template<int List>
void NoteRecordList(int)
{
    gRaisedLists.push_back(List);
}
template<int List>
void NoteAwakeList(int, AwakeAfterLoadQueue&, int)
{
    gRaisedLists.push_back(List);
}

// Each stage of a player run raises its lists once each, in this order.
TEST(PlayerStartupTest, EachStageRaisesItsGlobalCallbackListsOnceInOrder)
{
    if (RunTestInFreshProcess())
        return;
    GlobalCallbacks& lists = GetGlobalCallbacks();
    lists.afterLevelMessage.Register(&NoteList<0>);
    lists.sceneRecordRemoving.Register(&NoteRecordList<2>);
    lists.oldSceneObjectsGone.Register(&NoteList<3>);
    lists.loadedSceneBeforeAwake.Register(&NoteAwakeList<5>);
    lists.loadedSceneAfterAwake.Register(&NoteAwakeList<6>);
    lists.sceneLoadComplete.Register(&NoteList<7>);
    lists.startupWithoutGraphicsDone.Register(&NoteList<9>);
    lists.graphicsStartupDone.Register(&NoteList<11>);
    lists.shutdownBeforeObjectsDestroyed.Register(&NoteList<12>);
    lists.shutdownBegins.Register(&NoteList<17>);
    PlayerStartupOnce();

    const struct
    {
        const char* stage;
        std::function<void()> run;
        std::vector<int> raised;
        // A frame's loading integration uploaded what the loads queued,
        // also the textures their objects' awake read on the main thread.
        bool uploadsDone = false;
    } stages[] = {
        {"start-up without graphics", [] { ASSERT_TRUE(PlayerInitEngineNoGraphics(ORVEX_PLAYER_DATA_FOLDER)); }, {9}},
        {"graphics start-up", [] { ASSERT_TRUE(PlayerInitEngineGraphics()); }, {11}},
        {"first scene", [] { PlayerStartFirstScene(); }, {5, 6}},
        {"a frame", [] { PlayerLoop(); }, {}, true},
        // The first scene's record goes, then its objects; the message to
        // the new scene's objects comes after the end of the load.
        {"single load", &LoadGameScene, {2, 3, 5, 6, 7, 0}},
        {"a frame after it", [] { PlayerLoop(); }, {}, true},
        {"shutdown", [] { PlayerStop(); }, {17, 12}},
    };
    for (const auto& stage : stages)
    {
        gRaisedLists.clear();
        stage.run();
        EXPECT_EQ(gRaisedLists, stage.raised) << stage.stage;
        if (stage.uploadsDone)
        {
            EXPECT_EQ(Texture2D::GetUploadQueueLength(), 0u) << stage.stage;
        }
    }
    PlayerFinalCleanup();
}

// A class whose start-up methods record how many scenes were loaded when they
// ran, and whether the per-scene slots held their managers.
class StartupProbe : public System::Object
{
public:
    static void Before() { Record(); }
    static void After() { Record(); }
    static void Record()
    {
        s_LoadedScenes.push_back(GetSceneManager().GetScenes().size());
        s_SceneSlotsFilled.push_back(GetManagerPtrFromContext(ManagerContext::kRenderSettings) != nullptr &&
                                     GetManagerPtrFromContext(ManagerContext::kLightmapSettings) != nullptr);
    }
    static inline std::vector<size_t> s_LoadedScenes;
    static inline std::vector<bool> s_SceneSlotsFilled;
};
const auto s_StartupProbe = Moxtar::ClassBuilder<StartupProbe>("Game.dll", "Probes", "StartupProbe")
                                .Method<&StartupProbe::Before>("Before")
                                .Method<&StartupProbe::After>("After");

TEST(PlayerStartupTest, StartupMethodsRunBeforeAndAfterTheFirstSceneLoads)
{
    if (RunTestInFreshProcess())
        return;
    PlayerStartupOnce();
    SetInternalCallRegistrationList([] {});
    const char* arguments[] = {""};
    InitializeScriptRuntime("Managed", "Managed", 1, arguments);
    ASSERT_TRUE(PlayerInitEngineNoGraphics(ORVEX_PLAYER_DATA_FOLDER));
    ASSERT_TRUE(PlayerInitEngineGraphics());
    RuntimeInitializeOnLoadManager* startup = GetRuntimeInitializeOnLoadManager();
    ASSERT_NE(startup, nullptr);
    startup->m_AssemblyNames = {"Game.dll"};
    startup->m_NamespaceNames = {"Probes"};
    startup->m_ClassInfos = {{0, 0, "StartupProbe", 2, 0, false}};
    startup->m_ClassMethodInfos = {{0, "Before", 0}, {0, "After", 0}};
    startup->m_BeforeMethodExecutionOrders = {0};
    startup->m_AfterMethodExecutionOrders = {1};
    PlayerStartFirstScene();
    EXPECT_EQ(StartupProbe::s_LoadedScenes, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(StartupProbe::s_SceneSlotsFilled, (std::vector<bool>{true, true}));
    PlayerStop();
    PlayerFinalCleanup();
}

// The shutdown writes the preferences out once the scripts have had their
// quit message, and waits for the GPU before any object goes.
TEST(PlayerStartupTest, TheShutdownSyncsThePreferencesAfterTheQuitAndWaitsForTheGPUBeforeUnloading)
{
    if (RunTestInFreshProcess())
        return;
    static std::vector<std::string> s_Steps;
    const auto gameObjects = [] {
        std::vector<Object*> found;
        FindObjectsOfClass(GameObject::kClassID, found, true);
        return std::to_string(found.size()) + " game objects";
    };
    class WaitingDevice final : public NullGfxDevice
    {
    public:
        explicit WaitingDevice(std::string (*count)()) : m_Count(count) {}
        void FinishAndWaitForGPU() override { s_Steps.push_back("GPU done with " + m_Count()); }
        std::string (*m_Count)();
    };
    class SyncingStore final : public PreferenceStore
    {
    public:
        explicit SyncingStore(std::string (*count)()) : m_Count(count) {}
        EngineString GetString(const char*, const char* defaultValue) override { return defaultValue; }
        bool SetString(const char*, const char*) override { return true; }
        int32_t GetInt(const char*, int32_t defaultValue) override { return defaultValue; }
        void Sync() override
        {
            const InputManager* input = GetInputManager();
            s_Steps.push_back(std::string(input != nullptr && input->GetQuitRequested() ? "quit, " : "") +
                              "sync with " + m_Count());
        }
        std::string (*m_Count)();
    };
    // The device goes before the final clean-up, as the player's own does.
    auto device = std::make_unique<WaitingDevice>(gameObjects);
    SyncingStore store(gameObjects);
    PlayerStartupOnce();
    ASSERT_TRUE(PlayerInitEngineNoGraphics(ORVEX_PLAYER_DATA_FOLDER));
    SetGfxDevice(device.get());
    ASSERT_TRUE(PlayerInitEngineGraphics());
    PlayerStartFirstScene();
    PlayerLoop();
    SetPreferenceStore(&store);
    PlayerStop();
    SetPreferenceStore(nullptr);
    // The game's first scene holds six game objects.
    EXPECT_EQ(s_Steps, (std::vector<std::string>{"quit, sync with 6 game objects", "GPU done with 6 game objects"}));
    SetGfxDevice(nullptr);
    device.reset();
    PlayerFinalCleanup();
}

// A player built without the audio module runs its frames, pauses and scene
// loads with every audio step skipped.
TEST(PlayerStartupTest, RunsWithoutTheAudioModule)
{
    if (RunTestInFreshProcess())
        return;
    PlayerStartupOnce();
    SetModuleRegistrar(kModuleAudio, nullptr);
    LogCapture console;
    ASSERT_TRUE(PlayerInitEngineNoGraphics(ORVEX_PLAYER_DATA_FOLDER));
    ASSERT_TRUE(PlayerInitEngineGraphics());
    EXPECT_EQ(GetAudioModule(), nullptr);
    PlayerStartFirstScene();
    PlayerLoop();
    SetPlayerPauseState(1);
    PlayerLoop();
    SetPlayerPauseState(0);
    LoadGameScene();
    PlayerLoop();
    PlayerStop();
    PlayerFinalCleanup();
    for (const char* problem : {"rror", "xception", "failed"})
        EXPECT_FALSE(console.Contains(problem)) << console.Text();
}
} // namespace
