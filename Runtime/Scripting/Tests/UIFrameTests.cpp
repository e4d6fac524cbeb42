// Text laid out by the text generator's natives and drawn through a canvas
// renderer's natives on the software rasterizer, as the UI library's text
// graphic does it; pixels are read back.
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/Mesh.h"
#include "Managed/OrvexEngine/TextGenerator.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scripting/Tests/GLESTestDevice.h"
#include "Runtime/Scripting/Tests/UIApiTestSupport.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Text/Font.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace ScriptingTests
{
namespace
{
using OrvexEngine::Color32;
using OrvexEngine::Vector2;
using OrvexEngine::Vector3;
using OrvexEngine::Vector4;

constexpr int kScreen = kGLESTestScreen;

// Binary mode keeps the font's bytes unaltered. A file that cannot be opened gives an empty string
// and no error here.
std::string ReadFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Runs the UI fixture with a real graphics device and a square screen, so that tests can read back
// what was drawn.
class UIFrame : public UIApiTest
{
protected:
    void SetUp() override
    {
        m_Device = GetGLESTestDevice();
        if (m_Device == nullptr)
            ORVEX_SKIP_WITHOUT_GLES()
                << "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";
        UIApiTest::SetUp();
        m_Console.Clear(); // the device's creation report
        SetGfxDevice(m_Device);
        // Replaces the 640 by 1136 screen that the base SetUp has just created, so it has to come
        // after that call. The overlay canvas then has the same size as the square of pixels that
        // is read back.
        CreateScreenManager(new FixedScreen(kScreen, kScreen));
    }

    void TearDown() override
    {
        // The framework calls TearDown for skipped tests as well. A null device means the base
        // SetUp never ran, so there is nothing to take down.
        if (m_Device == nullptr)
            return;
        // The device stays set while the base destroys the objects and assets that were drawn with
        // it, and is unset afterwards.
        UIApiTest::TearDown();
        SetGfxDevice(nullptr);
    }

    // DejaVu Sans at 12 pixels with its texture and a material of "Font".
    Font& MakeFont()
    {
        Shader& shader = MakeAsset<Shader>();
        shader.SetScript(ReadFile(std::string(ORVEX_BUILTIN_SHADER_FOLDER) + "/Font.shader"));
        EXPECT_TRUE(shader.IsSupported());
        Material* material = Material::CreateMaterial(shader, 0);
        // CreateMaterial does not go through MakeAsset, so the material is added by hand to be
        // destroyed with the other assets.
        m_Assets.push_back(material);
        Texture2D& texture = MakeAsset<Texture2D>();
        Font& font = MakeAsset<Font>();
        font.SetConvertCase(Font::kDynamicFont);
        font.SetFontNames({"Test"});
        font.SetFontSize(12);
        const std::string data = ReadFile(std::string(ORVEX_TEST_FONT_FOLDER) + "/DejaVuSans.ttf");
        font.SetFontData(data.data(), data.size());
        font.SetTexture(PPtr<Texture>(&texture));
        font.SetMaterial(PPtr<Material>(material));
        // Comes after the names, size, data, texture and material are set, so that the font wakes
        // with all of them in place.
        font.AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        FastPropertyName mainTexture;
        mainTexture.Init("_MainTex");
        // The font's link to its texture does not bind it to the shader; the material needs it
        // under the shader's property name as well.
        material->SetTexture(mainTexture, &texture);
        return font;
    }

    // Draws one frame by driving the canvas manager directly, without the player loop. The black
    // background matters to the tests, which take bright pixels for text.
    void DrawFrame()
    {
        m_Device->BeginFrame();
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        m_Device->SetViewport(RectInt{0, 0, kScreen, kScreen});
        m_Device->Clear(kGfxClearAll, black, 1.0f, 0);
        CanvasManager& manager = *GetCanvasManagerPtr();
        // Rects are brought up to date first, then the will-render step gives handlers their
        // chance to supply geometry, and drawing comes last.
        manager.UpdateCanvasRects();
        manager.WillRenderCanvases();
        manager.DrawOverlayCanvases();
        m_Device->EndFrame();
    }

    GfxDevice* m_Device = nullptr;
};

// NativeCall casts the registered address to this type unchecked, so the parameters must match the
// native's in number, order and type; the compiler cannot notice a difference.
typedef bool PopulateCall(ScriptObject*, ScriptString*, ScriptObject*, const ColorRGBAf*, int32_t, float, float,
                          int32_t, bool, bool, int32_t, int32_t, int32_t, int32_t, bool, int32_t, float, float, float,
                          float, bool);
// The source vertices come first, followed by the six streams in the order positions, colours, two
// sets of texture coordinates, normals and tangents.
typedef void SplitCall(ScriptObject*, ScriptObject*, ScriptObject*, ScriptObject*, ScriptObject*, ScriptObject*,
                       ScriptObject*);

TEST_F(UIFrame, GeneratedTextLightsPixelsOnlyInsideTheGeneratorsExtents)
{
    Font& font = MakeFont();
    UI::Canvas& canvas = MakeCanvas(UI::Canvas::kScreenSpaceOverlay);
    auto& renderer =
        AddComponent<UI::CanvasRenderer>(MakeUIObject("Text", canvas.GetGameObjectPtr()), "CanvasRenderer");
    // Declared outside the lambda because the pixel check needs it after the script objects made
    // inside are out of scope.
    Rectf extents;
    RunThenClearStack([&] {
        // Middle-centre in a 44 x 18 rectangle around the element's origin,
        // which the text nearly fills.
        TextGeneratorHolder* generator = NewTextGenerator();
        const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
        // The pivot of 0.5, 0.5 centres the 44 by 18 rectangle on the origin, so it runs from -22
        // to 22 across and from -9 to 9 up.
        ASSERT_TRUE(NativeCall<PopulateCall>("OrvexEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp")(
            generator, Moxtar::NewString(u"Orvex"), ScriptOf(&font), &white, 12, 1.0f, 1.0f, 0, false, false, 0, 0, 0,
            0, false, 4, 44.0f, 18.0f, 0.5f, 0.5f, false));
        NativeCall<void(ScriptObject*, Rectf*)>("OrvexEngine.TextGenerator::INTERNAL_get_rectExtents")(generator,
                                                                                                       &extents);
        ScriptList<UIVertex>* vertices = NewList<UIVertex>(0, 0);
        NativeCall<void(ScriptObject*, ScriptObject*)>("OrvexEngine.TextGenerator::GetVerticesInternal")(generator,
                                                                                                         vertices);
        // Four vertices per quad make 6 quads, one more than the five letters of the text.
        ASSERT_EQ(vertices->get_Count(), 24);

        // The vertex streams into a mesh, two triangles per quad.
        auto* positions = NewList<Vector3>(0, 0);
        auto* colors = NewList<Color32>(0, 0);
        auto* uv0s = NewList<Vector2>(0, 0);
        auto* uv1s = NewList<Vector2>(0, 0);
        auto* normals = NewList<Vector3>(0, 0);
        auto* tangents = NewList<Vector4>(0, 0);
        // The native fills all six lists, though the mesh below takes just the positions, the
        // colours and the first texture coordinates.
        NativeCall<SplitCall>("OrvexEngine.CanvasRenderer::SplitUIVertexStreamsInternal")(
            vertices, positions, colors, uv0s, uv1s, normals, tangents);
        auto* triangles = NewList<int32_t>(0, 0);
        for (int32_t quad = 0; quad < vertices->get_Count() / 4; ++quad)
        {
            // Both triangles share the diagonal between corners 0 and 2. Quad 1, for example,
            // gives the indices 4, 5, 6 and 6, 7, 4.
            for (int32_t corner : {0, 1, 2, 2, 3, 0})
                triangles->Add(4 * quad + corner);
        }
        OrvexEngine::Mesh* mesh = Track(Moxtar::New<OrvexEngine::Mesh>());
        // The vertices go in before the triangles, whose indices refer to them.
        mesh->SetVertices(positions);
        mesh->SetColors(colors);
        mesh->SetUVs(0, uv0s);
        mesh->SetTriangles(triangles, 0);

        ScriptObject* self = ScriptOf(&renderer);
        NativeCall<void(ScriptObject*, ScriptObject*)>("OrvexEngine.CanvasRenderer::SetMesh")(self, mesh);
        // Makes room for one material before slot 0 is filled.
        NativeCall<void(ScriptObject*, int32_t)>("OrvexEngine.CanvasRenderer::set_materialCount")(self, 1);
        NativeCall<void(ScriptObject*, ScriptObject*, int32_t)>("OrvexEngine.CanvasRenderer::SetMaterial")(
            self, ScriptOf(font.GetMaterial()), 0);
        NativeCall<void(ScriptObject*, ScriptObject*)>("OrvexEngine.CanvasRenderer::SetTexture")(
            self, ScriptOf(font.GetTexture()));
        NativeCall<void(ScriptObject*, const ColorRGBAf*)>("OrvexEngine.CanvasRenderer::INTERNAL_CALL_SetColor")(
            self, &white);
    });
    DrawFrame();
    // Any warning or error logged while the text was laid out and drawn would show up here.
    EXPECT_EQ(m_Console.Text(), "");

    // The overlay canvas's origin is the screen's centre; the rectangle
    // spans the extents around it, y up as the framebuffer's rows.
    const float left = kScreen / 2.0f - extents.width / 2.0f;
    const float bottom = kScreen / 2.0f - extents.height / 2.0f;
    std::vector<uint8_t> pixels(size_t(kScreen) * kScreen * 4);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kScreen, kScreen, pixels.data()));
    // Counted because an entirely black frame would pass the position check without a single lit
    // pixel.
    int lit = 0;
    for (int y = 0; y < kScreen; ++y)
    {
        for (int x = 0; x < kScreen; ++x)
        {
            const uint8_t* p = &pixels[(size_t(y) * kScreen + size_t(x)) * 4];
            // Skips the background and the faint edges of smoothed glyphs; a pixel counts as lit
            // once a colour channel reaches 64 of 255. Alpha is ignored, as the clear sets it to
            // full.
            if (std::max({p[0], p[1], p[2]}) < 64)
                continue;
            ++lit;
            // One pixel of slack on each side allows for extents that do not fall on whole pixels.
            EXPECT_TRUE(x >= left - 1 && x <= left + extents.width + 1 && y >= bottom - 1 &&
                        y <= bottom + extents.height + 1)
                << "lit pixel at " << x << ", " << y;
        }
    }
    // Five glyphs of a 12-pixel font cover a good part of their box.
    EXPECT_GT(lit, 40);
}
// What the will-render handler of the next test draws with; set by the test
// and cleared after it (static data is scanned by the collector).
struct FrameText
{
    OrvexEngine::TextGenerator* generator;
    OrvexEngine::Font* font;
    OrvexEngine::Texture* texture;
    OrvexEngine::CanvasRenderer* renderer;
    OrvexEngine::Mesh* mesh;
};
// The handler takes no arguments, so this is how the test passes it the objects to work with.
FrameText gFrameText;

