// The built data, loaded as the player loads it: the first scene holds the
// game's state manager, its run-time data with the two tables, the camera and
// the splash canvas; the build settings list the game scene; the game's
// resource paths load their prefabs and sounds as the game's caches load
// them; the built-in file holds the default GUI skin.
#include "Managed/Game/Data/GameConstants.h"
#include "Managed/Game/Data/RuntimeData.h"
#include "Managed/Game/Flow/StateManager.h"
#include "Managed/Game/Misc/ResourceCache.h"
#include "Managed/Game/Misc/UILoader.h"
#include "Managed/OrvexEngine/Audio.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/Renderer.h"
#include "Managed/OrvexEngine/Resources.h"
#include "Platform/Moxtar/Metadata.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/TagManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Moxtar/TextAsset.h"
#include "Runtime/Player/Loading/PreloadData.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "TestSupport/FreshProcess.h"
#include "TestSupport/LogCapture.h"
#include "Tools/DataBuilder/Tests/Support/HeadlessPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// The lines logged as errors, assertions or exceptions.
std::string Errors(const LogCapture& console)
{
    std::string errors;
    const std::vector<std::string> lines = console.Lines();
    const std::vector<int> levels = console.Levels();
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (levels[i] == kConsoleError || levels[i] == kConsoleAssert)
            errors += lines[i] + "\n";
    }
    return errors;
}

// The text of a table file authored in Data/Tables.
std::string AuthoredTable(const char* name)
{
    std::ifstream stream(std::string(ORVEX_GAME_TABLES_FOLDER) + "/" + name + ".json", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::string TextOf(OrvexEngine::TextAsset* asset)
{
    const TextAsset::Bytes& text = static_cast<TextAsset*>(asset->GetCachedPtr())->GetScript();
    return std::string(text.data(), text.size());
}

GameObject* FindGameObject(const char* name)
{
    std::vector<Object*> gameObjects;
    FindObjectsOfClass(GameObject::kClassID, gameObjects, false);
    for (Object* object : gameObjects)
    {
        if (strcmp(object->GetName(), name) == 0 && !object->IsPersistent())
            return static_cast<GameObject*>(object);
    }
    return nullptr;
}

MoxtarBehaviour* FindBehaviour(GameObject& gameObject, const char* className)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        auto* behaviour = dynamic_cast<MoxtarBehaviour*>(gameObject.GetComponentAtIndex(i));
        if (behaviour != nullptr && behaviour->GetScriptFullClassName() == className)
            return behaviour;
    }
    return nullptr;
}

// Runs the player application on the built data until its first scene has
// run a frame, then the checks, in the frame loop's place.
void CheckAfterFirstFrame(const std::function<void()>& checks)
{
    RunHeadlessPlayer(ORVEX_PLAYER_DATA_FOLDER, HostSession(), [&](const PlayerRefresh& refresh) {
        if (refresh.engineFrames < 1)
            return false;
        checks();
        return true;
    });
}

