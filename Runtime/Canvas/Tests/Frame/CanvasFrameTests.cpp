// Canvases drawn on the software rasterizer through the default UI shader:
// an overlay canvas after the cameras, and camera-space and world-space
// canvases handed to cameras; pixels are read back.
#include "Runtime/Camera/Renderer/RendererScene.h"
#include "Runtime/Canvas/Tests/CanvasTestSupport.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace
{
// With canvases of one unit per pixel and their origin in the middle, Rectf(-8, -8, 16, 16) covers
// this screen exactly.
constexpr int kScreen = 16;
const ColorRGBAf kBackground(0.0f, 0.0f, 1.0f, 1.0f);
constexpr const char* kNoContext = "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";

// A file that cannot be opened yields an empty string, not an error, so a wrong folder shows up
// only later, when the shader is used.
std::string ReadShaderText(const char* file)
{
    std::ifstream stream(std::string(ORVEX_BUILTIN_SHADER_FOLDER) + "/" + file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Rounds to the nearest byte for values from 0 to 1: 0.5 gives 127.5 + 0.5 = 128, and 0.25 gives
// 64.
int Byte(float value)
{
    return int(value * 255.0f + 0.5f);
}

// Canvases of a 16 x 16 screen drawn with "UI/Default" and a white texture.
class CanvasFrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Fetched before anything else is made. When there is no device the pointer stays null,
        // and both TearDown and the derived fixture take that as the sign that set-up did not
        // happen.
        m_Device = GLESTestDevice::Get(kScreen, kScreen);
        if (m_Device == nullptr)
            ORVEX_SKIP_WITHOUT_GLES() << kNoContext;
        SetGfxDevice(m_Device);
        GameObject::InitializeClass();
        BuildMessageRegistry();
        Camera::InitializeClass();
        RectTransform::InitializeClass();
        UI::Canvas::InitializeClass();
        UI::CanvasRenderer::InitializeClass();
        UI::CanvasGroup::InitializeClass();
        FinalizeMessageHandlers();
        CreateScreenManager(new FixedScreen(kScreen, kScreen));
        InitializeCameraRenderManager();
        InitializeCanvasManager();

        m_Shader = &MakeAsset<Shader>();
        m_Shader->Reset();
        m_Shader->SetScript(ReadShaderText("UI-Default.shader"));
        // A fatal failure here ends only this function; a derived SetUp has to ask HasFatalFailure
        // before it goes on.
        ASSERT_TRUE(m_Shader->IsSupported());
        m_Material = Material::CreateMaterial(*m_Shader, 0);
        // CreateMaterial does not go through MakeAsset, so the material is recorded by hand. It
        // follows the shader in the list, and the reverse walk in TearDown deletes it first.
        m_Assets.push_back(m_Material);
        m_Texture = &MakeAsset<Texture2D>();
        ASSERT_TRUE(m_Texture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, -1));
        // Plain white leaves the renderer's colour unchanged when the two are multiplied, so
        // expected pixels follow from colour and alpha alone.
        const ColorRGBA32 white[4] = {
            {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
        m_Texture->SetPixels32(0, white, 4);
        m_Texture->UpdateImageData();
    }

    void TearDown() override
    {
        // A skipped test has created no objects or managers, so there is nothing to undo.
        if (m_Device == nullptr)
            return;
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyGameObjectHierarchy(**it);
        for (auto it = m_Assets.rbegin(); it != m_Assets.rend(); ++it)
            DeleteObject(*it);
        // The overlay tests call PrepareCanvases but never RenderCameras, so whatever was
        // submitted to the scene is dropped here.
        GetRendererScene().ClearGlobalIntermediateRenderers();
        CleanupCanvasManager();
        CleanupCameraRenderManager();
        ReleaseScreenManager();
        CleanupMessageHandlerRegistry();
        // The device is detached last, after all objects and managers that may still use it. The
        // fixture does not delete it, having only borrowed it.
        SetGfxDevice(nullptr);
    }

    template<class T>
    T& MakeAsset()
    {
        T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.push_back(object);
        return *object;
    }

    // Object and component are created in one call, and the component is then looked up by its
    // class ID. The object is recorded as a root, so quads below it need no entry of their own.
    UI::Canvas& MakeCanvas(int mode)
    {
        GameObject* object = CreateGameObject("Canvas", "RectTransform", "Canvas", nullptr);
        m_Objects.push_back(object);
        auto& canvas = *static_cast<UI::Canvas*>(object->FindComponentByExactClassID(ClassID::Canvas));
        canvas.SetRenderMode(mode);
        return canvas;
    }

    // A quad of the colour in the canvas's space, below the given object.
    UI::CanvasRenderer& AddQuad(GameObject& parent, const Rectf& quad, const ColorRGBAf& color)
    {
        // Not added to m_Objects: the quad is destroyed with the root above it. Its mesh is an
        // asset and is deleted separately.
        GameObject* object = CreateGameObject("Quad", "RectTransform", "CanvasRenderer", nullptr);
        object->GetTransform()->SetParent(parent.GetTransform(), 0);
        auto& renderer =
            *static_cast<UI::CanvasRenderer*>(object->FindComponentByExactClassID(ClassID::CanvasRenderer));
        Mesh& mesh = MakeAsset<Mesh>();
        FillQuadMesh(mesh, {quad});
        renderer.SetMesh(&mesh);
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(m_Material, 0);
        renderer.SetTexture(m_Texture);
        renderer.SetColor(color);
        return renderer;
    }

    Camera& MakeCamera(const Rectf& viewport, float depth)
    {
        GameObject* object = CreateGameObject("Camera", "Transform", "Camera", nullptr);
        m_Objects.push_back(object);
        Camera& camera = *static_cast<Camera*>(object->FindComponentByExactClassID(ClassID::Camera));
        camera.SetOrthographic(true);
        // Half the height of the view, which thus spans y from -1 to 1. A viewport of 8 x 16
        // pixels sees half as much across, x from -0.5 to 0.5.
        camera.SetOrthographicSize(1.0f);
        camera.SetClearFlags(Camera::kClearSolidColor);
        camera.SetBackgroundColor(kBackground);
        camera.SetNormalizedViewportRect(viewport);
        camera.SetDepth(depth);
        camera.SetEnabled(false);
        camera.SetEnabled(true);
        // Ten units back along z, so that a world canvas at the origin lies in front of the
        // camera.
        object->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
        return camera;
    }

    // The frame's canvas steps up to the cameras.
    static void PrepareCanvases()
    {
        // The steps keep this order: rectangles are updated first, then the canvases bound to
        // cameras, then renderers get their last changes, and only then is anything submitted.
        // Drawing follows separately, through DrawOverlayCanvases or RenderCameras.
        CanvasManager& manager = *GetCanvasManagerPtr();
        manager.UpdateCanvasRects();
        manager.UpdateCameraCanvases();
        manager.WillRenderCanvases();
        manager.SubmitWorldCanvases();
        manager.SubmitCameraCanvases();
    }

    // The depth is the caller's choice: 1 stands for an empty far plane, 0 for a buffer already
    // filled at the near plane.
    void ClearScreen(float depth)
    {
        const float background[4] = {kBackground.r, kBackground.g, kBackground.b, kBackground.a};
        m_Device->SetViewport(RectInt{0, 0, kScreen, kScreen});
        m_Device->Clear(kGfxClearAll, background, depth, 0);
    }

    // Coordinates count from the lower left corner, and alpha is dropped. The buffer starts at
    // zero, so a failed capture reports its own failure and returns black, not stray memory.
    std::array<int, 3> PixelAt(int x, int y)
    {
        std::array<uint8_t, 4> p{};
        EXPECT_TRUE(m_Device->CaptureScreenshot(x, y, 1, 1, p.data()));
        return {p[0], p[1], p[2]};
    }

    // A difference of 2 out of 255 is allowed per channel, as blending and conversion to bytes may
    // round differently from Byte.
    static void ExpectPixelNear(const std::array<int, 3>& pixel, const std::array<int, 3>& expected, const char* what)
    {
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(pixel[c], expected[c], 2) << what << ", channel " << c;
    }

    // Null for as long as no OpenGL ES context was obtained.
    GfxDevice* m_Device = nullptr;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    Texture2D* m_Texture = nullptr;
    std::vector<GameObject*> m_Objects;
    std::vector<Object*> m_Assets;
};

// Must stay below kBackground: dynamic initialization within one source file runs in order of
// definition. The result is 0, 0, 255.
const std::array<int, 3> kBackgroundPixel = {Byte(kBackground.r), Byte(kBackground.g), Byte(kBackground.b)};
const std::array<int, 3> kRed = {255, 0, 0};
const std::array<int, 3> kGreen = {0, 255, 0};

TEST_F(CanvasFrameTest, OverlayQuadUnderAHalfGroupBlendsOverWhateverDepthTheCamerasLeft)
{
    UI::Canvas& canvas = MakeCanvas(UI::Canvas::kScreenSpaceOverlay);
    // The group sits between canvas and quad, so its alpha reaches the quad by inheritance. It is
    // a child of the canvas and dies with it.
    GameObject& group = *CreateGameObject("Group", "RectTransform", "CanvasGroup", nullptr);
    group.GetTransform()->SetParent(canvas.GetGameObjectPtr()->GetTransform(), 0);
    static_cast<UI::CanvasGroup*>(group.FindComponentByExactClassID(ClassID::CanvasGroup))->SetAlpha(0.5f);
    const ColorRGBAf color(1.0f, 0.5f, 0.0f, 1.0f);
    AddQuad(group, Rectf(-8, -8, 16, 16), color);
    // Group alpha 0.5 mixes 1, 0.5, 0 evenly with the blue 0, 0, 1, giving 0.5, 0.25, 0.5 or the
    // bytes 128, 64, 128.
    const std::array<int, 3> blended = {Byte(0.5f * color.r + 0.5f * kBackground.r),
                                        Byte(0.5f * color.g + 0.5f * kBackground.g),
                                        Byte(0.5f * color.b + 0.5f * kBackground.b)};

    // Cleared to the far plane, then to the near plane as a camera would leave it.
    for (float depth : {1.0f, 0.0f})
    {
        SCOPED_TRACE(depth);
        m_Device->BeginFrame();
        ClearScreen(depth);
        PrepareCanvases();
        // With the depth buffer at 0 an ordinary depth test would reject the quad and leave plain
        // blue, so the second pass proves that overlay drawing disregards depth.
        GetCanvasManagerPtr()->DrawOverlayCanvases();
        ExpectPixelNear(PixelAt(3, 3), blended, "lower left");
        ExpectPixelNear(PixelAt(12, 14), blended, "upper right");
        m_Device->EndFrame();
    }
}

// The default UI shader leaves out its clip rectangle for sub-batches that
// are not clipped and its alpha clip for materials that do not clip, with
// programs of their own: a quad of varied colours and alphas over the
// background reads back the same bytes in all four combinations (a clip
// rectangle beyond the screen, and alpha clipping, change no pixel), while a
// clip rectangle over the left half still leaves the right half untouched.
TEST_F(CanvasFrameTest, ClipAndAlphaClipVariantsDrawWhatTheFullProgramDraws)
{
    Texture2D& texture = MakeAsset<Texture2D>();
    ASSERT_TRUE(texture.InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
    // Colours differ from texel to texel, and alpha steps through 0, 85, 170 and 255 along each
    // row. Texel 9, for example, is 153, 138, 5 with alpha 85, its blue being 261 wrapped at 256.
    ColorRGBA32 texels[16];
    for (int i = 0; i < 16; ++i)
        texels[i] = ColorRGBA32(uint8_t(i * 17), uint8_t(255 - i * 13), uint8_t(i * 29 % 256), uint8_t(i % 4 * 85));
    texture.SetPixels32(0, texels, 16);
    texture.UpdateImageData();
    // A second material of the same shader, so that the cases differ in the alpha clip setting and
    // not in the shader.
    Material* clipping = Material::CreateMaterial(*m_Shader, 0);
    m_Assets.push_back(clipping);
    FastPropertyName useAlphaClip;
    useAlphaClip.Init("_UseAlphaClip");
    clipping->SetFloat(useAlphaClip, 1.0f);

    UI::Canvas& canvas = MakeCanvas(UI::Canvas::kScreenSpaceOverlay);
    UI::CanvasRenderer& quad =
        AddQuad(*canvas.GetGameObjectPtr(), Rectf(-8, -8, 16, 16), ColorRGBAf(1, 0.75f, 0.5f, 0.8f));
    quad.SetTexture(&texture);
    // The texture across the quad, sampled between its texels.
    Mesh& mesh = MakeAsset<Mesh>();
    FillQuadMesh(mesh, {Rectf(-8, -8, 16, 16)});
    // Two coordinates per vertex in FillQuadMesh's order: lower left 0, 0, upper left 0, 1, upper
    // right 1, 1, lower right 1, 0. Another order would turn or mirror the texture.
    const float uv[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    mesh.SetUV(0, uv, 2, 4);
    // Replaces the mesh given by AddQuad, which had no texture coordinates; the old one stays in
    // m_Assets until teardown.
    quad.SetMesh(&mesh);
    struct Case
    {
        const char* what;
        bool clipped;
        Rectf clip;
        Material* material;
    };
    const Rectf beyond(-100, -100, 200, 200);
    // The first case must remain the one without any clipping, as its pixels and program are the
    // reference for the rest. Clip rectangles are in canvas units, one per pixel, with 0, 0 at the
    // screen's centre.
    const Case cases[] = {
        {"neither", false, beyond, m_Material},
        {"clip rectangle beyond the screen", true, beyond, m_Material},
        {"alpha clip", false, beyond, clipping},
        {"both", true, beyond, clipping},
        {"clip rectangle over the left half", true, Rectf(-8, -8, 8, 16), m_Material},
    };
    // Being empty marks the reference pass; after it the vector holds 16 * 16 * 4 = 1024 bytes.
    std::vector<uint8_t> first;
    GLint firstProgram = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        quad.SetMaterial(c.material, 0);
        if (c.clipped)
            quad.EnableRectClipping(c.clip);
        else
            quad.DisableRectClipping();
        m_Device->BeginFrame();
        ClearScreen(1.0f);
        PrepareCanvases();
        GetCanvasManagerPtr()->DrawOverlayCanvases();
        GLint program = 0;
        // Read straight after the draw, before the screenshot or the end of the frame could bind
        // another program.
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        std::vector<uint8_t> pixels(kScreen * kScreen * 4);
        ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kScreen, kScreen, pixels.data()));
        m_Device->EndFrame();
        if (first.empty())
        {
            first = pixels;
            firstProgram = program;
            // The quad shows, in more than one colour.
            EXPECT_NE(PixelAt(4, 4), kBackgroundPixel);
            EXPECT_NE(PixelAt(4, 4), PixelAt(12, 12));
            continue;
        }
        // Each later case is compared with the unclipped program only, not with the other
        // variants. In the last case the material is the same as in the first, so the clip
        // rectangle alone must bring the change.
        EXPECT_NE(program, firstProgram) << "drawn with another variant";
        for (int y = 0; y < kScreen; ++y)
            for (int x = 0; x < kScreen; ++x)
            {
                // Rows follow one another from the bottom with four bytes per pixel: pixel 12, 3
                // starts at (3 * 16 + 12) * 4 = 240.
                const size_t at = (size_t(y) * kScreen + size_t(x)) * 4;
                // The pixel's centre in canvas units. For the left-half clip, which ends at x = 0,
                // column 7 lies at -0.5 and is inside, while column 8 lies at 0.5 and is outside.
                // Centres never fall on that edge, so no pixel is in doubt.
                const float cx = float(x - kScreen / 2) + 0.5f;
                const float cy = float(y - kScreen / 2) + 0.5f;
                const bool inside = !c.clipped || (cx >= c.clip.x && cx <= c.clip.x + c.clip.width && cy >= c.clip.y &&
                                                   cy <= c.clip.y + c.clip.height);
                for (size_t k = 0; k < 3; ++k)
                {
                    // Inside the clip the reference bytes must return exactly, without the
                    // tolerance used elsewhere; outside it the cleared background must show.
                    const int expected = inside ? first[at + k] : kBackgroundPixel[k];
                    // A fatal check, so a wrong variant stops at its first bad channel and does
                    // not report up to 768 of them.
                    ASSERT_EQ(pixels[at + k], expected) << "pixel " << x << ", " << y << ", channel " << k;
                }
            }
    }
}

class CanvasCameraFrameTest : public CanvasFrameTest
{
protected:
    void SetUp() override
    {
        // A skip or fatal failure in the base returns only from the base function. Without the
        // test below, cameras would be made on a fixture that is not set up.
        CanvasFrameTest::SetUp();
        if (m_Device == nullptr || HasFatalFailure())
            return;
        // The views split the screen into columns 0 to 7 and 8 to 15, and the left one has the
        // lower depth.
        m_Left = &MakeCamera(Rectf(0.0f, 0.0f, 0.5f, 1.0f), 0.0f);
        m_Right = &MakeCamera(Rectf(0.5f, 0.0f, 0.5f, 1.0f), 1.0f);
        // The world canvas fills the lower half of both views.
        UI::Canvas& world = MakeCanvas(UI::Canvas::kWorldSpace);
        // Spans x from -1 to 1 and y from -1 to 0. Each camera sees only x from -0.5 to 0.5, so
        // the quad fills the width of either view.
        AddQuad(*world.GetGameObjectPtr(), Rectf(-1, -1, 2, 1), ColorRGBAf(1, 0, 0, 1));
        // The left camera's canvas: 16 x 16 units of 1 / 8 of the view's height; its upper half.
        UI::Canvas& own = MakeCanvas(UI::Canvas::kScreenSpaceCamera);
        own.SetCamera(m_Left);
        // The camera stands at z = -10, which puts this canvas at z = -5, nearer than the world
        // canvas at 0.
        own.SetPlaneDistance(5.0f);
        AddQuad(*own.GetGameObjectPtr(), Rectf(-8, 0, 16, 8), ColorRGBAf(0, 1, 0, 1));
    }

    void RenderCameras()
    {
        GetCameraRenderManager()->RenderOnscreenList();
        // Submitted renderers serve a single pass. Left in the scene, they would be drawn again by
        // a later render and hide whether that one had brought its own.
        GetRendererScene().ClearGlobalIntermediateRenderers();
    }

    // Both cameras belong to objects in m_Objects; these pointers only refer to them.
    Camera* m_Left = nullptr;
    Camera* m_Right = nullptr;
};

TEST_F(CanvasCameraFrameTest, CameraCanvasIsDrawnByItsCameraAndWorldCanvasByEvery)
{
    m_Device->BeginFrame();
    ClearScreen(1.0f);
    PrepareCanvases();
    RenderCameras();
    // One sample for each quarter of the screen: x = 3 or 12 picks the view, y = 3 or 12 its lower
    // or upper half. The upper right one must stay blue, which shows that the left camera's canvas
    // does not reach the other view.
    ExpectPixelNear(PixelAt(3, 12), kGreen, "left view, upper half");
    ExpectPixelNear(PixelAt(3, 3), kRed, "left view, lower half");
    ExpectPixelNear(PixelAt(12, 12), kBackgroundPixel, "right view, upper half");
    ExpectPixelNear(PixelAt(12, 3), kRed, "right view, lower half");
    m_Device->EndFrame();
}

TEST_F(CanvasCameraFrameTest, DisabledCameraGetsItsCanvasOnlyWhenItRendersOnRequest)
{
    // Switched off before PrepareCanvases, so that the submission already finds the camera
    // disabled.
    m_Left->SetEnabled(false);
    m_Device->BeginFrame();
    // Black, not the cameras' blue, tells a view that was never drawn from one that was merely
    // cleared by its camera.
    const float black[4] = {0, 0, 0, 1};
    m_Device->Clear(kGfxClearAll, black, 1.0f, 0);
    PrepareCanvases();
    // A camera's own canvas goes into that camera's list, apart from the scene-wide list that
    // RenderCameras clears.
    EXPECT_EQ(m_Left->GetIntermediateRenderers().GetCount(), 0u) << "not submitted in the frame's pass";
    RenderCameras();
    ExpectPixelNear(PixelAt(3, 12), {0, 0, 0}, "left view is not drawn");

    // RenderCameras has already emptied the scene's list, so both quads can appear here only if
    // rendering on request submits the canvases itself: its own one in green and the world canvas
    // in red.
    m_Left->RenderOnRequest(kRenderSetViewport, nullptr, 0);
    ExpectPixelNear(PixelAt(3, 12), kGreen, "left view, upper half");
    ExpectPixelNear(PixelAt(3, 3), kRed, "left view, lower half");
    m_Device->EndFrame();
}
} // namespace