// As the UI library's text graphic does it: lay the text out, split the
// vertices into streams, make two triangles per quad and hand the mesh over.
void PopulateFrameText()
{
    // The braces zero the whole structure, so settings not named below are off, zero or null.
    OrvexEngine::TextGenerationSettings settings{};
    settings.font = gFrameText.font;
    settings.color = OrvexEngine::Color::get_white();
    settings.fontSize = 12;
    settings.scaleFactor = 1.0f;
    settings.lineSpacing = 1.0f;
    settings.textAnchor = OrvexEngine::TextAnchor::MiddleCenter;
    settings.generationExtents = {44, 18};
    settings.pivot = {0.5f, 0.5f};
    // Lays the text out; get_verts and get_rectExtents then report on this result, so it has to
    // run first.
    gFrameText.generator->Populate(Moxtar::NewString(u"Orvex"), settings);
    auto* positions = ScriptList<Vector3>::New();
    auto* colors = ScriptList<Color32>::New();
    auto* uv0s = ScriptList<Vector2>::New();
    auto* uv1s = ScriptList<Vector2>::New();
    auto* normals = ScriptList<Vector3>::New();
    auto* tangents = ScriptList<Vector4>::New();
    auto* indices = ScriptList<int32_t>::New();
    OrvexEngine::CanvasRenderer::SplitUIVertexStreams(gFrameText.generator->get_verts(), positions, colors, uv0s, uv1s,
                                                      normals, tangents, indices);
    auto* triangles = ScriptList<int32_t>::New();
    // The triangles are built from the position count, four to a quad, and not from the indices
    // the split returned.
    for (int32_t quad = 0; quad < positions->get_Count() / 4; ++quad)
    {
        for (int32_t corner : {0, 1, 2, 2, 3, 0})
            triangles->Add(4 * quad + corner);
    }
    OrvexEngine::Mesh* mesh = gFrameText.mesh;
    mesh->SetVertices(positions);
    mesh->SetColors(colors);
    mesh->SetUVs(0, uv0s);
    mesh->SetTriangles(triangles, 0);
    gFrameText.renderer->SetMesh(mesh);
    // This overload takes the texture together with the material, and the handler sets no material
    // count of its own.
    gFrameText.renderer->SetMaterial(gFrameText.font->get_material(), gFrameText.texture);
    gFrameText.renderer->SetColor(OrvexEngine::Color::get_white());
}

