// A behaviour's OnGUI draws buttons and labels through the GUI frame on the
// software rasterizer with the clip shaders of the built-in data; pixels are
// read back.
#include "Managed/OrvexEngine/GUI.h"
#include "Managed/OrvexEngine/GUISkin.h"
#include "Managed/OrvexEngine/GUIStyle.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureCreation.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Tests/IMGUITestFixture.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Player/Input/GUIEventManager.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

namespace IMGUITests
{
namespace
{
// The rectangles and pixel positions in the tests below are chosen for this small screen; a mouse
// at (100, 100) is outside it and so over no control.
constexpr int kScreenWidth = 48;
constexpr int kScreenHeight = 32;
constexpr const char* kNoContext = "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";

// Alpha is left out, since the tests compare the colour on the screen only.
struct Pixel
{
    int r, g, b;
};

// Renders whole GUI frames and keeps the screen's bytes for the tests to look up. The shaders,
// textures and fonts made here are kept in m_Assets so that TearDown can delete them.
class GUIFrameDrawingTest : public IMGUITest
{
protected:
    GUIFrameDrawingTest()
    {
        // Set in the constructor so that the size is already in place when the base SetUp runs.
        m_ScreenWidth = kScreenWidth;
        m_ScreenHeight = kScreenHeight;
    }

    void SetUp() override
    {
        IMGUITest::SetUp();
        m_Device = GLESTestDevice::Get(kScreenWidth, kScreenHeight);
        // The skip returns from SetUp at once, leaving m_Device null, which TearDown uses to tell
        // that no device was set.
        if (m_Device == nullptr)
            ORVEX_SKIP_WITHOUT_GLES() << kNoContext;
        SetGfxDevice(m_Device);
        for (const char* name : {"Internal-GUITextureClip.shader", "Internal-GUITextureClipText.shader"})
            Builtins()[name] = &MakeShader(name);
    }

    void TearDown() override
    {
        IMGUITest::TearDown();
        // The module's materials and mask go before the objects they use.
        for (auto it = m_Assets.rbegin(); it != m_Assets.rend(); ++it)
            DeleteObject(*it);
        if (m_Device != nullptr)
            SetGfxDevice(nullptr);
    }

    // Builds a shader from a source file of the built-in data and leaves its deletion to TearDown.
    Shader& MakeShader(const char* file)
    {
        std::ifstream stream(std::string(ORVEX_BUILTIN_SHADER_FOLDER) + "/" + file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        auto* shader =
            static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        shader->Reset();
        shader->SetScript(text);
        // A non-fatal check, as the fatal kind cannot be used in a function that returns a value.
        // The file name in the message tells which shader failed.
        EXPECT_TRUE(shader->IsSupported()) << file;
        m_Assets.push_back(shader);
        return *shader;
    }

    // A 4 x 4 texture of one colour.
    PPtr<Texture2D> MakeTexture(uint8_t r, uint8_t g, uint8_t b)
    {
        auto* texture = NewTextureFromCode<Texture2D>(4, kMemBaseObject);
        texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0);
        // The texture has 4 x 4 = 16 texels of four bytes, so texel i starts at byte 4 * i.
        uint8_t* texels = texture->GetTextureData()->GetData();
        for (int i = 0; i < 16; ++i)
        {
            const uint8_t texel[4] = {r, g, b, 255};
            std::memcpy(texels + i * 4, texel, 4);
        }
        // The bytes were written straight into the texture's memory; this call passes them on, and
        // without it the texture would not show them.
        texture->UpdateImageDataDontTouchMipmap();
        m_Assets.push_back(texture);
        return PPtr<Texture2D>(texture);
    }

