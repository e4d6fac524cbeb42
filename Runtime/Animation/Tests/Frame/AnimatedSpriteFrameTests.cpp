// Sprites animated by an Animator, run headless through the player loop with
// the animation module and drawn by a camera on the software rasterizer: the
// read-back pixels show the sprite where its clip puts it, and the sprite its
// object-reference curve swaps in once the player's sample script has set a
// trigger and a bool.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipBaking.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Camera/Sprites/Tests/SpriteDrawTestSupport.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Behaviour/BehaviourManager.h"
#include "Runtime/Core/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Motrix/Controller/Tests/ControllerTestSupport.h"
#include "Runtime/Moxtar/CommonScriptingClasses.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// An 8 x 8 screen seen by an orthographic camera of size 1: a unit sprite at
// x covers the four pixel columns from 2 + 4x.
constexpr int kScreen = 8;
// Blue behind a red tint: the two differ fully in the red and blue channels, which are the ones
// ShowsSprite tests.
const ColorRGBAf kBackground(0.0f, 0.0f, 1.0f, 1.0f);
const ColorRGBAf kTint(1.0f, 0.0f, 0.0f, 1.0f);

// The shader is read from its source folder at run time and handed to the Shader as text, so the
// tests draw with the built-in sprite shader itself.
std::string ReadSpriteShaderText()
{
    std::ifstream stream(std::string(ORVEX_BUILTIN_SHADER_FOLDER) + "/Sprites-Default.shader", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Builds what the player loop needs by hand: device, script domain, managers, modules and class
// registration, then a camera and an Actor with a Sprite child. A test adds a clip, a controller
// and an Animator to the Actor, runs PlayerLoop and reads pixels back from the device. The order
// in SetUp matters, as game objects can only come after the classes and managers they rely on, and
// TearDown takes the objects away before those.
class AnimatedSpriteFrame : public testing::Test
{
protected:
    void SetUp() override
    {
        // Without a device the test is skipped here, before anything else is set up. GoogleTest
        // still calls TearDown after a skip, which is why that returns at once when m_Device is
        // null.
        m_Device = GLESTestDevice::Get(kScreen, kScreen);
        if (m_Device == nullptr)
            ORVEX_SKIP_WITHOUT_GLES()
                << "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";
        SetGfxDevice(m_Device);
        // The script runtime is started once for the process: TearDown leaves it running, so a
        // later test finds the domain and goes straight to loading assemblies.
        if (ScriptDomainGet() == nullptr)
        {
            const char* arguments[] = {""};
            InitializeScriptRuntime("Managed", "Managed", 1, arguments);
        }
        // The names must be set before LoadAssemblies, and the classes can be looked up only once
        // the assemblies are loaded. Sample.dll holds the scripts that AddSampleScript finds.
        m_Scripts->SetAssemblyNames({"OrvexEngine.dll", "", "Sample.dll"});
        m_Scripts->LoadAssemblies();
        FindCommonScriptingClasses(m_Scripts->GetCommonScriptingClasses());
        m_Scripts->RebuildClassTable();
        CreateBehaviourManagers();
        m_Time->Reset();
        m_Time->ResetTime(true);
        // The context is handed bare pointers to objects the fixture owns. TearDown sets these
        // entries back to null before the fixture's members are destroyed, so none is left
        // pointing at a dead manager.
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time.object);
        m_Quality->Reset();
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality.object);
        SetManagerPtrInContext(ManagerContext::kMoxtarManager, m_Scripts.object);
        SetManagerPtrInContext(ManagerContext::kDelayedCallManager, m_DelayedCalls.object);
        // The list filled here is kept in m_Modules because TearDown runs the clean-up callbacks
        // from the same list.
        RegisterAllModules(m_Modules);
        RunModuleCallbacks(m_Modules, ModuleCallbacks::kInitialize);
        // What the run-time start-up and clean-up do: the manager fills the
        // director's hooks of the player loop while it exists.
        DestroyDirectorManager();
        GetDirectorManager();

        // Class set-up comes before the first CreateGameObject below, and FinalizeMessageHandlers
        // follows the last InitializeClass call so that the handlers those calls add are included.
        GameObject::InitializeClass();
        BuildMessageRegistry();
        Camera::InitializeClass();
        Renderer::InitializeClass();
        SpriteRenderer::InitializeClass();
        Animator::InitializeClass();
        MoxtarBehaviour::InitializeClass();
        FinalizeMessageHandlers();
        // The screen has the same size as the device's surface, so a column on the screen is the
        // same column in the read-back.
        CreateScreenManager(new FixedScreen(kScreen, kScreen));
        InitializeCameraRenderManager();

        m_CameraObject = CreateGameObject("Camera", "Transform", nullptr);
        auto* camera = static_cast<Camera*>(AddComponentByName(*m_CameraObject, "Camera", nullptr));
        camera->SetOrthographic(true);
        // Size 1 is half the height of the view, so two units span eight pixels, four to a unit. A
        // unit sprite at x = 0 reaches from -0.5 to 0.5 and so covers columns 2 to 5.
        camera->SetOrthographicSize(1.0f);
        camera->SetClearFlags(Camera::kClearSolidColor);
        camera->SetBackgroundColor(kBackground);
        // Moves the camera back from the plane z = 0, where the sprite stays throughout.
        m_CameraObject->GetTransform()->SetPosition(Vector3f(0, 0, -10));

        // A plain white texture leaves the colour of the pixels to the renderer's tint: white
        // times kTint is pure red.
        ASSERT_TRUE(m_Texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
        std::array<ColorRGBA32, 16> white;
        white.fill(ColorRGBA32(255, 255, 255, 255));
        m_Texture->SetPixels32(0, white.data(), int(white.size()));
        m_Texture->UpdateImageData();
        m_Shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Shader->Reset();
        m_Shader->SetScript(ReadSpriteShaderText());
        // Stops here if the shader cannot run on this device, rather than letting the pixel checks
        // fail later with no hint of the cause.
        ASSERT_TRUE(m_Shader->IsSupported());
        m_Material = Material::CreateMaterial(*m_Shader, 0);
        MakeUnitQuadSprite(*m_Sprite, m_Texture.object);

        m_Actor = CreateGameObject("Actor", "Transform", nullptr);
        m_SpriteObject = CreateGameObject("Sprite", "Transform", nullptr);
        // The sprite hangs below the Actor because the Animator goes on the Actor, and the path
        // "Sprite" in the clips is relative to the Animator's object.
        m_SpriteObject->GetTransform()->SetParent(m_Actor->GetTransform(), 0);
        auto* renderer = static_cast<SpriteRenderer*>(AddComponentByName(*m_SpriteObject, "SpriteRenderer", nullptr));
        renderer->SetSprite(m_Sprite.object);
        // The material slot has to exist before slot 0 can be filled.
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(m_Material->GetInstanceID(), 0);
        renderer->SetColor(kTint);
    }

    // Undoes SetUp roughly backwards. The null checks on the objects cover a SetUp that an ASSERT
    // ended early, for instance after the camera was made but before the shader and the Actor
    // were.
    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        // Destroying the Actor's hierarchy takes the Sprite child with it, so m_SpriteObject needs
        // no call of its own. The renderer goes before the material it draws with, and the
        // material before its shader.
        if (m_Actor != nullptr)
            DestroyGameObjectHierarchy(*m_Actor);
        if (m_CameraObject != nullptr)
            DestroyGameObjectHierarchy(*m_CameraObject);
        if (m_Material != nullptr)
            DeleteObject(m_Material);
        if (m_Shader != nullptr)
            DeleteObject(m_Shader);
        CleanupCameraRenderManager();
        ReleaseScreenManager();
        SpriteRenderer::CleanupClass();
        Renderer::CleanupClass();
        CleanupMessageHandlerRegistry();
        RunModuleCallbacks(m_Modules, ModuleCallbacks::kCleanup);
        DestroyDirectorManager();
        SetManagerPtrInContext(ManagerContext::kMoxtarManager, nullptr);
        SetManagerPtrInContext(ManagerContext::kDelayedCallManager, nullptr);
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
        DestroyBehaviourManagers();
        DestroyPlayableNodePool();
        // The device is withdrawn last, since the material, shader and render manager above are
        // released while it is still current.
        SetGfxDevice(nullptr);
    }

    // A controller of one state whose clip holds the sprite at x = 0.5.
    void PlaceSpriteWithClip()
    {
        Vector3Curve& position = m_Clip->GetPositionCurves().emplace_back();
        position.path = "Sprite";
        // Two equal keys hold the value over the whole second, so the expected position doesn't
        // depend on how much time each frame takes.
        position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.5f, 0.0f, 0.0f)));
        position.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(0.5f, 0.0f, 0.0f)));
        // The curves must be complete before baking, and the clip baked before the controller and
        // the Animator take it up.
        BakeAnimationClip(*m_Clip, true);
        // The constants are built in the controller's own arena because the controller goes on
        // using them after this method and its builder are gone.
        motrix::test::ConstantBuilder build(m_Controller->GetArena());
        // The leaf's number is an index into the controller's clip list, so Leaf(0) plays the clip
        // pushed first below.
        motrix::StateConstant* state = build.State("Hold", {build.Tree({build.Leaf(0)})}, {0});
        state->m_Loop = true;
        m_Controller->SetController(build.Controller({state}), 0);
        m_Controller->GetAnimationClips().push_back(PPtr<AnimationClip>(m_Clip.object));
        // Called once both the state constants and the clip list are in place, and before an
        // Animator refers to the controller.
        m_Controller->AwakeAfterLoad(kDefaultAwakeFromLoad);
        auto* animator = static_cast<Animator*>(AddComponentByName(*m_Actor, "Animator", nullptr));
        animator->SetController(PPtr<RuntimeAnimatorController>(m_Controller.object));
        animator->Rebind();
    }

    // A 4 x 4 texture of one colour.
    void FillTexture(Texture2D& texture, const ColorRGBA32& color)
    {
        ASSERT_TRUE(texture.InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
        std::array<ColorRGBA32, 16> pixels;
        pixels.fill(color);
        texture.SetPixels32(0, pixels.data(), int(pixels.size()));
        texture.UpdateImageData();
    }

    // A one-second clip whose object-reference curve holds the sprite's
    // sprite at the given one, baked through the sprite renderer's binding.
    void HoldSprite(AnimationClip& clip, Sprite& sprite)
    {
        // Path, class and attribute together say what the curve drives: the m_Sprite property of
        // the SpriteRenderer on the child named Sprite.
        PPtrCurve& curve = clip.GetPPtrCurves().emplace_back();
        curve.path = "Sprite";
        curve.classID = SpriteRenderer::kClassID;
        curve.attribute = "m_Sprite";
        // The same sprite at both ends, so the clip shows it at whatever time it is sampled.
        for (float time : {0.0f, 1.0f})
            curve.curve.push_back({time, PPtr<Object>(sprite.GetInstanceID())});
        BakeAnimationClip(clip, true);
    }

    // A script of the player's sample assembly on the game object.
    void AddSampleScript(GameObject& gameObject, const char* className)
    {
        EngineString error;
        ScriptClass* klass = FindScriptClass("Sample.dll", "Sample", className);
        ASSERT_NE(klass, nullptr) << className;
        ASSERT_NE(AddComponentWithRequirements(gameObject, MoxtarBehaviour::kClassID, ToBridge(klass), &error), nullptr)
            << error.c_str();
    }

    // The pixel in the middle of the screen, as red, green and blue.
    std::array<uint8_t, 4> MiddlePixel()
    {
        // Starts at zero, so a capture that fails gives black rather than stray bytes. The pixel
        // read, at column 4 and row 4, lies inside a sprite placed at x = 0.
        std::array<uint8_t, 4> pixel{};
        EXPECT_TRUE(m_Device->CaptureScreenshot(kScreen / 2, kScreen / 2, 1, 1, pixel.data()));
        return pixel;
    }

    // Whether the pixel column shows the sprite's tint in the middle row.
    bool ShowsSprite(int column)
    {
        std::array<uint8_t, 4> pixel{};
        EXPECT_TRUE(m_Device->CaptureScreenshot(column, kScreen / 2, 1, 1, pixel.data()));
        // The tint reads as about (255, 0, 0) and the background as (0, 0, 255). The limits leave
        // room for rounding, and a black pixel counts as no sprite because its red is 0.
        return pixel[0] > 200 && pixel[2] < 50;
    }

    // Owned by GLESTestDevice, not by the fixture; null means that the test was skipped.
    GfxDevice* m_Device = nullptr;
    // The scoped objects outlive TearDown, as members are destroyed after it, so it can still use
    // them; the raw pointers below are released by TearDown itself.
    ScopedObject<TimeManager> m_Time;
    ScopedObject<QualitySettings> m_Quality;
    ScopedObject<MoxtarManager> m_Scripts;
    ScopedObject<DelayedCallManager> m_DelayedCalls;
    ModuleCallbacks m_Modules;
    ScopedObject<Texture2D> m_Texture;
    ScopedObject<Sprite> m_Sprite;
    ScopedObject<AnimationClip> m_Clip;
    ScopedObject<AnimatorController> m_Controller;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    GameObject* m_CameraObject = nullptr;
    GameObject* m_Actor = nullptr;
    GameObject* m_SpriteObject = nullptr;
};

