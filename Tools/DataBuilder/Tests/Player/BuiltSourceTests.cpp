// Small data folders of the tests (Tests/Sources) built by orvex-databuild
// and run by the player application: what a description says is what the
// player loads, draws and runs.
#include "Managed/Game/Data/RuntimeData.h"
#include "Managed/Game/Misc/GenericHelper.h"
#include "Managed/OrvexEngine.UI/EventSystem/EventSystem.h"
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Graphics/RawImage.h"
#include "Managed/OrvexEngine.UI/Layout/CanvasScaler.h"
#include "Managed/OrvexEngine/Audio.h"
#include "Managed/OrvexEngine/Resources.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Managed/OrvexEngine/Values/Input.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Math/GammaConversion.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Objects/TagManager.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GIRuntime/EnlightenRuntimeManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/TextAsset.h"
#include "Runtime/Player/Loading/SceneManager.h"
#include "Runtime/Player/Resources/BuiltinResourceManager.h"
#include "TestSupport/FreshProcess.h"
#include "Tools/DataBuilder/Tests/Support/HeadlessPlayer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace
{
// The folder built from Tests/Sources/<name>, in a fresh temporary folder.
std::string BuildSource(const char* name)
{
    // The process id keeps test processes that run side by side out of each other's folder, and
    // the removal below clears what an earlier process with the same id may have left.
    const std::filesystem::path output =
        std::filesystem::temp_directory_path() / ("orvex-built-" + std::string(name) + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(output);
    std::string printed;
    EXPECT_TRUE(BuildDataFolder(std::string(ORVEX_TEST_SOURCES_FOLDER) + "/" + name, output.string(), printed))
        << printed;
    return output.string();
}

// The loaded scene's game object at the path of names from a root.
GameObject* Find(const std::string& path)
{
    std::vector<Object*> gameObjects;
    FindObjectsOfClass(GameObject::kClassID, gameObjects, false);
    for (Object* object : gameObjects)
    {
        auto* gameObject = static_cast<GameObject*>(object);
        // Persistent objects are passed over, so that a loaded asset with the same path is not
        // taken for the scene's object. Null when no path matches; when several do, the first one
        // found is returned.
        if (!gameObject->IsPersistent() && GetHierarchyPath(gameObject) == path.c_str())
            return gameObject;
    }
    return nullptr;
}

// The script object of the first behaviour of the class on the game object.
template<class T>
T* Script(GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (auto* behaviour = dynamic_cast<MoxtarBehaviour*>(gameObject.GetComponentAtIndex(i)))
        {
            if (T* script = Moxtar::As<T>(behaviour->GetInstance()))
                return script;
        }
    }
    return nullptr;
}

// The engine component of class T on the game object, looked up by its class id. Callers that
// dereference the result at once count on the scene's description to hold the component.
template<class T>
T* Native(GameObject& gameObject)
{
    return dynamic_cast<T*>(gameObject.FindComponentOfClass(T::kClassID));
}

// The engine object behind a script-side object, or null for null. The cast to Object is
// unchecked; a caller that needs a more exact class uses dynamic_cast on the result.
Object* NativeOf(OrvexEngine::Object* object)
{
    return object != nullptr ? static_cast<Object*>(object->GetCachedPtr()) : nullptr;
}

// Compares the engine components of the Kinds scene with the values its description gives them. A
// failed ASSERT returns from this function alone, so the other Check functions still run and the
// test still removes its folder.
void CheckNativeFields()
{
    GameObject* camera = Find("Camera");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetTag(), GetTagManager()->StringToTag("MainCamera"));
    EXPECT_EQ(camera->GetTransform()->GetLocalPosition(), Vector3f(0, 1.5f, -10));
    // Euler angles come back in radians, so a quarter turn is about 1.5708. The way through the
    // quaternion rounds, which is why this value has a tolerance and the position above has none.
    EXPECT_NEAR(QuaternionToEuler(camera->GetTransform()->GetLocalRotation()).y, std::numbers::pi_v<float> / 2, 1e-5f);
    Camera& view = *Native<Camera>(*camera);
    EXPECT_EQ(view.GetBackgroundColor(), ColorRGBAf(0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1.0f));
    EXPECT_EQ(view.GetNormalizedViewportRect(), Rectf(0, 0, 1, 0.5f));
    EXPECT_TRUE(view.GetOrthographic());
    EXPECT_EQ(view.GetOrthographicSize(), 3.0f);

    GameObject* picture = Find("Canvas/Picture");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(Find("Canvas")->GetLayer(), 5u);
    EXPECT_EQ(picture->GetLayer(), 9u);
    // The cast fails for a plain Transform, which has neither an anchored position nor a size.
    auto* rect = dynamic_cast<RectTransform*>(picture->GetTransform());
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->GetAnchoredPosition(), Vector2f(10, -20));
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(64, 32));

    // A render texture asset with the fields of its description.
    RenderTexture* mirrored = Native<Camera>(*Find("Mirror"))->GetTargetTexture();
    ASSERT_NE(mirrored, nullptr);
    EXPECT_EQ(mirrored->GetWidth(), 128);
    EXPECT_EQ(mirrored->GetHeight(), 64);
    EXPECT_EQ(mirrored->GetDepthFormat(), 0);
}