TEST_F(UIFrame, AWillRenderHandlerOfScriptsDrawsTextInAPlayerLoopFrame)
{
    Font& font = MakeFont();
    UI::Canvas& canvas = MakeCanvas(UI::Canvas::kScreenSpaceOverlay);
    auto& renderer =
        AddComponent<UI::CanvasRenderer>(MakeUIObject("Text", canvas.GetGameObjectPtr()), "CanvasRenderer");
    using Handler = OrvexEngine::Canvas::WillRenderCanvasesHandler;
    RunThenClearStack([&] {
        gFrameText.generator = Moxtar::New<OrvexEngine::TextGenerator>();
        gFrameText.font = Moxtar::As<OrvexEngine::Font>(reinterpret_cast<System::Object*>(ScriptOf(&font)));
        gFrameText.texture =
            Moxtar::As<OrvexEngine::Texture>(reinterpret_cast<System::Object*>(ScriptOf(font.GetTexture())));
        gFrameText.renderer =
            Moxtar::As<OrvexEngine::CanvasRenderer>(reinterpret_cast<System::Object*>(ScriptOf(&renderer)));
        gFrameText.mesh = Track(Moxtar::New<OrvexEngine::Mesh>());
        // Just registers the handler; the text is populated later, when the player loop renders
        // the canvases.
        OrvexEngine::Canvas::AddWillRenderCanvasesHandler(Handler::Create<&PopulateFrameText>());
    });
    // Clears the target in a frame of its own, because PlayerLoop does the drawing itself and
    // gives the test no place to clear in between.
    m_Device->BeginFrame();
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    m_Device->SetViewport(RectInt{0, 0, kScreen, kScreen});
    m_Device->Clear(kGfxClearAll, black, 1.0f, 0);
    m_Device->EndFrame();
    PlayerLoop();
    // Unhooks the handler before gFrameText is emptied, since a later frame would otherwise call
    // it with null pointers.
    OrvexEngine::Canvas::willRenderCanvases = nullptr;
    // The extents belong to the generator, so they are read before it is disposed of.
    const OrvexEngine::Rect extents = gFrameText.generator->get_rectExtents();
    // This generator was made directly and not by NewTextGenerator, so TearDown does not know of
    // it and the test disposes of it.
    gFrameText.generator->Dispose();
    gFrameText = FrameText{};
    EXPECT_EQ(m_Console.Text(), "");
    // One material must be in place although the handler never asked for a count, which shows that
    // SetMaterial with a texture provides the slot.
    EXPECT_EQ(renderer.GetMaterialCount(), 1);

    // The expected box comes from the generator's own extents, centred on the screen: a width of
    // 44 would start 22 pixels left of the middle.
    const float left = kScreen / 2.0f - extents.width / 2.0f;
    const float bottom = kScreen / 2.0f - extents.height / 2.0f;
    std::vector<uint8_t> pixels(size_t(kScreen) * kScreen * 4);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kScreen, kScreen, pixels.data()));
    int lit = 0;
    for (int y = 0; y < kScreen; ++y)
    {
        for (int x = 0; x < kScreen; ++x)
        {
            const uint8_t* p = &pixels[(size_t(y) * kScreen + size_t(x)) * 4];
            if (std::max({p[0], p[1], p[2]}) < 64)
                continue;
            ++lit;
            EXPECT_TRUE(x >= left - 1 && x <= left + extents.width + 1 && y >= bottom - 1 &&
                        y <= bottom + extents.height + 1)
                << "lit pixel at " << x << ", " << y;
        }
    }
    // Proves that the handler ran within the player loop and that its mesh reached the screen;
    // without it nothing would be lit.
    EXPECT_GT(lit, 40);
}
} // namespace
} // namespace ScriptingTests
