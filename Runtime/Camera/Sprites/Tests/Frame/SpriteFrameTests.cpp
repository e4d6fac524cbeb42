// One whole frame through the camera: the render manager walks the camera,
// which culls, clears to its background and runs its render path; the
// forward loop hands the sprite to the draw batcher, which asks the sprite
// renderer to draw. On the software rasterizer the pixels are read back; on
// the null device and the Metal device the same frame must reach the device
// as the same draws.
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
#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/FramesMetal.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Mesh/GenericDynamicVBO.h"
#include "Runtime/Player/Screen/ScreenManager.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "TestSupport/FakeMetalHost.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace
{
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

// The second texture's texels: other colours in other directions.
ColorRGBA32 OtherTexel(int x, int y)
{
    return ColorRGBA32(uint8_t(230 - 50 * y), uint8_t(20 + 10 * x), uint8_t(60 + 45 * x), 255);
}

std::string ReadSpriteShaderText()
{
    std::ifstream stream(std::string(ORVEX_BUILTIN_SHADER_FOLDER) + "/Sprites-Default.shader", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Fills the texture with the texels the function gives, read point-filtered;
// false when the texture refuses the size.
bool InitTexelTexture(Texture2D& texture, ColorRGBA32 (*texel)(int x, int y) = &Texel)
{
    if (!texture.InitTexture(kTexture, kTexture, kTexFormatRGBA32, 0, 1, -1))
        return false;
    std::array<ColorRGBA32, kTexture * kTexture> texels;
    for (int y = 0; y < kTexture; ++y)
        for (int x = 0; x < kTexture; ++x)
            texels[size_t(y * kTexture + x)] = texel(x, y);
    texture.SetPixels32(0, texels.data(), int(texels.size()));
    texture.SetFilterMode(0);
    texture.UpdateImageData();
    return true;
}

// Gives the shader the default sprite shader's text; false when it does not
// run on the device.
bool LoadSpriteShader(Shader& shader)
{
    shader.Reset();
    shader.SetScript(ReadSpriteShaderText());
    return shader.IsSupported();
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

constexpr const char* kNoContext = "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";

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

        EXPECT_TRUE(InitTexelTexture(*m_Texture));

        m_Shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        EXPECT_TRUE(LoadSpriteShader(*m_Shader));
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
        for (GameObject* extra : m_ExtraSprites)
            DestroyGameObjectHierarchy(*extra);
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

    // Another sprite renderer with the scene's material at the position,
    // showing the scene's sprite or, with otherTexture, a sprite of a second
    // texture.
    void AddSprite(const Vector3f& position, bool otherTexture)
    {
        Sprite* sprite = m_Sprite.object;
        if (otherTexture)
        {
            if (!InitTexelTexture(*m_OtherTexture, &OtherTexel))
                ADD_FAILURE() << "the second texture";
            MakeUnitQuadSprite(*m_OtherSprite, m_OtherTexture.object);
            sprite = m_OtherSprite.object;
        }
        GameObject* object = CreateGameObject("Sprite", "Transform", nullptr);
        m_ExtraSprites.push_back(object);
        auto* extra = static_cast<SpriteRenderer*>(AddComponentByName(*object, "SpriteRenderer", nullptr));
        extra->SetSprite(sprite);
        extra->SetMaterialCount(1);
        extra->SetMaterial(m_Material->GetInstanceID(), 0);
        object->GetTransform()->SetPosition(position);
        Renderer::UpdatePendingRenderers(true);
    }

    Camera* camera = nullptr;
    SpriteRenderer* renderer = nullptr;

private:
    GameObject* m_CameraObject = nullptr;
    GameObject* m_SpriteObject = nullptr;
    ScopedObject<Texture2D> m_Texture;
    ScopedObject<Sprite> m_Sprite;
    ScopedObject<Texture2D> m_OtherTexture;
    ScopedObject<Sprite> m_OtherSprite;
    std::vector<GameObject*> m_ExtraSprites;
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

// The sprite's texture, the default sprite shader's material and bare sprite
// renderers, drawn straight through the material's pass on the software
// rasterizer: what the render loop does for them once it has set the pass.
class SpriteDrawGLES : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = GLESTestDevice::Get(kScreen, kScreen);
        if (m_Device == nullptr)
            ORVEX_SKIP_WITHOUT_GLES() << kNoContext;
        SetGfxDevice(m_Device);
        m_Texture = NewTestObject<Texture2D>();
        ASSERT_TRUE(InitTexelTexture(*m_Texture));
        m_Shader = NewTestObject<Shader>();
        ASSERT_TRUE(LoadSpriteShader(*m_Shader));
        // The material has no texture: the sprite renderer's property block
        // carries the sprite's.
        m_Material = Material::CreateMaterial(*m_Shader, 0);
        m_Sprite = NewTestObject<Sprite>();
        MakeUnitQuadSprite(*m_Sprite, m_Texture);
        // Clip space is the world: the unit quad at the origin covers the
        // middle half of the screen.
        Matrix4x4f identity;
        identity.SetIdentity();
        m_Device->SetViewMatrix(identity);
        m_Device->SetProjectionMatrix(identity);
    }

    void TearDown() override
    {
        for (Object* object : m_Objects)
            DeleteObject(object);
        if (m_Material != nullptr)
            DeleteObject(m_Material);
        if (m_Device != nullptr)
            SetGfxDevice(nullptr);
    }

    template<class T>
    T* NewTestObject()
    {
        T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.insert(m_Objects.begin(), object);
        return object;
    }

    SpriteRenderer& MakeRenderer(const ColorRGBAf& tint)
    {
        auto* renderer = NewTestObject<SpriteRenderer>();
        renderer->Reset();
        renderer->SetSprite(m_Sprite);
        renderer->SetColor(tint);
        return *renderer;
    }

    // Clears to the background and sets the material's pass.
    const VertexChannelBindings& BeginDrawing()
    {
        const float background[4] = {kBackground.r, kBackground.g, kBackground.b, kBackground.a};
        m_Device->Clear(kGfxClearAll, background, 1.0f, 0);
        const VertexChannelBindings* channels = m_Material->SetPass(0, *Lumacode::GetGlobalShaderState(), 0);
        EXPECT_NE(channels, nullptr);
        static const VertexChannelBindings kNone;
        return channels != nullptr ? *channels : kNone;
    }

    std::array<int, 4> PixelAt(int x, int y)
    {
        std::array<uint8_t, 4> p{};
        EXPECT_TRUE(m_Device->CaptureScreenshot(x, y, 1, 1, p.data()));
        return {p[0], p[1], p[2], p[3]};
    }

    GfxDevice* m_Device = nullptr;
    std::vector<Object*> m_Objects;
    Texture2D* m_Texture = nullptr;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    Sprite* m_Sprite = nullptr;
};

std::array<int, 4> BackgroundPixel()
{
    return {Channel(kBackground.r), Channel(kBackground.g), Channel(kBackground.b), Channel(kBackground.a)};
}

void ExpectPixelNear(const std::array<int, 4>& pixel, const std::array<int, 4>& expected, const char* what)
{
    for (size_t c = 0; c < 4; ++c)
        EXPECT_NEAR(pixel[c], expected[c], 1) << what << ", channel " << c;
}

TEST_F(SpriteDrawGLES, RenderShowsTexelTimesTint)
{
    SpriteRenderer& renderer = MakeRenderer(kTint);
    const VertexChannelBindings& channels = BeginDrawing();
    Matrix4x4f identity;
    identity.SetIdentity();
    m_Device->SetWorldMatrix(identity);
    renderer.Render(0, channels);
    for (int y = 0; y < kScreen; ++y)
    {
        for (int x = 0; x < kScreen; ++x)
        {
            const int u = x - kSpriteLeft;
            const int v = y - kSpriteLeft;
            const bool inside = u >= 0 && u < kTexture && v >= 0 && v < kTexture;
            ExpectPixelNear(PixelAt(x, y), inside ? Tinted(Texel(u, v)) : BackgroundPixel(),
                            (std::to_string(x) + ", " + std::to_string(y)).c_str());
        }
    }
}

TEST_F(SpriteDrawGLES, RenderMultipleDrawsEachSpriteAtItsMatrixWithItsTint)
{
    SpriteRenderer& left = MakeRenderer(ColorRGBAf(1, 1, 1, 1));
    SpriteRenderer& right = MakeRenderer(ColorRGBAf(0, 1, 0, 1));
    DrawBatchEntry entries[2];
    entries[0].worldMatrix.SetTranslate(Vector3f(-1, 0, 0));
    entries[0].renderer = &left;
    entries[1].worldMatrix.SetTranslate(Vector3f(1, 0, 0));
    entries[1].renderer = &right;
    const VertexChannelBindings& channels = BeginDrawing();
    m_Device->GetFrameStats().ResetCounters();
    left.RenderMultiple({entries, 2, true}, channels);
    EXPECT_EQ(m_Device->GetFrameStats().counters.dynamicBatching.batches, 1);

    // Moved a whole unit aside, each sprite shows its outer half: the left
    // one texel columns 2 and 3 on pixels 0 and 1, the right one columns 0
    // and 1 on pixels 6 and 7; rows 2 to 5 hold texel rows 0 to 3.
    const ColorRGBA32 leftTexel = Texel(3, 2);
    ExpectPixelNear(PixelAt(1, 4), {leftTexel.r, leftTexel.g, leftTexel.b, 255}, "left sprite");
    ExpectPixelNear(PixelAt(6, 4), {0, Texel(0, 2).g, 0, 255}, "right sprite, green tint");
    ExpectPixelNear(PixelAt(4, 4), BackgroundPixel(), "between them");
    ExpectPixelNear(PixelAt(1, 0), BackgroundPixel(), "below both");
}

TEST(SpriteFrame, SoftwareRasterizerShowsTheTintedTexelsOverTheBackground)
{
    GfxDevice* device = GLESTestDevice::Get(kScreen, kScreen);
    if (device == nullptr)
        ORVEX_SKIP_WITHOUT_GLES() << kNoContext;
    SetGfxDevice(device);
    {
        LogCapture log;
        SpriteFrameScene scene;
        const FrameDraws draws = scene.RenderFrame(*device);
        EXPECT_EQ(draws.primitives, 2) << "one quad";

        std::vector<uint8_t> pixels(size_t(kScreen) * kScreen * 4);
        ASSERT_TRUE(device->CaptureScreenshot(0, 0, kScreen, kScreen, pixels.data()));
        for (int y = 0; y < kScreen; ++y)
        {
            for (int x = 0; x < kScreen; ++x)
            {
                const int u = x - kSpriteLeft;
                const int v = y - kSpriteLeft;
                const bool inside = u >= 0 && u < kTexture && v >= 0 && v < kTexture;
                const uint8_t* p = &pixels[size_t(y * kScreen + x) * 4];
                ExpectPixelNear({p[0], p[1], p[2], p[3]}, inside ? Tinted(Texel(u, v)) : BackgroundPixel(),
                                (std::to_string(x) + ", " + std::to_string(y)).c_str());
            }
        }
        EXPECT_EQ(log.Text(), "");
    }
    SetGfxDevice(nullptr);
}

// Two sprites of one material, each with its own texture: each renderer's
// property block binds its sprite's texture for its draw.
TEST(SpriteFrame, SpritesOfOneMaterialShowTheirOwnTextures)
{
    GfxDevice* device = GLESTestDevice::Get(kScreen, kScreen);
    if (device == nullptr)
        ORVEX_SKIP_WITHOUT_GLES() << kNoContext;
    SetGfxDevice(device);
    {
        SpriteFrameScene scene;
        // A unit to the right: its texel columns 0 and 1 land on pixels 6 and
        // 7, untinted.
        scene.AddSprite(Vector3f(1, 0, 0), true);
        const FrameDraws draws = scene.RenderFrame(*device);
        EXPECT_EQ(draws.batches, 2) << "another texture breaks the batch";

        std::vector<uint8_t> pixels(size_t(kScreen) * kScreen * 4);
        ASSERT_TRUE(device->CaptureScreenshot(0, 0, kScreen, kScreen, pixels.data()));
        for (int y = 0; y < kScreen; ++y)
        {
            for (int x = 0; x < kScreen; ++x)
            {
                const int u = x - kSpriteLeft;
                const int v = y - kSpriteLeft;
                std::array<int, 4> expected = BackgroundPixel();
                if (v >= 0 && v < kTexture && u >= 0 && u < kTexture)
                    expected = Tinted(Texel(u, v));
                else if (v >= 0 && v < kTexture && u >= kTexture)
                {
                    const ColorRGBA32 texel = OtherTexel(u - kTexture, v);
                    expected = {texel.r, texel.g, texel.b, 255};
                }
                const uint8_t* p = &pixels[size_t(y * kScreen + x) * 4];
                ExpectPixelNear({p[0], p[1], p[2], p[3]}, expected,
                                (std::to_string(x) + ", " + std::to_string(y)).c_str());
            }
        }
    }
    SetGfxDevice(nullptr);
}

TEST(SpriteFrame, NullDeviceReceivesTheSameDraws)
{
    FrameDraws rasterized;
    if (GfxDevice* gles = GLESTestDevice::Get(kScreen, kScreen))
    {
        SetGfxDevice(gles);
        {
            SpriteFrameScene scene;
            rasterized = scene.RenderFrame(*gles);
        }
        SetGfxDevice(nullptr);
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
        {
            EXPECT_EQ(recorded, rasterized);
        }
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

// The sprites draw back to front; consecutive ones with one material, pass and
// texture share a batch, and one with another texture in between breaks it.
TEST(SpriteFrame, SpritesOfOneTextureInARowShareABatch)
{
    struct Case
    {
        float otherTextureDepth;
        int32_t batches;
    };
    // The scene's sprite is nearest (z 0); the second one of its texture is
    // at z 2; the sprite of the other texture is behind both or between them.
    for (const Case& row : {Case{3.0f, 2}, Case{1.0f, 3}})
    {
        FrameNullDevice device;
        SetGfxDevice(&device);
        {
            SpriteFrameScene scene;
            scene.AddSprite(Vector3f(0, 0, 2), false);
            scene.AddSprite(Vector3f(0, 0, row.otherTextureDepth), true);
            const FrameDraws draws = scene.RenderFrame(device);
            EXPECT_EQ(draws.batches, row.batches) << "other texture at z " << row.otherTextureDepth;
            EXPECT_EQ(draws.vertices, 12) << "three quads";
        }
        SetGfxDevice(nullptr);
    }
}
// What reached a device: clears (their flags), target switches (their
// colour-target count) and draws (their vertex counts), in order.
struct FrameEvent
{
    std::string operation;
    int64_t value;

    friend bool operator==(const FrameEvent&, const FrameEvent&) = default;
    friend std::ostream& operator<<(std::ostream& out, const FrameEvent& event)
    {
        return out << event.operation << " " << event.value;
    }
};

std::vector<FrameEvent> RecordedEvents(const NullGfxDevice& device)
{
    std::vector<FrameEvent> events;
    for (const NullGfxDevice::RecordedCall& call : device.GetRecordedCalls())
    {
        const std::string operation = call.operation;
        if (operation == "Clear" || operation == "SetRenderTargets" || operation == "DrawBuffers")
            events.push_back({operation, call.value});
    }
    return events;
}

// The vertices an indexed draw reads, as indices from the base vertex.
std::set<uint16_t> DrawnVertices(const GpuKitDrawIndexedCommand& draw)
{
    const auto* indices = static_cast<const uint8_t*>(draw.indexBuffer->GetContents()) + draw.indexBufferOffset;
    std::set<uint16_t> vertices;
    for (uint32_t i = 0; i < draw.indexCount; ++i)
    {
        uint16_t index;
        std::memcpy(&index, indices + i * sizeof(index), sizeof(index));
        vertices.insert(index);
    }
    return vertices;
}

// The Metal frame's stream as the same events: a pass begins on each
// target switch, its clear load actions are the clear, and each draw reads
// its vertices.
std::vector<FrameEvent> StreamEvents(const GpuKitCommandBuffer& frame)
{
    std::vector<FrameEvent> events;
    for (const GpuKitCommand& command : frame.GetCommands())
    {
        if (const auto* pass = std::get_if<GpuKitRenderPassCommand>(&command))
        {
            int colors = 0;
            uint32_t clears = 0;
            for (const GpuKitAttachmentRecord& color : pass->color)
            {
                colors += color.texture ? 1 : 0;
                clears |= color.loadAction == kGpuKitLoadActionClear ? uint32_t(kGfxClearColor) : 0u;
            }
            clears |= pass->depth.loadAction == kGpuKitLoadActionClear ? uint32_t(kGfxClearDepth) : 0u;
            clears |= pass->stencil.loadAction == kGpuKitLoadActionClear ? uint32_t(kGfxClearStencil) : 0u;
            events.push_back({"SetRenderTargets", colors});
            if (clears != 0)
                events.push_back({"Clear", clears});
        }
        else if (const auto* draw = std::get_if<GpuKitDrawIndexedCommand>(&command))
            events.push_back({"DrawBuffers", int64_t(DrawnVertices(*draw).size())});
    }
    return events;
}

// The rectangle a draw covers in clip space: its vertices through the
// matrix its constant region holds at the start.
std::array<float, 4> ClipRect(const GpuKitDrawIndexedCommand& draw)
{
    const GpuKitRenderPipelineProperties& pipeline = draw.state.pipeline->GetProperties();
    const GpuKitDrawnBuffer* constants = draw.state.FindBuffer(kGpuKitStageVertex, 0);
    const GpuKitDrawnBuffer* stream = draw.state.FindBuffer(kGpuKitStageVertex, 1);
    Matrix4x4f mvp;
    std::memcpy(mvp.m_Data, constants->bytes.data(), sizeof(mvp.m_Data));
    std::array<float, 4> rect = {1e9f, 1e9f, -1e9f, -1e9f};
    for (uint16_t vertex : DrawnVertices(draw))
    {
        const size_t at = size_t(vertex) * pipeline.layouts[1].stride + pipeline.attributes[0].offset;
        if (at + 12 > stream->bytes.size())
            return {};
        float position[3];
        std::memcpy(position, stream->bytes.data() + at, sizeof(position));
        float clip[4];
        for (int row = 0; row < 4; ++row)
            clip[row] = mvp.m_Data[row] * position[0] + mvp.m_Data[4 + row] * position[1] +
                        mvp.m_Data[8 + row] * position[2] + mvp.m_Data[12 + row];
        rect = {std::min(rect[0], clip[0] / clip[3]), std::min(rect[1], clip[1] / clip[3]),
                std::max(rect[2], clip[0] / clip[3]), std::max(rect[3], clip[1] / clip[3])};
    }
    return rect;
}

// The host's display surfaces of the screen's size: a drawable colour
// texture, depth and stencil textures.
RenderSurfaceMetal* MakeMetalDisplaySurface(GpuKitDevice& gpu, bool color)
{
    RenderSurfaceMetal* surface = InitRenderSurfaceMetal(nullptr, color, 2, 0, {kScreen, kScreen, 1, 1, 1}, 0);
    GpuKitTextureDescriptor descriptor;
    descriptor.width = descriptor.height = kScreen;
    descriptor.pixelFormat = color ? kGpuKitPixelBGRA8Unorm : kGpuKitPixelDepth32Float;
    surface->texture = gpu.NewTexture(descriptor);
    if (!color)
    {
        descriptor.pixelFormat = kGpuKitPixelStencil8;
        surface->secondTexture = gpu.NewTexture(descriptor);
    }
    return surface;
}

// The forward frame's two sprites on the Metal device, their shader given
// Metal program text: nothing is rasterized, but the frame's stream holds
// what a GPU would run, on the kit's bytes.
TEST(SpriteFrame, MetalDeviceRunsTheFrameTheNullDeviceRecords)
{
    FrameNullDevice reference;
    reference.SetRecording(true);
    SetGfxDevice(&reference);
    {
        SpriteFrameScene scene;
        scene.AddSprite(Vector3f(1, 0, 0), true);
        scene.RenderFrame(reference);
    }
    SetGfxDevice(nullptr);
    const std::vector<FrameEvent> expected = RecordedEvents(reference);
    ASSERT_EQ(expected.size(), 4u) << "a target, its clear and two draws";

    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps saved = caps;
    FakeMetalHost host;
    {
        LogCapture quiet;
        FillCapsMetal(caps, *host.device, 1024);
    }
    RenderSurfaceMetal* displayColor = MakeMetalDisplaySurface(*host.device, true);
    RenderSurfaceMetal* displayDepth = MakeMetalDisplaySurface(*host.device, false);
    host.displayColor = displayColor;
    host.displayDepth = displayDepth;
    GpuKitRef<GpuKitCommandBuffer> frame;
    {
        GfxDeviceMetal device(*host.device);
        SetGfxDevice(&device);
        {
            LogCapture log;
            SpriteFrameScene scene;
            scene.AddSprite(Vector3f(1, 0, 0), true);
            StartFrameMetal(displayColor, displayDepth);
            const FrameDraws draws = scene.RenderFrame(device);
            EXPECT_EQ(draws.batches, 2);
            EXPECT_EQ(draws.vertices, 8);
            EndRenderPassMetal(device.GetState());
            frame = TakeFrameCommandBufferMetal();
            ASSERT_TRUE(frame);
            frame->Commit();
            EXPECT_EQ(log.Text(), "");
        }
        SetGfxDevice(nullptr);
    }
    caps = saved;

    EXPECT_EQ(StreamEvents(*frame), expected);
    std::vector<std::array<float, 4>> rects;
    for (const GpuKitCommand& command : frame->GetCommands())
    {
        if (const auto* draw = std::get_if<GpuKitDrawIndexedCommand>(&command))
        {
            ASSERT_TRUE(draw->state.pipeline) << "the sprite's pipeline";
            rects.push_back(ClipRect(*draw));
        }
    }
    // Orthographic size 1 on a square screen: clip space is the world.
    std::sort(rects.begin(), rects.end());
    const std::vector<std::array<float, 4>> sprites = {{-0.5f, -0.5f, 0.5f, 0.5f}, {0.5f, -0.5f, 1.5f, 0.5f}};
    ASSERT_EQ(rects.size(), sprites.size());
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(rects[i][c], sprites[i][c], 1e-5f) << "sprite " << i << ", bound " << c;

    // The clear reached the drawable's bytes: every pixel is the background.
    const GpuKitTexture& drawable = *displayColor->texture;
    std::vector<uint8_t> pixels(size_t(kScreen) * kScreen * 4);
    drawable.GetBytes(pixels.data(), size_t(kScreen) * 4, {{}, {kScreen, kScreen, 1}}, 0);
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        double value[4];
        DecodeGpuKitPixel(kGpuKitPixelBGRA8Unorm, &pixels[i], value);
        EXPECT_NEAR(value[0], kBackground.r, 0.003) << "pixel " << i / 4;
        EXPECT_NEAR(value[1], kBackground.g, 0.003) << "pixel " << i / 4;
        EXPECT_NEAR(value[2], kBackground.b, 0.003) << "pixel " << i / 4;
    }
    FreeRenderSurfaceMetal(displayColor);
    FreeRenderSurfaceMetal(displayDepth);
}
} // namespace