TEST(BuiltData, TheFirstSceneHoldsTheStateManagerTheRuntimeDataTheCameraAndTheSplashCanvas)
{
    if (RunTestInFreshProcess())
        return;
    LogCapture console;
    CheckAfterFirstFrame([&] {
        EXPECT_EQ(Errors(console), "");

        GameObject* camera = FindGameObject("Main Camera");
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->GetTag(), GetTagManager()->StringToTag("MainCamera"));
        auto* cameraComponent = dynamic_cast<Camera*>(camera->FindComponentOfClass(Camera::kClassID));
        ASSERT_NE(cameraComponent, nullptr);
        EXPECT_EQ(cameraComponent->GetClearFlags(), int(Camera::kClearSolidColor));
        EXPECT_TRUE(cameraComponent->GetOrthographic());

        // The splash canvas on the UI layer, its background a child image.
        GameObject* canvas = FindGameObject("SplashCanvas");
        ASSERT_NE(canvas, nullptr);
        EXPECT_EQ(canvas->GetLayer(), 5u);
        auto* canvasComponent = dynamic_cast<UI::Canvas*>(canvas->FindComponentOfClass(UI::Canvas::kClassID));
        ASSERT_NE(canvasComponent, nullptr);
        EXPECT_EQ(canvasComponent->GetRenderMode(), int(UI::Canvas::kScreenSpaceOverlay));
        ASSERT_EQ(canvas->GetTransform()->GetChildCount(), 1);
        GameObject& background = *canvas->GetTransform()->GetChild(0)->GetGameObjectPtr();
        EXPECT_STREQ(background.GetName(), "Background");
        EXPECT_NE(FindBehaviour(background, "OrvexEngine.UI.Image"), nullptr);

        // The state manager, bound to its class from the shared assets' script asset.
        GameObject* managerObject = FindGameObject("StateManager");
        ASSERT_NE(managerObject, nullptr);
        MoxtarBehaviour* manager = FindBehaviour(*managerObject, "StateManager");
        ASSERT_NE(manager, nullptr);
        MoxtarScript* script = manager->GetScript();
        ASSERT_NE(script, nullptr);
        EXPECT_TRUE(script->IsPersistent());
        EXPECT_EQ(script->GetAssemblyName(), Game::kGameAssemblyName);
        EXPECT_EQ(GetMoxtarManager()->GetScripts().count(PPtr<MoxtarScript>(script)), 1u);
        EXPECT_EQ(manager->GetScriptClass(), FindScriptClass(Game::kGameAssemblyName, "", "StateManager"));

        // The run-time data component refers to the two tables of the shared assets.
        GameObject* dataObject = FindGameObject("RuntimeData");
        ASSERT_NE(dataObject, nullptr);
        MoxtarBehaviour* runtimeData = FindBehaviour(*dataObject, "RuntimeData");
        ASSERT_NE(runtimeData, nullptr);
        auto* data = Moxtar::As<Game::RuntimeData>(runtimeData->GetInstance());
        ASSERT_NE(data, nullptr);
        ASSERT_NE(data->tablesText, nullptr);
        ASSERT_NE(data->extraTablesText, nullptr);
        EXPECT_EQ(TextOf(data->tablesText), AuthoredTable("GameTables"));
        EXPECT_EQ(TextOf(data->extraTablesText), AuthoredTable("MessengerTables"));
        // The save files' digest key is the game's data, not the program's.
        EXPECT_FALSE(System::String::IsNullOrEmpty(data->saveDigestKey));

        // The shared assets open with the preload list of what the scene uses,
        // scripts first; loading the scene made no copy of them.
        std::vector<Object*> preloads;
        FindObjectsOfClass(PreloadData::kClassID, preloads, false);
        ASSERT_EQ(preloads.size(), 1u);
        const dynamic_array<PPtr<Object>>& assets = static_cast<PreloadData*>(preloads[0])->m_Assets;
        ASSERT_FALSE(assets.empty());
        EXPECT_EQ(PPtrToObject(assets[0].GetInstanceID())->GetClassID(), MoxtarScript::kClassID);
        std::vector<InstanceID> ids;
        for (const PPtr<Object>& asset : assets)
            ids.push_back(asset.GetInstanceID());
        for (Object* used : {static_cast<Object*>(script), static_cast<Object*>(runtimeData->GetScript()),
                             static_cast<Object*>(data->tablesText->GetCachedPtr())})
            EXPECT_NE(std::find(ids.begin(), ids.end(), used->GetInstanceID()), ids.end()) << used->GetName();
        std::vector<Object*> scripts;
        FindObjectsOfClass(MoxtarScript::kClassID, scripts, false);
        EXPECT_EQ(std::count_if(scripts.begin(), scripts.end(),
                                [&](Object* object) {
                                    return static_cast<MoxtarScript*>(object)->GetScriptClass() ==
                                           manager->GetScriptClass();
                                }),
                  1);
    });
}

TEST(BuiltData, TheBuildSettingsListTheFirstSceneAndTheGameScene)
{
    if (RunTestInFreshProcess())
        return;
    CheckAfterFirstFrame([&] {
        const BuildSettings& settings = *GetBuildSettings();
        ASSERT_EQ(settings.GetSceneCount(), 2);
        EXPECT_EQ(settings.GetSceneName(0), "First");
        EXPECT_EQ(settings.GetSceneName(1), "Game");
        EXPECT_EQ(settings.GetSceneIndex("Game"), 1);
        EXPECT_EQ(settings.GetLevelFileName(1), "level0");
        std::vector<std::string> assemblies;
        for (const EngineString& name : GetMoxtarManager()->GetAssemblyNames())
            assemblies.emplace_back(name.c_str());
        EXPECT_EQ(assemblies, (std::vector<std::string>{"OrvexEngine.dll", "OrvexEngine.UI.dll", "Game.dll"}));
    });
}

