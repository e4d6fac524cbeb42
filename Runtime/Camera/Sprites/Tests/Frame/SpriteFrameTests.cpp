// One whole frame through the camera: the render manager walks the camera,
// which culls, clears to its background and runs its render path; the
// forward loop hands the sprite to the draw batcher, which asks the sprite
// renderer to draw. On the software rasterizer the pixels are read back; on
// the null device the same frame must reach the device as the same draws.
#include "Platform/GLES/GLESTestContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Camera/Sprites/SpriteRenderer.h"
#include "Runtime/Camera/Sprites/Tests/SpriteDrawTestSupport.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Mesh/GenericDynamicVBO.h"
#include "Runtime/Player/Screen/ScreenManager.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Set once the camera's render path draws renderers end to end: culling,
// the render-path entry, the forward loop and the draw batcher. Until then
// these tests build but do not run.
constexpr bool kCameraRenderPathDrawsRenderers = false;

// An 8 x 8 screen seen by an orthographic camera of size 1: the unit sprite
// at the origin covers the 4 x 4 pixels in the middle, one texel each.
constexpr int kScreen = 8;
constexpr int kTexture = 4;
constexpr int kSpriteLeft = 2;
const ColorRGBAf kBackground(0.0f, 0.25f, 0.5f, 1.0f);
const ColorRGBAf kTint(1.0f, 0.5f, 0.25f, 1.0f);

// Opaque texels, each different, so that a flipped or shifted lookup shows.
ColorRGBA32 Texel(int x, int y)
{
    return ColorRGBA32(uint8_t(40 + 60 * x), uint8_t(40 + 60 * y), uint8_t(200 - 30 * (x + y)), 255);
}

std::string ReadSpriteShaderText()
{
    std::ifstream stream(std::string(ORVEX_BUILTIN_SHADER_FOLDER) + "/Sprites-Default.shader", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// A null device whose dynamic buffer really hands out chunks, so that the
// frame's draws reach it as they reach a real device.
class FrameNullDevice final : public NullGfxDevice
{
public:
    DynamicVBO* CreateDynamicVBO() override
    {
        return new GenericDynamicVBO(*this, GenericDynamicVBO::kUsageSubAllocate, 1u << 16, 1u << 14);
    }
};

// What a frame sent to the device.
struct FrameDraws
{
    int32_t batches = 0;
    int32_t primitives = 0;
    int32_t vertices = 0;

    friend bool operator==(const FrameDraws&, const FrameDraws&) = default;
};

// The camera, the sprite and what they use, built on the installed device.
class SpriteFrameScene
{
public:
    SpriteFrameScene()
    {
        GameObject::InitializeClass();
        BuildMessageRegistry();
        Camera::InitializeClass();
        Renderer::InitializeClass();
        FinalizeMessageHandlers();
        CreateScreenManager(new FixedScreen(kScreen, kScreen));
        InitializeCameraRenderManager();

        m_CameraObject = CreateGameObject("Camera", "Transform", nullptr);
        camera = static_cast<Camera*>(AddComponentByName(*m_CameraObject, "Camera", nullptr));
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(1.0f);
        camera->SetClearFlags(Camera::kClearSolidColor);
        camera->SetBackgroundColor(kBackground);
        m_CameraObject->GetTransform()->SetPosition(Vector3f(0, 0, -10));

        EXPECT_TRUE(m_Texture->InitTexture(kTexture, kTexture, kTexFormatRGBA32, 0, 1, -1));
        std::array<ColorRGBA32, kTexture * kTexture> texels;
        for (int y = 0; y < kTexture; ++y)
            for (int x = 0; x < kTexture; ++x)
                texels[size_t(y * kTexture + x)] = Texel(x, y);
        m_Texture->SetPixels32(0, texels.data(), int(texels.size()));
        m_Texture->SetFilterMode(0);
        m_Texture->UpdateImageData();

        m_Shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Shader->Reset();
        m_Shader->SetScript(ReadSpriteShaderText());
        EXPECT_TRUE(m_Shader->IsSupported());
        m_Material = Material::CreateMaterial(*m_Shader, 0);

        MakeUnitQuadSprite(*m_Sprite, m_Texture.object);
        m_SpriteObject = CreateGameObject("Sprite", "Transform", nullptr);
        renderer = static_cast<SpriteRenderer*>(AddComponentByName(*m_SpriteObject, "SpriteRenderer", nullptr));
        renderer->SetSprite(m_Sprite.object);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(m_Material->GetInstanceID(), 0);
        renderer->SetColor(kTint);
        Renderer::UpdatePendingRenderers(true);
    }

    ~SpriteFrameScene()
    {
        DestroyGameObjectHierarchy(*m_SpriteObject);
        DestroyGameObjectHierarchy(*m_CameraObject);
        DeleteObject(m_Material);
        DeleteObject(m_Shader);
        CleanupCameraRenderManager();
        ReleaseScreenManager();
        CleanupMessageHandlerRegistry();
    }

    // One frame of the camera walk on the device.
    FrameDraws RenderFrame(GfxDevice& device)
    {
        device.GetFrameStats().ResetCounters();
        device.BeginFrame();
        GetCameraRenderManager()->RenderOnscreenList();
        const GfxFrameCounters& counters = device.GetFrameStats().counters;
        FrameDraws draws{counters.batches, counters.primitives, counters.vertices};
        device.EndFrame();
        return draws;
    }

    Camera* camera = nullptr;
    SpriteRenderer* renderer = nullptr;

private:
    GameObject* m_CameraObject = nullptr;
    GameObject* m_SpriteObject = nullptr;
    ScopedObject<Texture2D> m_Texture;
    ScopedObject<Sprite> m_Sprite;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
};

uint8_t Channel(float value)
{
    return uint8_t(std::lround(value * 255.0f));
}

// Texel times tint, as the sprite shader computes it in 8 bits.
std::array<int, 4> Tinted(ColorRGBA32 texel)
{
    return {Channel(texel.r / 255.0f * kTint.r), Channel(texel.g / 255.0f * kTint.g),
            Channel(texel.b / 255.0f * kTint.b), 255};
}

class SpriteFrame : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!kCameraRenderPathDrawsRenderers)
            GTEST_SKIP() << "the camera's render path does not draw renderers yet";
    }
};