void CheckScriptFields()
{
    GameObject& canvas = *Find("Canvas");
    auto* scaler = Script<OrvexEngine::UI::CanvasScaler>(canvas);
    ASSERT_NE(scaler, nullptr);
    EXPECT_EQ(int(scaler->get_uiScaleMode()), 1);
    EXPECT_EQ(scaler->get_referenceResolution().x, 640.0f);
    EXPECT_EQ(scaler->get_referenceResolution().y, 1136.0f);

    auto* image = Script<OrvexEngine::UI::Image>(*Find("Canvas/Picture"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->get_color().r, 1.0f);
    EXPECT_NEAR(image->get_color().a, 128 / 255.0f, 1e-6f);
    EXPECT_EQ(image->get_type(), OrvexEngine::UI::Image::Type::Filled);
    EXPECT_EQ(image->get_fillAmount(), 0.25f);
    EXPECT_FALSE(image->get_raycastTarget());
    ASSERT_NE(image->get_sprite(), nullptr);
    EXPECT_STREQ(NativeOf(image->get_sprite())->GetName(), "Square");
    // Drawn from its folder's atlas, rectangle-packed: its texture rectangle
    // is its place there.
    OrvexEngine::Texture2D* atlas = image->get_sprite()->get_texture();
    ASSERT_NE(atlas, nullptr);
    EXPECT_STREQ(NativeOf(atlas)->GetName(), "Art atlas");
    const OrvexEngine::Rect place = image->get_sprite()->get_textureRect();
    EXPECT_EQ(place.width, 8.0f);
    EXPECT_EQ(place.height, 8.0f);
    // Over its own 8 x 8 image the rectangle would start at x = 0; inside the atlas it starts
    // further in and has to end within the atlas width.
    EXPECT_GT(place.x, 0.0f);
    EXPECT_LE(place.x + place.width, float(atlas->get_width()));

    // An inactive object; the sprite asset gives its texture to a texture
    // field: the sprite's own image.
    GameObject* raw = Find("Canvas/Raw");
    ASSERT_NE(raw, nullptr);
    EXPECT_FALSE(raw->IsSelfActive());
    auto* rawImage = Script<OrvexEngine::UI::RawImage>(*raw);
    ASSERT_NE(rawImage, nullptr);
    EXPECT_EQ(rawImage->get_uvRect().x, 0.25f);
    EXPECT_EQ(rawImage->get_uvRect().height, 0.25f);
    ASSERT_NE(rawImage->get_texture(), nullptr);
    auto* own = dynamic_cast<Texture2D*>(NativeOf(rawImage->get_texture()));
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->GetName(), "Square");
    EXPECT_EQ(own->GetDataWidth(), 8);

    // References to objects of the scene, a user tag, text and asset fields.
    GameObject& follower = *Find("Follower");
    EXPECT_EQ(follower.GetTag(), GetTagManager()->StringToTag("Marked"));
    auto* look = Script<Game::LookAtCamera>(follower);
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(NativeOf(look->target), Find("Camera")->GetTransform());
    EXPECT_FALSE(Script<Game::KeepAcrossScenes>(follower)->keep);
    auto* data = Script<Game::RuntimeData>(*Find("Data"));
    ASSERT_NE(data, nullptr);
    // Blanks and the '#' belong to the text here; the value does not end at either.
    EXPECT_EQ(Moxtar::ToUTF8(data->saveDigestKey), "key with blanks #2");
    ASSERT_NE(data->tablesText, nullptr);
    EXPECT_STREQ(NativeOf(data->tablesText)->GetName(), "Tiny");
    auto* events = Script<OrvexEngine::EventSystems::EventSystem>(*Find("EventSystem"));
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(NativeOf(events->get_firstSelectedGameObject()), Find("Canvas/Picture"));
    EXPECT_EQ(events->get_pixelDragThreshold(), 12);
}