// The deferred paths' shaders are named built-ins in "mainData" (the
// render-loop frame tests build them on an OpenGL ES 3 device).
TEST(BuiltData, TheGraphicsSettingsGiveTheDeferredPathsTheirBuiltinShaders)
{
    if (RunTestInFreshProcess())
        return;
    CheckAfterFirstFrame([&] {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        ASSERT_NE(settings, nullptr);
        struct Case
        {
            const BuiltinShaderSettings& setting;
            const char* name;
        };
        for (const Case& c : {Case{settings->GetDeferred(), "Hidden/Internal-DeferredShading"},
                              Case{settings->GetDeferredReflections(), "Hidden/Internal-DeferredReflections"},
                              Case{settings->GetLegacyDeferred(), "Hidden/Internal-PrePassLighting"}})
        {
            Shader* shader = c.setting.m_Shader;
            ASSERT_NE(shader, nullptr) << c.name;
            EXPECT_STREQ(shader->GetName(), c.name);
            EXPECT_EQ(Shader::Find(c.name), shader) << c.name;
        }
    });
}

// Every actor animation and sound clip the game names loads through the
// game's resource cache, and the splash through the UI loader.
TEST(BuiltData, TheGamesResourcePathsLoadItsPrefabsAndSounds)
{
    if (RunTestInFreshProcess())
        return;
    CheckAfterFirstFrame([&] {
        LogCapture console;
        for (System::String* name : *Game::GameAssets::get_ActorAnimations())
        {
            SCOPED_TRACE(Moxtar::ToUTF8(name));
            OrvexEngine::GameObject* prefab = Game::ResourceCache::LoadPrefab(name);
            ASSERT_NE(prefab, nullptr);
            auto& native = *static_cast<GameObject*>(prefab->GetCachedPtr());
            EXPECT_TRUE(native.IsPersistent());
            auto* renderer = dynamic_cast<SpriteRenderer*>(native.FindComponentOfClass(SpriteRenderer::kClassID));
            ASSERT_NE(renderer, nullptr);
            const Sprite* sprite = renderer->GetSprite();
            ASSERT_NE(sprite, nullptr);
            EXPECT_NE(static_cast<Texture2D*>(sprite->GetRenderData().texture), nullptr);
            EXPECT_EQ(renderer->GetMaterialCount(), 1);
            EXPECT_NE(renderer->GetMaterialID(0), 0);
            auto* animator = dynamic_cast<Animator*>(native.FindComponentOfClass(Animator::kClassID));
            ASSERT_NE(animator, nullptr);
            auto* controller = dynamic_cast<AnimatorController*>(animator->GetControllerReference().operator->());
            ASSERT_NE(controller, nullptr);
            ASSERT_EQ(controller->GetAnimationClips().size(), 1u);
            const bool once = Moxtar::ToUTF8(name).ends_with("_React") || Moxtar::ToUTF8(name).ends_with("_Offer") ||
                              Moxtar::ToUTF8(name).ends_with("_Miss");
            EXPECT_STREQ(controller->GetName(), once ? "ActorOnce" : "ActorLoop");
        }
        for (System::String* path : *Game::GameAssets::get_SoundClips())
        {
            SCOPED_TRACE(Moxtar::ToUTF8(path));
            OrvexEngine::AudioClip* clip = Game::ResourceCache::Load(path);
            ASSERT_NE(clip, nullptr);
            auto& native = *static_cast<AudioClip*>(clip->GetCachedPtr());
            EXPECT_GT(native.m_Length, 0.0f);
            EXPECT_EQ(native.m_Channels, 1);
        }
        OrvexEngine::GameObject* splash =
            Game::UILoader::LoadPrefab(Moxtar::NewString(Game::StateSplash::kSplashPrefab));
        ASSERT_NE(splash, nullptr);
        auto& splashObject = *static_cast<GameObject*>(splash->GetCachedPtr());
        EXPECT_NE(splashObject.FindComponentOfClass(UI::Canvas::kClassID), nullptr);
        EXPECT_EQ(splashObject.GetTransform()->GetChildCount(), 1);
        EXPECT_EQ(Errors(console), "");
    });
}