TEST_F(SpriteFrame, SoftwareRasterizerShowsTheTintedTexelsOverTheBackground)
{
    if (!CreateTestGLESContext(kHostGLESApi3, kScreen, kScreen))
        GTEST_SKIP() << "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";
    std::unique_ptr<GfxDevice> device(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
    ASSERT_NE(device, nullptr);
    SetGfxDevice(device.get());
    {
        LogCapture log;
        SpriteFrameScene scene;
        const FrameDraws draws = scene.RenderFrame(*device);
        EXPECT_EQ(draws.primitives, 2) << "one quad";

        Image image(kScreen, kScreen, kTexFormatRGBA32);
        ASSERT_TRUE(device->ReadbackImage(image, 0, 0, kScreen, kScreen, 0, 0));
        const auto at = [&](int x, int y) {
            const uint8_t* p = image.GetRowPtr(y) + x * 4;
            return std::array<int, 4>{p[0], p[1], p[2], p[3]};
        };
        const std::array<int, 4> background{Channel(kBackground.r), Channel(kBackground.g), Channel(kBackground.b),
                                            Channel(kBackground.a)};
        for (int y = 0; y < kScreen; ++y)
        {
            for (int x = 0; x < kScreen; ++x)
            {
                const int u = x - kSpriteLeft;
                const int v = y - kSpriteLeft;
                const bool inside = u >= 0 && u < kTexture && v >= 0 && v < kTexture;
                const std::array<int, 4> expected = inside ? Tinted(Texel(u, v)) : background;
                const std::array<int, 4> pixel = at(x, y);
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(pixel[size_t(c)], expected[size_t(c)], 1) << "pixel " << x << ", " << y;
            }
        }
        EXPECT_EQ(log.Text(), "");
    }
    SetGfxDevice(nullptr);
    device.reset();
    HostDestroyGLESContext();
}

TEST_F(SpriteFrame, NullDeviceReceivesTheSameDraws)
{
    FrameDraws rasterized;
    if (CreateTestGLESContext(kHostGLESApi3, kScreen, kScreen))
    {
        std::unique_ptr<GfxDevice> device(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device.get());
        {
            SpriteFrameScene scene;
            rasterized = scene.RenderFrame(*device);
        }
        SetGfxDevice(nullptr);
        device.reset();
        HostDestroyGLESContext();
    }

    FrameNullDevice device;
    device.SetRecording(true);
    SetGfxDevice(&device);
    {
        SpriteFrameScene scene;
        const FrameDraws recorded = scene.RenderFrame(device);
        EXPECT_EQ(recorded.primitives, 2);
        EXPECT_EQ(recorded.vertices, 4);
        if (rasterized.batches != 0)
            EXPECT_EQ(recorded, rasterized);
        int clears = 0;
        std::vector<int64_t> drawnVertices;
        for (const NullGfxDevice::RecordedCall& call : device.GetRecordedCalls())
        {
            if (std::string(call.operation) == "Clear")
                ++clears;
            if (std::string(call.operation) == "DrawBuffers")
                drawnVertices.push_back(call.value);
        }
        EXPECT_GE(clears, 1) << "the camera clears to its background";
        EXPECT_EQ(drawnVertices, std::vector<int64_t>{4}) << "the sprite's quad, once";
    }
    SetGfxDevice(nullptr);
}
} // namespace