    // Clears to opaque black, dispatches the queued input and then the repaint, and reads the
    // screen back. The black is what the tests expect wherever the GUI drew nothing.
    void RenderFrame()
    {
        m_Device->BeginFrame();
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        m_Device->SetViewport(RectInt{0, 0, kScreenWidth, kScreenHeight});
        m_Device->Clear(kGfxClearAll, black, 1.0f, 0);
        GetGUIDispatcher().ProcessQueuedEvents();
        GetGUIDispatcher().Repaint();
        m_Device->EndFrame();
        m_Pixels.assign(size_t(kScreenWidth) * kScreenHeight * 4, 0);
        // A failure here returns from RenderFrame only; the calling test goes on with the zeroed
        // pixels.
        ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kScreenWidth, kScreenHeight, m_Pixels.data()));
    }

    // The pixel at column x, row y from the top.
    Pixel At(int x, int y) const
    {
        // The captured rows run from the bottom up, so y is flipped. For x = 2, y = 0 the row is
        // 31 and the byte offset (31 * 48 + 2) * 4 = 5960.
        const uint8_t* p = &m_Pixels[(size_t(kScreenHeight - 1 - y) * kScreenWidth + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }

    // Allows a difference of 3 in each channel, which covers rounding in tinting and blending.
    static bool Near(Pixel a, Pixel b)
    {
        return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
    }

    GfxDevice* m_Device = nullptr;
    // In order of creation. TearDown walks it backwards, so an object must be added after those it
    // uses.
    std::vector<Object*> m_Assets;
    std::vector<uint8_t> m_Pixels;
};

TEST_F(GUIFrameDrawingTest, AButtonDrawsItsNormalBackgroundTintedInItsSnappedRectangleAndItsHoverOneUnderTheMouse)
{
    GUIStyle style;
    style.m_States[GUIStyle::kNormal].background = MakeTexture(200, 80, 40);
    style.m_States[GUIStyle::kHover].background = MakeTexture(40, 160, 240);
    const Rectf rect(10.4f, 6.4f, 20.2f, 12.3f);
    // The panel captures this by reference, so changing it between frames changes how the same
    // button is drawn.
    bool enabled = true;
    AddPanel([&] {
        State().m_Tint = ColorRGBAf(1.0f, 0.5f, 1.0f, 1.0f);
        State().m_Enabled = enabled ? 1 : 0;
        DoButtonControl(rect, GUIContent(), style);
    });

    // The mouse starts far away, outside the button.
    InputEvent away = MakeEvent(kEventMouseMove, 100.0f, 100.0f);
    GetGUIEventManager().QueueEvent(away);
    RenderFrame();
    // Snapped to (10, 6) .. (31, 19).
    const Pixel normal{200, 40, 40};
    const Pixel black{0, 0, 0};
    // The right edge 10.4 + 20.2 = 30.6 snaps to 31 and the bottom 6.4 + 12.3 = 18.7 to 19, both
    // exclusive, so (10, 6) and (30, 18) are the first and last pixels covered. The tint halves
    // green from 80 to 40.
    for (auto [x, y] : {std::pair{10, 6}, {30, 18}, {20, 12}})
        EXPECT_TRUE(Near(At(x, y), normal))
            << x << ", " << y << ": " << At(x, y).r << " " << At(x, y).g << " " << At(x, y).b;
    // One pixel beyond the left, right, top and bottom edge in turn.
    for (auto [x, y] : {std::pair{9, 12}, {31, 12}, {20, 5}, {20, 19}})
        EXPECT_TRUE(Near(At(x, y), black))
            << x << ", " << y << ": " << At(x, y).r << " " << At(x, y).g << " " << At(x, y).b;

    // Empties the queue so that the next frame gets just the move onto the button.
    GetGUIEventManager().Clear();
    GetGUIEventManager().QueueEvent(MakeEvent(kEventMouseMove, 20.0f, 12.0f));
    RenderFrame();
    // The hover texture's green of 160 is halved by the same tint to 80.
    const Pixel hover{40, 80, 240};
    EXPECT_TRUE(Near(At(20, 12), hover)) << At(20, 12).r << " " << At(20, 12).g << " " << At(20, 12).b;
    EXPECT_TRUE(Near(At(9, 12), black));

    // Disabled, the button under the mouse draws its normal block at half
    // alpha, blended over the black screen.
    enabled = false;
    RenderFrame();
    // Half of the tinted normal colour (200, 40, 40) over black. That it is not the hover colour
    // shows that a disabled button ignores the mouse.
    const Pixel halfNormal{100, 20, 20};
    EXPECT_TRUE(Near(At(20, 12), halfNormal)) << At(20, 12).r << " " << At(20, 12).g << " " << At(20, 12).b;
}
// The rectangle is 6 wide but the style fixes 30, so columns 4 to 33 are filled and 34 is black.
// The height is not fixed and stays 10: rows 4 to 13 are filled and 14 is black.
TEST_F(GUIFrameDrawingTest, AFixedWidthDrawsThatWideWhateverTheRectangle)
{
    GUIStyle style;
    style.m_States[GUIStyle::kNormal].background = MakeTexture(200, 80, 40);
    style.m_FixedWidth = 30.0f;
    AddPanel([&] { DoButtonControl(Rectf(4.0f, 4.0f, 6.0f, 10.0f), GUIContent(), style); });
    GetGUIEventManager().QueueEvent(MakeEvent(kEventMouseMove, 100.0f, 100.0f));
    RenderFrame();
    const Pixel normal{200, 80, 40};
    for (int x : {4, 12, 33})
        EXPECT_TRUE(Near(At(x, 8), normal)) << x << ": " << At(x, 8).r << " " << At(x, 8).g << " " << At(x, 8).b;
    EXPECT_TRUE(Near(At(34, 8), Pixel{0, 0, 0}));
    EXPECT_TRUE(Near(At(12, 14), Pixel{0, 0, 0}));
}

TEST_F(GUIFrameDrawingTest, AScriptTextButtonDrawsTheDefaultSkinsBackgroundAndClicksOnceOnQueuedEvents)
{
    // The test edits the button style of the default skin itself, reached through the script
    // wrapper's native pointer, so the script call below must pick that style up on its own.
    Object* skinObject = Builtins()[kDefaultSkinName];
    auto* skin = Moxtar::As<OrvexEngine::GUISkin>(GetOrCreateScriptObject(skinObject));
    ASSERT_NE(skin, nullptr);
    auto& button = *static_cast<GUIStyle*>(skin->get_button()->m_NativePtr);
    button.m_States[GUIStyle::kNormal].background = MakeTexture(30, 200, 90);
    int clicks = 0;
    // The callback can run several times in a frame, once for each event it is given, so counting
    // the true results shows whether one click is reported twice.
    AddPanel([&] {
        if (OrvexEngine::GUI::TextButton(OrvexEngine::Rect{8.0f, 4.0f, 24.0f, 16.0f}, u""_s))
            ++clicks;
    });

    GetGUIEventManager().QueueEvent(MakeEvent(kEventMouseMove, 100.0f, 100.0f));
    RenderFrame();
    const Pixel background{30, 200, 90};
    EXPECT_TRUE(Near(At(20, 12), background)) << At(20, 12).r << " " << At(20, 12).g << " " << At(20, 12).b;
    // Two pixels left of the button, which starts at x = 8.
    EXPECT_TRUE(Near(At(6, 12), Pixel{0, 0, 0}));
    EXPECT_EQ(clicks, 0);

    GetGUIEventManager().Clear();
    // The press and the release are queued together and handled within one frame, at the same
    // point inside the button.
    GetGUIEventManager().QueueEvent(MakeEvent(kEventMouseDown, 20.0f, 12.0f));
    GetGUIEventManager().QueueEvent(MakeEvent(kEventMouseUp, 20.0f, 12.0f));
    RenderFrame();
    EXPECT_EQ(clicks, 1);
    // A frame without input must not report the click again.
    GetGUIEventManager().Clear();
    RenderFrame();
    EXPECT_EQ(clicks, 1);
}

TEST_F(GUIFrameDrawingTest, ATextureTheDeviceMustPadDrawsItsOwnTexelsAcrossTheRectangle)
{
    // Without non-power-of-two support a 3 x 2 texture lives in a 4 x 2
    // device copy; drawn over 12 pixels each texel covers 4 of them.
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are global, so the old value is kept and put back for the tests that
    // follow.
    const int savedNPOT = caps.npot;
    caps.npot = 0;
    auto* texture = NewTextureFromCode<Texture2D>(4, kMemBaseObject);
    texture->InitTexture(3, 2, kTexFormatRGBA32, 0, 1, -1, 0);
    texture->SetFilterMode(0);
    const uint8_t columns[3][4] = {{250, 0, 0, 255}, {0, 250, 0, 255}, {0, 0, 250, 255}};
    uint8_t* texels = texture->GetTextureData()->GetData();
    // The colour depends on the column alone, i % 3, so both rows are alike and the result does
    // not hinge on which row is drawn on top.
    for (int i = 0; i < 6; ++i)
        std::memcpy(texels + i * 4, columns[i % 3], 4);
    texture->UpdateImageDataDontTouchMipmap();
    m_Assets.push_back(texture);

    GUIStyle style;
    style.m_States[GUIStyle::kNormal].background = PPtr<Texture2D>(texture);
    AddPanel([&] { style.Draw(Rectf(0.0f, 0.0f, 12.0f, 8.0f), GUIContent(), 0, false); });
    RenderFrame();
    // Put back before the checks, as soon as the texture has been drawn.
    caps.npot = savedNPOT;

    const Pixel red{250, 0, 0}, green{0, 250, 0}, blue{0, 0, 250};
    // Red covers columns 0 to 3, green 4 to 7 and blue 8 to 11. Columns 7 and 11 are the telling
    // ones: stretched over all 4 device texels, each would cover 3 pixels, so 7 would show blue
    // and 11 the padding.
    for (auto [x, expected] : {std::pair{1, red}, {5, green}, {7, green}, {9, blue}, {11, blue}})
        EXPECT_TRUE(Near(At(x, 4), expected)) << x << ": " << At(x, 4).r << " " << At(x, 4).g << " " << At(x, 4).b;
}

// Labels of a style whose font is DejaVu Sans at 16 pixels, drawn in an
// orange text colour over the black screen.
class GUITextDrawingTest : public GUIFrameDrawingTest
{
protected:
    void SetUp() override
    {
        GUIFrameDrawingTest::SetUp();
        // A skip in the base SetUp returns from that function only, so it has to be asked about
        // here before anything else is set up.
        if (IsSkipped())
            return;
        // FreeType must be up before the modules are initialised and the font is made; TearDown
        // undoes this in the opposite order.
        InitializeFreeType();
        RegisterAllModules(m_Modules);
        RunModuleCallbacks(m_Modules, ModuleCallbacks::kInitialize);
        ASSERT_NE(GetTextRenderingModule(), nullptr);
        m_Style.m_Font = PPtr<Font>(&MakeFont());
        m_Style.m_States[GUIStyle::kNormal].textColor = ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f);
    }

    void TearDown() override
    {
        // False for a skipped test, whose SetUp returned before FreeType and the modules were
        // started, so there is nothing of theirs to clean up.
        const bool ran = m_Device != nullptr;
        if (ran)
            RunModuleCallbacks(m_Modules, ModuleCallbacks::kCleanup);
        // The base deletes the font and its texture, so it runs before FreeType is shut down.
        GUIFrameDrawingTest::TearDown();
        if (ran)
            CleanupFreeType();
    }

    Font& MakeFont()
    {
        auto* texture =
            static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        // The texture is added before the font that refers to it, so the backward deletion removes
        // the font first.
        m_Assets.push_back(texture);
        auto* font = static_cast<Font*>(CreateObjectOfClass(Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        font->Reset();
        m_Assets.push_back(font);
        font->SetConvertCase(Font::kDynamicFont);
        font->SetFontNames({"Test"});
        font->SetFontSize(16);
        std::ifstream stream(std::string(ORVEX_TEST_FONT_FOLDER) + "/DejaVuSans.ttf", std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(data.empty());
        font->SetFontData(data.data(), data.size());
        font->SetTexture(PPtr<Texture>(texture));
        // Called last, when the names, size, data and texture are all in place.
        font->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return *font;
    }

    // A panel drawing the label in the repaint event, inside a clip pushed
    // for it when one is given; m_DrawCalls counts the device's draws it made.
    void AddLabel(const Rectf& rect, const char16_t* text, std::optional<Rectf> clip = std::nullopt)
    {
        // The panel runs long after AddLabel has returned, so the arguments are captured by value.
        // The text is captured as a pointer, which suits the string literals passed here.
        AddPanel([this, rect, text, clip] {
            if (Current().m_Type != kEventRepaint)
                return;
            if (clip)
                State().m_ClipStack.Push(Current(), *clip, Vector2f(), Vector2f(), false);
            GUIContent content;
            content.text = text;
            // The device counts the draws of the whole frame, so the difference around this one
            // call isolates the label's own.
            const int before = GetGfxDevice().GetFrameStats().counters.drawCalls;
            m_Style.Draw(rect, content, 0, false);
            m_DrawCalls += GetGfxDevice().GetFrameStats().counters.drawCalls - before;
            if (clip)
                State().m_ClipStack.Pop(Current());
        });
    }

    // Where the drawn glyphs lie: the pixels with any red, inclusive bounds,
    // and the brightest of them.
    struct Ink
    {
        // The bounds start beyond any pixel, so the first ink found sets all four; right stays at
        // -1 when there is none, which is what Any tests.
        int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
        Pixel peak{0, 0, 0};
        bool Any() const { return right >= 0; }
    };

    Ink InkOf() const
    {
        Ink ink;
        for (int y = 0; y < kScreenHeight; ++y)
        {
            for (int x = 0; x < kScreenWidth; ++x)
            {
                const Pixel p = At(x, y);
                // Red below 48 counts as background, so the faintest edges of smoothed glyphs do
                // not widen the bounds.
                if (p.r < 48)
                    continue;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                if (p.r > ink.peak.r)
                    ink.peak = p;
            }
        }
        return ink;
    }

    ModuleCallbacks m_Modules;
    GUIStyle m_Style;
    // Adds up over frames, so a test that reads it resets it first.
    int m_DrawCalls = 0;
};

// The label's glyphs come out in the text colour of the generator's vertex
// colours, placed by the anchor: at the rectangle's top-left corner, centred
// in it, or at its bottom-right corner. The text material builds its sheet
// again when it has none.
TEST_F(GUITextDrawingTest, ALabelDrawsItsGlyphsInItsColourWhereItsAnchorPlacesThem)
{
    const Rectf rect(4.0f, 4.0f, 40.0f, 24.0f);
    // One panel serves all three cases: it draws with m_Style, whose alignment the loop changes
    // before each frame.
    AddLabel(rect, u"HI");
    struct Case
    {
        int anchor;
        const char* name;
    };
    for (const Case& c : {Case{0, "upper left"}, Case{4, "middle centre"}, Case{8, "lower right"}})
    {
        GetGUITextMaterial()->ReleaseProperties();
        m_Style.m_Alignment = c.anchor;
        RenderFrame();
        const Ink ink = InkOf();
        // Fatal, because the bounds of empty ink are the starting extremes and the checks below
        // would be meaningless.
        ASSERT_TRUE(ink.Any()) << c.name;
        // The text colour's green of 0.5 comes to about 128 out of 255. The brightest pixel is
        // used because glyph edges are blended with the black.
        EXPECT_TRUE(Near(ink.peak, Pixel{255, 128, 0}))
            << c.name << ": " << ink.peak.r << " " << ink.peak.g << " " << ink.peak.b;
        EXPECT_GE(ink.left, 4) << c.name;
        // The rectangle spans columns 4 to 4 + 40 - 1 = 43 and rows 4 to 4 + 24 - 1 = 27, both
        // inclusive.
        EXPECT_LE(ink.right, 43) << c.name;
        EXPECT_GE(ink.top, 4) << c.name;
        EXPECT_LE(ink.bottom, 27) << c.name;
        // The bounds are inclusive, hence the 1: ink over columns 20 to 27 has its centre at 0.5 *
        // (20 + 27 + 1) = 24, which is also the rectangle's centre.
        const float centreX = 0.5f * float(ink.left + ink.right + 1);
        const float centreY = 0.5f * float(ink.top + ink.bottom + 1);
        if (c.anchor == 0)
        {
            EXPECT_LE(ink.left, 6) << "the glyphs start at the left edge";
            EXPECT_LE(ink.top, 10) << "below the line's ascent, at the top";
        }
        else if (c.anchor == 4)
        {
            EXPECT_NEAR(centreX, 24.0f, 1.5f);
            // The allowance is wider than for x because the line is centred with its ascent and
            // descent, which capital letters do not fill evenly.
            EXPECT_NEAR(centreY, 16.0f, 3.0f);
        }
        else
        {
            EXPECT_GE(ink.right, 41) << "the glyphs end at the right edge";
            EXPECT_GE(ink.bottom, 22) << "above the line's descent, at the bottom";
        }
    }
}

// A text wider than its style's content rectangle is cut at that rectangle
// when the style clips, and runs over it when it does not.
TEST_F(GUITextDrawingTest, AClippingStyleCutsItsTextAtTheContentRectangle)
{
    // Covers columns 4 to 17, too narrow for six capitals at 16 pixels.
    const Rectf rect(4.0f, 4.0f, 14.0f, 24.0f);
    AddLabel(rect, u"HHHHHH");
    m_Style.m_TextClipping = 0;
    RenderFrame();
    const Ink overflowing = InkOf();
    ASSERT_TRUE(overflowing.Any());
    // Shows first that the text really is too long; otherwise the clipped case would pass without
    // any clipping.
    EXPECT_GT(overflowing.right, 24) << "unclipped, the text runs on";

    m_Style.m_TextClipping = 1;
    RenderFrame();
    const Ink clipped = InkOf();
    ASSERT_TRUE(clipped.Any());
    EXPECT_GE(clipped.left, 4);
    EXPECT_LE(clipped.right, 17) << "cut at the content rectangle's right edge";
}

// Culling is vertical only: inside a clip over the screen's lower right part,
// a label ending above the clip is not drawn at all, one left of it is drawn
// and cut by the clip mask.
TEST_F(GUITextDrawingTest, ALabelAboveTheVisibleRectangleIsCulledAndOneLeftOfItIsMasked)
{
    // Covers columns 16 to 47 and rows 8 to 31, down to the screen's lower right corner.
    const Rectf clip(16.0f, 8.0f, 32.0f, 24.0f);
    struct Case
    {
        Rectf rect;
        bool drawn;
        bool seen;
        const char* name;
    };
    // The label above ends at y = -28 + 24 = -4 and the left one at x = -16 + 16 = 0. Neither may
    // leave a pixel, but only the first is expected to make no draw call.
    const Case cases[] = {
        {Rectf(2.0f, 2.0f, 28.0f, 20.0f), true, true, "inside"},
        {Rectf(2.0f, -28.0f, 28.0f, 24.0f), false, false, "above"},
        {Rectf(-16.0f, 2.0f, 16.0f, 20.0f), true, false, "left"},
    };
    for (const Case& c : cases)
    {
        AddLabel(c.rect, u"HI", clip);
        m_DrawCalls = 0;
        RenderFrame();
        const Ink ink = InkOf();
        // Draw calls tell whether the label was submitted and ink whether it can be seen; a label
        // removed by the mask has the first without the second.
        EXPECT_EQ(m_DrawCalls > 0, c.drawn) << c.name;
        EXPECT_EQ(ink.Any(), c.seen) << c.name;
        if (ink.Any())
        {
            EXPECT_GE(ink.left, 16) << c.name;
            EXPECT_GE(ink.top, 8) << c.name;
        }
        // Destroys this case's panel so that the next case draws alone, and drops its entry so
        // that the list does not keep a destroyed object's ID.
        ImmediateDestroyObject(FindLiveObject(m_Objects.back()), 0);
        m_Objects.pop_back();
    }
}
} // namespace
} // namespace IMGUITests
