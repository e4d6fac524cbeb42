// A sprite moved by an Animator's clip, run headless through the player loop
// with the animation module and drawn by a camera on the software
// rasterizer: the read-back pixels show the sprite where the clip puts it.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipBaking.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Camera/Sprites/Tests/SpriteDrawTestSupport.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Behaviour/BehaviourManager.h"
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
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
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
const ColorRGBAf kBackground(0.0f, 0.0f, 1.0f, 1.0f);
const ColorRGBAf kTint(1.0f, 0.0f, 0.0f, 1.0f);

std::string ReadSpriteShaderText()
{
    std::ifstream stream(std::string(ORVEX_BUILTIN_SHADER_FOLDER) + "/Sprites-Default.shader", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

class AnimatedSpriteFrame : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = GLESTestDevice::Get(kScreen, kScreen);
        if (m_Device == nullptr)
            GTEST_SKIP() << "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";
        SetGfxDevice(m_Device);
        if (ScriptDomainGet() == nullptr)
        {
            const char* arguments[] = {""};
            SetInternalCallRegistrationList([] {});
            InitializeScriptRuntime("Managed", "Managed", 1, arguments);
        }
        CreateBehaviourManagers();
        m_Time->Reset();
        m_Time->ResetTime(true);
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time.object);
        m_Quality->Reset();
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality.object);
        SetManagerPtrInContext(ManagerContext::kMoxtarManager, m_Scripts.object);
        RegisterAllModules(m_Modules);
        RunModuleCallbacks(m_Modules, ModuleCallbacks::kInitialize);

        GameObject::InitializeClass();
        BuildMessageRegistry();
        Camera::InitializeClass();
        Renderer::InitializeClass();
        Animator::InitializeClass();
        FinalizeMessageHandlers();
        CreateScreenManager(new FixedScreen(kScreen, kScreen));
        InitializeCameraRenderManager();

        m_CameraObject = CreateGameObject("Camera", "Transform", nullptr);
        auto* camera = static_cast<Camera*>(AddComponentByName(*m_CameraObject, "Camera", nullptr));
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(1.0f);
        camera->SetClearFlags(Camera::kClearSolidColor);
        camera->SetBackgroundColor(kBackground);
        m_CameraObject->GetTransform()->SetPosition(Vector3f(0, 0, -10));

        ASSERT_TRUE(m_Texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
        std::array<ColorRGBA32, 16> white;
        white.fill(ColorRGBA32(255, 255, 255, 255));
        m_Texture->SetPixels32(0, white.data(), int(white.size()));
        m_Texture->UpdateImageData();
        m_Shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Shader->Reset();
        m_Shader->SetScript(ReadSpriteShaderText());
        ASSERT_TRUE(m_Shader->IsSupported());
        m_Material = Material::CreateMaterial(*m_Shader, 0);
        MakeUnitQuadSprite(*m_Sprite, m_Texture.object);

        m_Actor = CreateGameObject("Actor", "Transform", nullptr);
        m_SpriteObject = CreateGameObject("Sprite", "Transform", nullptr);
        m_SpriteObject->GetTransform()->SetParent(m_Actor->GetTransform(), 0);
        auto* renderer = static_cast<SpriteRenderer*>(AddComponentByName(*m_SpriteObject, "SpriteRenderer", nullptr));
        renderer->SetSprite(m_Sprite.object);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(m_Material->GetInstanceID(), 0);
        renderer->SetColor(kTint);
    }

    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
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
        CleanupMessageHandlerRegistry();
        RunModuleCallbacks(m_Modules, ModuleCallbacks::kCleanup);
        SetManagerPtrInContext(ManagerContext::kMoxtarManager, nullptr);
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
        DestroyBehaviourManagers();
        DestroyPlayableNodePool();
        SetGfxDevice(nullptr);
    }

    // A controller of one state whose clip holds the sprite at x = 0.5.
    void PlaceSpriteWithClip()
    {
        Vector3Curve& position = m_Clip->GetPositionCurves().emplace_back();
        position.path = "Sprite";
        position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.5f, 0.0f, 0.0f)));
        position.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(0.5f, 0.0f, 0.0f)));
        BakeAnimationClip(*m_Clip, true);
        motrix::test::ConstantBuilder build(m_Controller->GetArena());
        motrix::StateConstant* state = build.State("Hold", {build.Tree({build.Leaf(0)})}, {0});
        state->m_Loop = true;
        m_Controller->SetController(build.Controller({state}), 0);
        m_Controller->GetAnimationClips().push_back(PPtr<AnimationClip>(m_Clip.object));
        m_Controller->AwakeAfterLoad(kDefaultAwakeFromLoad);
        auto* animator = static_cast<Animator*>(AddComponentByName(*m_Actor, "Animator", nullptr));
        animator->SetController(PPtr<RuntimeAnimatorController>(m_Controller.object));
        animator->Rebind();
    }

    // Whether the pixel column shows the sprite's tint in the middle row.
    bool ShowsSprite(int column)
    {
        std::array<uint8_t, 4> pixel{};
        EXPECT_TRUE(m_Device->CaptureScreenshot(column, kScreen / 2, 1, 1, pixel.data()));
        return pixel[0] > 200 && pixel[2] < 50;
    }

    GfxDevice* m_Device = nullptr;
    ScopedObject<TimeManager> m_Time;
    ScopedObject<QualitySettings> m_Quality;
    ScopedObject<MoxtarManager> m_Scripts;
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
    PlayerLoop();
    EXPECT_TRUE(ShowsSprite(2)) << "unanimated, the sprite covers columns 2 to 5";
    EXPECT_FALSE(ShowsSprite(6));

    PlaceSpriteWithClip();
    for (int frame = 0; frame < 3; ++frame)
        PlayerLoop();
    EXPECT_NEAR(m_SpriteObject->GetTransform()->GetLocalPosition().x, 0.5f, 1e-5f);
    EXPECT_FALSE(ShowsSprite(2)) << "the clip moved the sprite half a unit to the right";
    EXPECT_TRUE(ShowsSprite(4));
    EXPECT_TRUE(ShowsSprite(7));
}
} // namespace