// The default GUI skin of the built-in file, found as the GUI finds it: the
// skin behaviour is bound to the GUISkin script class, and its generated
// textures sit at their rows.
TEST(BuiltData, TheBuiltinFileHoldsTheDefaultGUISkinAndItsTextures)
{
    if (RunTestInFreshProcess())
        return;
    CheckAfterFirstFrame([&] {
        auto* skin = dynamic_cast<MoxtarBehaviour*>(GetDefaultGUISkin());
        ASSERT_NE(skin, nullptr);
        EXPECT_STREQ(skin->GetName(), "GameSkin");
        MoxtarScript* script = skin->GetScript();
        ASSERT_NE(script, nullptr);
        EXPECT_EQ(script->GetScriptFullClassName(), "OrvexEngine.GUISkin");
        EXPECT_EQ(script->GetAssemblyName(), "OrvexEngine.dll");
        // Bound to its script class: the GUI passes begin with this instance.
        EXPECT_NE(skin->GetInstance(), nullptr);
        for (const char* name : {"GameSkin/button.png", "GameSkin/button hover.png", "GameSkin/textfield hover.png"})
        {
            auto* texture = dynamic_cast<Texture2D*>(FindBuiltinObject(Texture2D::kClassID, name));
            ASSERT_NE(texture, nullptr) << name;
            EXPECT_EQ(texture->GetWidth(), 8);
            EXPECT_EQ(std::string("GameSkin/") + texture->GetName() + ".png", name);
        }
    });
}

// The deferred lights' volumes: closed meshes whose every face lies at least
// the unit distance from the origin, so that a light's volume scaled by its
// range holds its whole reach.
TEST(BuiltData, TheBuiltinFileHoldsTheLightVolumesAroundTheUnitSphere)
{
    if (RunTestInFreshProcess())
        return;
    CheckAfterFirstFrame([&] {
        struct Case
        {
            const char* name;
            uint32_t vertices;
            uint32_t indices;
        };
        for (const Case& c : {Case{"icosahedron.fbx", 12, 60}, Case{"icosphere.fbx", 42, 240}})
        {
            auto* mesh = dynamic_cast<Mesh*>(FindBuiltinObject(Mesh::kClassID, c.name));
            ASSERT_NE(mesh, nullptr) << c.name;
            dynamic_array<Vector3f> positions(kMemTempAlloc);
            dynamic_array<uint32_t> indices(kMemTempAlloc);
            mesh->GetVertices(positions);
            mesh->GetIndices(0, indices);
            EXPECT_EQ(positions.size(), c.vertices) << c.name;
            ASSERT_EQ(indices.size(), c.indices) << c.name;
            for (size_t i = 0; i < indices.size(); i += 3)
            {
                const Vector3f& a = positions[indices[i]];
                const Vector3f normal = Cross(positions[indices[i + 1]] - a, positions[indices[i + 2]] - a);
                EXPECT_GE(Dot(normal, a) / Magnitude(normal), 0.999f) << c.name << " face " << i / 3;
            }
        }
        auto* pyramid = dynamic_cast<Mesh*>(FindBuiltinObject(Mesh::kClassID, "pyramid.fbx"));
        ASSERT_NE(pyramid, nullptr);
        EXPECT_EQ(pyramid->GetVertexCount(), 5u);
        const AABB& bounds = pyramid->GetBounds();
        EXPECT_EQ(bounds.m_Center + bounds.m_Extent, Vector3f(1, 1, 1)) << "the base square around the unit circle";
    });
}

// The deferred reflections scale the unit cube to a probe's box: it must sit
// around the origin with every face turned outwards.
TEST(BuiltData, TheBuiltinFileHoldsTheUnitCube)
{
    if (RunTestInFreshProcess())
        return;
    CheckAfterFirstFrame([&] {
        auto* cube = dynamic_cast<Mesh*>(FindBuiltinObject(Mesh::kClassID, "Cube.fbx"));
        ASSERT_NE(cube, nullptr);
        const AABB& bounds = cube->GetBounds();
        EXPECT_EQ(bounds.m_Center, Vector3f(0, 0, 0));
        EXPECT_EQ(bounds.m_Extent, Vector3f(0.5f, 0.5f, 0.5f));
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        cube->GetVertices(positions);
        cube->GetIndices(0, indices);
        ASSERT_EQ(indices.size(), 36u);
        for (size_t i = 0; i < indices.size(); i += 3)
        {
            const Vector3f& a = positions[indices[i]];
            const Vector3f normal = Cross(positions[indices[i + 1]] - a, positions[indices[i + 2]] - a);
            EXPECT_NEAR(Dot(normal, a) / Magnitude(normal), 0.5f, 1e-5f) << "face " << i / 3;
        }
    });
}
} // namespace