TEST_F(AnimatedSpriteFrame, TheClipPutsTheSpriteWhereThePixelsShowIt)
{
    // A frame before there is any Animator gives the starting position, so the later checks show a
    // move and not merely a place.
    PlayerLoop();
    EXPECT_TRUE(ShowsSprite(2)) << "unanimated, the sprite covers columns 2 to 5";
    EXPECT_FALSE(ShowsSprite(6));

    PlaceSpriteWithClip();
    for (int frame = 0; frame < 3; ++frame)
        PlayerLoop();
    EXPECT_NEAR(m_SpriteObject->GetTransform()->GetLocalPosition().x, 0.5f, 1e-5f);
    // At x = 0.5 the sprite starts at column 2 + 4 * 0.5 = 4 and ends at column 7, so column 2
    // falls back to the background.
    EXPECT_FALSE(ShowsSprite(2)) << "the clip moved the sprite half a unit to the right";
    EXPECT_TRUE(ShowsSprite(4));
    EXPECT_TRUE(ShowsSprite(7));
}
// The sample driver plays "Idle" (the red sprite), sets the trigger "Swap" and
// the bool "Swapped" at its tenth frame, and reports the state it then finds;
// the transition needs both and the second state's curve holds the green
// sprite. The sample probe on the camera reads the frame's middle back.
TEST_F(AnimatedSpriteFrame, ASampleScriptSwapsTheSpriteThroughTheAnimatorsTrigger)
{
    ScopedObject<Texture2D> redTexture;
    ScopedObject<Texture2D> greenTexture;
    FillTexture(*redTexture, ColorRGBA32(255, 0, 0, 255));
    FillTexture(*greenTexture, ColorRGBA32(0, 255, 0, 255));
    ScopedObject<Sprite> red;
    ScopedObject<Sprite> green;
    MakeUnitQuadSprite(*red, redTexture.object);
    MakeUnitQuadSprite(*green, greenTexture.object);
    auto& renderer = *static_cast<SpriteRenderer*>(m_SpriteObject->FindComponentOfClass(SpriteRenderer::kClassID));
    // White replaces kTint so that the textures' own colours reach the screen. Under the red tint
    // the green sprite would be drawn black.
    renderer.SetColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));

    ScopedObject<AnimationClip> swapped;
    HoldSprite(*m_Clip, *red);
    HoldSprite(*swapped, *green);
    motrix::test::ConstantBuilder build(m_Controller->GetArena());
    motrix::StateConstant* idle = build.State("Idle", {build.Tree({build.Leaf(0)})}, {0});
    motrix::StateConstant* swap = build.State("Swapped", {build.Tree({build.Leaf(1)})}, {0});
    idle->m_Loop = true;
    swap->m_Loop = true;
    // The order of the states gives their indices: idle is 0 and Swapped is 1, which is the
    // destination set on the transition below.
    motrix::ControllerConstant* constant = build.Controller({idle, swap});
    // "Swapped" names both a bool parameter and a state. The second condition below tests the
    // parameter; the hash expected in the log is that of the state.
    build.Parameters(*constant, {{"Swap", motrix::kTriggerType}, {"Swapped", motrix::kBoolType}});
    motrix::TransitionConstant* toSwapped = build.New<motrix::TransitionConstant>();
    toSwapped->m_DestinationState = 1;
    motrix::ConditionConstant* conditions[2];
    for (int i = 0; i < 2; ++i)
    {
        conditions[i] = build.New<motrix::ConditionConstant>();
        conditions[i]->m_ConditionMode = motrix::kConditionIf;
        conditions[i]->m_EventID = motrix::HashName(i == 0 ? "Swap" : "Swapped");
    }
    build.Point(toSwapped->m_ConditionConstantArray, {conditions[0], conditions[1]});
    // Only idle gets a transition. Swapped has no way out, so the green sprite stays until the
    // last frame.
    build.Point(idle->m_TransitionConstantArray, {toSwapped});
    m_Controller->SetController(constant, 0);
    // The order of the clips must match the leaves: m_Clip is 0 for Idle and swapped is 1 for
    // Swapped.
    m_Controller->GetAnimationClips().push_back(PPtr<AnimationClip>(m_Clip.object));
    m_Controller->GetAnimationClips().push_back(PPtr<AnimationClip>(swapped.object));
    m_Controller->AwakeAfterLoad(kDefaultAwakeFromLoad);
    auto* animator = static_cast<Animator*>(AddComponentByName(*m_Actor, "Animator", nullptr));
    animator->SetController(PPtr<RuntimeAnimatorController>(m_Controller.object));
    AddSampleScript(*m_Actor, "AnimatorDriver");
    AddSampleScript(*m_CameraObject, "FrameProbe");

    // The capture starts before the first frame so that it catches what the probe reports at frame
    // 1.
    LogCapture console;
    std::vector<std::array<uint8_t, 4>> middles;
    // Fourteen frames take in the driver's tenth, where it sets both parameters, and leave a few
    // for the swap to reach the screen. middles[8] is the ninth frame, the last one before that,
    // and back() is the fourteenth.
    for (int frame = 0; frame < 14; ++frame)
    {
        PlayerLoop();
        middles.push_back(MiddlePixel());
    }
    EXPECT_EQ(middles[8][0], 255) << "before the trigger, the red sprite";
    EXPECT_EQ(middles[8][1], 0);
    EXPECT_EQ(middles.back()[0], 0) << "after it, the green one";
    EXPECT_EQ(middles.back()[1], 255);
    // The hash is worked out from the state's name in the same way the engine does it, so the
    // expected text holds no fixed number.
    EXPECT_TRUE(console.Contains("orvex-player: Sample.AnimatorDriver left Idle at frame 11 for the state of hash " +
                                 std::to_string(Animator::StringToHash("Swapped"))))
        << console.Text();
    // The probe's reading through the script API has to agree with the pixels that MiddlePixel
    // took from the device.
    EXPECT_TRUE(console.Contains("orvex-player: Sample.FrameProbe sees (255, 0, 0) at frame 1")) << console.Text();
    EXPECT_TRUE(console.Contains("orvex-player: Sample.FrameProbe sees (0, 255, 0)")) << console.Text();
}
} // namespace