// The copy of Prefabs/Figure.prefab: the template's fields with the copy's
// colour, its reference to its own head moved with it, its child merged.
void CheckCopy()
{
    GameObject* walker = Find("Walker");
    ASSERT_NE(walker, nullptr);
    SpriteRenderer& renderer = *Native<SpriteRenderer>(*walker);
    EXPECT_EQ(renderer.GetColor(), ColorRGBAf(0, 1, 0, 1));
    EXPECT_EQ(renderer.GetSortingOrder(), 4);
    ASSERT_EQ(renderer.GetMaterialCount(), 1);
    EXPECT_EQ(renderer.GetMaterialID(0),
              GetBuiltinResourceManager().GetResourceInstanceID(ClassID::Material, "Sprites-Default.mat"));
    EXPECT_STREQ(Native<Animator>(*walker)->GetControllerReference()->GetName(), "Bob");
    // Head and Shadow. A third child would mean that an entry of the copy was added beside the
    // template's child of the same name rather than merged into it.
    ASSERT_EQ(walker->GetTransform()->GetChildCount(), 2);
    EXPECT_EQ(NativeOf(Script<Game::LookAtCamera>(*walker)->target), Find("Walker/Head")->GetTransform());
    EXPECT_EQ(Find("Walker/Head")->GetTransform()->GetLocalPosition(), Vector3f(0, 1, 0));
    EXPECT_FALSE(Find("Walker/Shadow")->IsSelfActive());
}

// The scene's own lightmap settings, the player's current ones, and a
// renderer's index into them.
void CheckSceneSettings()
{
    const LightmapSettings* settings = GetLightmapSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetLightmapsMode(), 0);
    ASSERT_EQ(settings->GetLightmaps().size(), 2u);
    // The empty first entry still takes its place in the list. Were it dropped, the renderer's
    // index 1 would no longer lead to the texture called Baked.
    EXPECT_EQ(settings->GetLightmaps()[0].m_Lightmap.GetInstanceID(), 0);
    const Texture2D* baked = settings->GetLightmaps()[1].m_Lightmap;
    ASSERT_NE(baked, nullptr);
    EXPECT_STREQ(baked->GetName(), "Baked");
    EXPECT_EQ(baked->GetWidth(), 2);
    EXPECT_EQ(Native<SpriteRenderer>(*Find("Walker"))->GetLightmapIndex(), 1);
}

TEST(BuiltSource, EachKindOfFieldAndEntryIsWhatThePlayerLoads)
{
    // The player works on process-wide managers and objects, so every test here that runs it does
    // so in a process of its own; on true there is nothing left to do in this one.
    if (RunTestInFreshProcess())
        return;
    const std::string data = BuildSource("Kinds");
    RunHeadlessPlayer(data, HostSession(), [&](const PlayerRefresh& refresh) {
        // The callback is asked at each refresh: false lets the player run on, true ends the run.
        // The scene is examined once the first engine frame is over.
        if (refresh.engineFrames < 1)
            return false;
        CheckNativeFields();
        CheckScriptFields();
        CheckCopy();
        CheckSceneSettings();
        EXPECT_NE(OrvexEngine::Resources::Load<OrvexEngine::AudioClip>(u"Sounds/Beep"_s), nullptr);
        return true;
    });
    std::filesystem::remove_all(data);
}

// A scene's settings block names a scene's own manager; a prefab holds none.
// A fresh source folder of one scene, Scenes/X.scene, of the given text.
void WriteOneSceneSource(const std::filesystem::path& folder, const char* scene)
{
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "ProjectSettings");
    std::filesystem::create_directories(folder / "Scenes");
    std::ofstream(folder / "ProjectSettings/Scenes.txt") << "scene Scenes/X.scene\n";
    std::ofstream(folder / "Scenes/X.scene") << scene;
}

TEST(BuiltSource, SettingsBlocksOfOtherClassesOrInPrefabsAreRefusedWithTheirLine)
{
    struct Case
    {
        const char* scene;
        const char* prefab;
        const char* error;
    };
    const Case cases[] = {
        {"object A\nCamera\n", nullptr,
         "Scenes/X.scene:2: Camera is no scene settings class (a scene's own manager, such as LightmapSettings)"},
        {"Lightmaps\n  m_Lightmaps []\n", nullptr,
         "Scenes/X.scene:1: Lightmaps is no scene settings class (a scene's own manager, such as LightmapSettings)"},
        {"object A\n  copy Prefabs/P.prefab\n", "LightmapSettings\nobject P\n",
         "Prefabs/P.prefab: line 1: a description holds objects at its top level, not 'LightmapSettings'"},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvex-refused-" + std::to_string(getpid()));
    for (const Case& c : cases)
    {
        // Has to come first: it deletes the whole folder, and with it the prefab and the built
        // data of the case before.
        WriteOneSceneSource(folder, c.scene);
        std::filesystem::create_directories(folder / "Prefabs");
        if (c.prefab != nullptr)
            std::ofstream(folder / "Prefabs/P.prefab") << c.prefab;
        std::string printed;
        EXPECT_FALSE(BuildDataFolder(folder.string(), (folder / "Built").string(), printed)) << c.scene;
        EXPECT_NE(printed.find(c.error), std::string::npos) << printed;
    }
    std::filesystem::remove_all(folder);
}

// The data's tables are checked against its rules for the ids they name
// before anything is built: a repeated or dangling id fails the build with
// the table, the row and the id.
TEST(BuiltSource, ATableWithARepeatedOrDanglingIdFailsTheBuild)
{
    struct Case
    {
        const char* table;
        const char* error;
    };
    // Rows are counted from one. The first table is fine although both jobs name item 1, since
    // only the items' ids have to be unique. In the second, job 2 names 3 while the items hold
    // just 1; in the third the jobs are empty, so the repeated item id is what fails.
    const Case cases[] = {
        {R"({"items": [{"id": 1}], "jobs": [{"id": 1, "needs": [1]}, {"id": 2, "needs": [1]}]})", nullptr},
        {R"({"items": [{"id": 1}], "jobs": [{"id": 1, "needs": [1]}, {"id": 2, "needs": [3]}]})",
         "orvex-databuild: Tables/Game.json: jobs row 2 (id 2): needs names 3, which no row of Game.json items.id "
         "holds"},
        {R"({"items": [{"id": 1}, {"id": 1}], "jobs": []})",
         "orvex-databuild: Tables/Game.json: items row 2 repeats the id 1 of row 1"},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvex-tables-" + std::to_string(getpid()));
    for (const Case& c : cases)
    {
        WriteOneSceneSource(folder, "object A\n");
        std::filesystem::create_directories(folder / "Tables");
        // The first rule makes the items' ids unique, the second ties the numbers in a job's needs
        // to them. The stream is a temporary that closes at the end of its statement, so the text
        // is written out before the build reads it.
        std::ofstream(folder / "Tables/References.txt")
            << "unique Game.json items id\nrefers Game.json jobs needs Game.json items id\n";
        std::ofstream(folder / "Tables/Game.json") << c.table;
        std::string printed;
        EXPECT_EQ(BuildDataFolder(folder.string(), (folder / "Built").string(), printed), c.error == nullptr)
            << printed;
        if (c.error != nullptr)
        {
            EXPECT_NE(printed.find(c.error), std::string::npos) << printed;
        }
    }
    std::filesystem::remove_all(folder);
}

// The touches of the session reach script code's input in the frames that
// follow them.
TEST(BuiltSource, TheSessionsTouchesReachTheScriptsInput)
{
    if (RunTestInFreshProcess())
        return;
    const std::string data = BuildSource("ImageScene");
    HostSession session;
    HostSessionEvent touch;
    // The touch comes at refresh 10 and is read from 14/60 s on, about four refreshes later at
    // sixty a second. No event lifts the finger, so it is still down by then.
    touch.refresh = 10;
    touch.kind = HostSessionEvent::kTouch;
    touch.finger = 1;
    touch.phase = 0;
    touch.values[0] = 100;
    touch.values[1] = 300;
    session.events.push_back(touch);
    int touches = 0;
    OrvexEngine::Touch seen{};
    int screenHeight = 0;
    RunHeadlessPlayer(data, session, [&](const PlayerRefresh& refresh) {
        if (refresh.time < 14 / 60.0)
            return false;
        screenHeight = refresh.lastFrame->height;
        touches = OrvexEngine::Input::get_touchCount();
        if (touches > 0)
            seen = OrvexEngine::Input::GetTouch(0);
        return true;
    });
    // Removed before the first ASSERT, which on failure would leave the test and the folder
    // behind.
    std::filesystem::remove_all(data);
    ASSERT_EQ(touches, 1);
    // Points of the default phone's window, two pixels each, from the bottom.
    EXPECT_NEAR(seen.position.x, 200.0f, 0.01f);
    // The touch lies 300 points, so 600 pixels, below the top edge, and script input counts y
    // upwards: in a frame 1334 pixels high it would be at 734.
    EXPECT_NEAR(seen.position.y, float(screenHeight - 600), 0.01f);
}

TEST(BuiltSource, AScriptComponentOfTheDescriptionDrawsWhereItsFieldsPlaceIt)
{
    if (RunTestInFreshProcess())
        return;
    const std::string data = BuildSource("ImageScene");
    PresentedFrame frame;
    RunHeadlessPlayer(data, HostSession(), [&](const PlayerRefresh& refresh) {
        frame = *refresh.lastFrame;
        return refresh.engineFrames >= 3;
    });
    std::filesystem::remove_all(data);
    ASSERT_FALSE(frame.IsEmpty());
    const std::vector<uint8_t> red = {255, 0, 0, 255};
    const std::vector<uint8_t> blue = {0, 0, 128, 255};
    EXPECT_EQ(frame.Pixel(frame.width / 4, frame.height / 2), red);
    EXPECT_EQ(frame.Pixel(frame.width * 3 / 4, frame.height / 2), blue);
}

// A scene's RealtimeGI block: the player loads the scene's GI data and its
// light probes, and the kit solves the frame's inputs into the atlas texture
// that the lightmap settings bind for the quad's renderer, and into the
// probe. A directional light added to the light list shines along +z onto
// the quad's input point (facing -z); the sky is grey all round.
struct GISceneState
{
    std::vector<uint8_t> atlas;
    std::array<float, 3> texel{};
    SphericalHarmonicsL1 probe;
};

// Takes a snapshot of what the kit has solved, after flushing its update manager. A missing atlas
// or probe fails an expectation and leaves what could not be read at its default, so the caller
// still gets one state for each change.
GISceneState ReadGIScene(EnlightenRuntimeManager& gi)
{
    gi.GetUpdateManager()->Flush();
    GISceneState state;
    EXPECT_EQ(gi.GetAtlasTextures().size(), 1u);
    if (gi.GetAtlasTextures().empty())
        return state;
    auto* atlas = static_cast<Texture2D*>(
        FindLiveObject(gi.GetAtlasTextures().begin()->second->textures[AtlasTextureSet::kSlotOutput]));
    EXPECT_NE(atlas, nullptr);
    if (atlas == nullptr)
        return state;
    std::vector<ColorRGBA32> texels(16);
    EXPECT_TRUE(atlas->GetPixels32(0, 0, 4, 4, 0, texels.data(), 0));
    for (const ColorRGBA32& texel : texels)
        state.atlas.insert(state.atlas.end(), {texel.r, texel.g, texel.b, texel.a});
    // Index 5 is row 1, column 1 of the 4 x 4 block, one of the four texels that do not touch its
    // edge.
    const uint8_t middle[4] = {texels[5].r, texels[5].g, texels[5].b, texels[5].a};
    float color[3];
    // The texel has to be decoded first, since the light it is compared with goes beyond 1, which
    // a plain 8-bit channel cannot express.
    GIKit::DecodeIrradianceTexel(middle, color);
    state.texel = {color[0], color[1], color[2]};
    EXPECT_EQ(gi.GetProbeCoefficients().size(), 1u);
    if (!gi.GetProbeCoefficients().empty())
        state.probe = gi.GetProbeCoefficients()[0];
    return state;
}

void CheckGISceneStates(const std::vector<GISceneState>& states)
{
    // The states follow the list of changes in the GI test: white light, twice the intensity, red,
    // sky alone, white again. The count must hold, because states are indexed up to 4 below.
    ASSERT_EQ(states.size(), 5u);
    const GISceneState &white = states[0], &doubled = states[1], &red = states[2], &skyAlone = states[3];
    // 128 / 255 is a gamma value; in linear light, where the contributions add up, it is about
    // 0.216. A white light of intensity 1 facing the quad adds 1, so about 1.216 is expected.
    const float sky = GammaToLinearSpace(128.0f / 255.0f);
    EXPECT_NEAR(white.texel[0], 1.0f + sky, 0.02f);
    for (int c = 0; c < 3; ++c)
    {
        // Doubling the linear light would add just 1.0. The bound of 2.0 asks for more, so the
        // light must grow faster than its intensity setting.
        EXPECT_GT(doubled.texel[c], white.texel[c] + 2.0f) << "twice the intensity";
        EXPECT_NEAR(skyAlone.texel[c], sky, 0.005f) << "the sky's contribution alone";
    }
    EXPECT_NEAR(red.texel[0], white.texel[0], 0.02f);
    EXPECT_NEAR(red.texel[1], sky, 0.005f) << "a red light adds no green";
    EXPECT_NEAR(red.texel[2], sky, 0.005f);
    for (int c = 0; c < 3; ++c)
    {
        // Term 0 is the part that is equal from all sides, and terms 1 to 3 carry the direction.
        // The light lies on the z axis, which leaves terms 1 and 2 at zero and gives term 3 its
        // sign.
        const float* terms = white.probe.sh[c];
        EXPECT_LT(terms[3], -0.4f) << "the probe's light comes from -z, where the light is";
        EXPECT_NEAR(terms[1], 0.0f, 1e-4f);
        EXPECT_NEAR(terms[2], 0.0f, 1e-4f);
        EXPECT_NEAR(skyAlone.probe.sh[c][3], 0.0f, 1e-4f) << "the grey sky comes from everywhere";
        EXPECT_NEAR(skyAlone.probe.sh[c][0], sky, 1e-3f);
    }
    // Compared without a tolerance: the red light and the light's removal in between must leave no
    // trace in the solve.
    EXPECT_EQ(states[4].atlas, white.atlas) << "the same inputs give the same bytes";
    EXPECT_EQ(std::memcmp(&states[4].probe, &white.probe, sizeof(white.probe)), 0);
}

TEST(BuiltSource, TheRealtimeGIOfASceneSolvesItsLightsAndSkyIntoItsAtlasAndProbes)
{
    if (RunTestInFreshProcess())
        return;
    const std::string data = BuildSource("GIScene");
    EXPECT_TRUE(std::filesystem::is_directory(data + "/GI/mainData"));
    EXPECT_FALSE(std::filesystem::exists(data + "/GI/level0")) << "a scene without GI has no GI folder";
    // The light manager works on this very object: some of the changes below only write its fields
    // and do not add it again. It must therefore outlive the run and be taken off the list before
    // it is gone.
    Light light;
    light.type = kLightDirectional;
    light.SetPositionAndRotation(Vector3f(), Quaternionf());
    // The light's settings of each state, the last as the first.
    const std::function<void()> changes[] = {
        [&] { GetLightManager().AddLight(light); },
        [&] { light.intensity = 2.0f; },
        [&] {
            light.intensity = 1.0f;
            light.color = ColorRGBAf(1, 0, 0, 1);
        },
        [&] { GetLightManager().RemoveLight(light); },
        [&] {
            light.color = ColorRGBAf(1, 1, 1, 1);
            GetLightManager().AddLight(light);
        },
    };
    std::vector<GISceneState> states;
    long changed = 0, loadFrame = 0;
    uint64_t changedAtUpdate = 0;
    RunHeadlessPlayer(data, HostSession(), [&](const PlayerRefresh& refresh) {
        auto* gi = static_cast<EnlightenRuntimeManager*>(GetEnlightenRuntimeManager());
        // Waits for the GI data to load but gives up at engine frame 10, so that a failed load
        // ends the run with too few states instead of going on without end.
        if (refresh.engineFrames < 3 || gi == nullptr || gi->GetUpdateManager() == nullptr)
            return refresh.engineFrames >= 10;
        if (states.size() < std::size(changes))
        {
            // Each state is read two GI updates after its change: one sends it
            // to the kit, the next uploads the solve. An update is skipped
            // while the kit is still busy with earlier solves, as on a loaded
            // machine, so the updates are counted rather than the frames.
            if (changed == 0 || gi->GetUpdateCount() >= changedAtUpdate + 2)
            {
                // The old state is read before the next change is made. The number of states is
                // then the index of that change: the first pass only applies change 0, and the
                // fifth read finds no change left and falls through to the checks below.
                if (changed != 0)
                    states.push_back(ReadGIScene(*gi));
                if (states.size() < std::size(changes))
                    changes[states.size()]();
                changed = refresh.engineFrames;
                changedAtUpdate = gi->GetUpdateCount();
            }
            if (states.size() < std::size(changes))
                return false;
            EXPECT_EQ(Native<SpriteRenderer>(*Find("Quad"))->GetDynamicLightmapIndex(), 0);
            auto* atlas = static_cast<Texture2D*>(
                FindLiveObject(gi->GetAtlasTextures().begin()->second->textures[AtlasTextureSet::kSlotOutput]));
            EXPECT_EQ(GetLightmapSettings()->GetRealtimeLightmapTextureIDs(0).textures[0], atlas->GetTextureID());
            SphericalHarmonicsL2 probe;
            GetLightmapSettings()->GetLightProbeCoefficients(0, probe);
            // The z direction has index 2 in these coefficients and index 3 in the kit's probe, so
            // both checks ask for the same sign. The light must still be on the list here.
            EXPECT_LT(probe.GetCoefficient(0, 2), 0.0f) << "the scene's light probes read the kit's probe";
            // From here the light is gone, and the scene with index 1, which has no GI data,
            // replaces the lit one. The systems must be gone as soon as the load returns, while
            // the atlas textures are looked at two engine frames later.
            GetLightManager().RemoveLight(light);
            EngineString scene, shared;
            int index = 0;
            EXPECT_TRUE(GetSceneManager().ResolveScenePaths("", 1, scene, shared, index));
            GetSceneManager().LoadSceneSynchronously(scene, shared, index, kSceneLoadSingle);
            EXPECT_EQ(gi->GetCurrentSystems().Size(), 0u);
            loadFrame = refresh.engineFrames;
            return false;
        }
        if (refresh.engineFrames < loadFrame + 2)
            return false;
        EXPECT_TRUE(gi->GetAtlasTextures().empty());
        return true;
    });
    // For a run that ended before the removal above: the light is local to this test and must not
    // stay on the list.
    GetLightManager().RemoveLight(light);
    EXPECT_EQ(states.size(), std::size(changes)) << "the lit scene's GI data loaded";
    CheckGISceneStates(states);
    std::filesystem::remove_all(data);
}
} // namespace
