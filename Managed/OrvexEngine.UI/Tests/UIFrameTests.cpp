// Graphics drawn by the canvas on the software rasterizer and read back: a
// sliced image without its centre, a half radial fill, a child of a stencil
// mask and a child of a rect mask; a text and two images stacked by a
// vertical group under a scaled canvas.
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Graphics/RectMask2D.h"
#include "Managed/OrvexEngine.UI/Layout/CanvasScaler.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutElement.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutGroup.h"
#include "Managed/OrvexEngine.UI/Tests/GraphicTestSupport.h"
#include "Managed/OrvexEngine.UI/Text/Text.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Managed/OrvexEngine/Texture.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"

namespace UITests
{
namespace
{
using OrvexEngine::Color;
using OrvexEngine::RectTransform;
using OrvexEngine::UI::CanvasScaler;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::LayoutElement;
using OrvexEngine::UI::Mask;
using OrvexEngine::UI::RectMask2D;
using OrvexEngine::UI::Text;
using OrvexEngine::UI::VerticalLayoutGroup;

template<int kWidth, int kHeight>
class FrameOf : public GraphicTest
{
protected:
    void SetUp() override
    {
        m_Device = GLESTestDevice::Get(kContextWidth, kContextHeight);
        if (m_Device == nullptr)
            ORVEX_SKIP_WITHOUT_GLES()
                << "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";
        m_ScreenWidth = kWidth;
        m_ScreenHeight = kHeight;
        GraphicTest::SetUp();
        SetGfxDevice(m_Device);
        InitializeBuiltinTextures();
        m_Console.Clear(); // the device's creation report
    }

    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        GraphicTest::TearDown();
        CleanupBuiltinTextures();
        SetGfxDevice(nullptr);
    }

    // An image of `size` centred at the screen point, drawn white with the UI
    // material, the sprite on the white texture.
    Image* Place(const char* name, RectTransform* parent, Vector2 screenCentre, float size, OrvexEngine::Sprite* sprite)
    {
        Image* image = MakeGraphic<Image>(name, parent, Vector2{size, size});
        RectTransform* rect = image->Graphic::get_rectTransform();
        const Vector2 parentCentre = ScreenCentreOf(parent);
        rect->set_anchoredPosition(Vector2{screenCentre.x - parentCentre.x, screenCentre.y - parentCentre.y});
        image->set_material(UIMaterial());
        image->set_sprite(sprite);
        return image;
    }

    static Vector2 ScreenCentreOf(RectTransform* rect)
    {
        const Vector3 p = rect->get_position();
        return Vector2{p.x, p.y};
    }

    OrvexEngine::Sprite* WhiteSprite(float size, float border)
    {
        OrvexEngine::Sprite* sprite = MakeSprite(Rectf(0, 0, size, size), Vector4f(border, border, border, border));
        auto* native = static_cast<::Sprite*>(sprite->GetCachedPtr());
        native->GetWritableRenderData().texture = GetWhiteTexture();
        return sprite;
    }

    void DrawFrame()
    {
        m_Device->BeginFrame();
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        m_Device->SetViewport(RectInt{0, 0, kWidth, kHeight});
        m_Device->Clear(kGfxClearAll, black, 1.0f, 0);
        CanvasManager& manager = *GetCanvasManagerPtr();
        manager.UpdateCanvasRects();
        manager.WillRenderCanvases();
        manager.DrawOverlayCanvases();
        m_Device->EndFrame();
        m_Pixels.assign(size_t(kWidth) * kHeight * 4, 0);
        ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kWidth, kHeight, m_Pixels.data()));
    }

    // The pixel's red, green and blue, rows from the bottom.
    std::tuple<int, int, int> At(int x, int y) const
    {
        const uint8_t* p = &m_Pixels[(size_t(y) * kWidth + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }

    GfxDevice* m_Device = nullptr;
    std::vector<uint8_t> m_Pixels;
};

using UIFrame = FrameOf<64, 64>;

using RGB = std::tuple<int, int, int>;
const RGB kBlack{0, 0, 0};
const RGB kWhite{255, 255, 255};
const RGB kGreen{0, 255, 0};
const RGB kRed{255, 0, 0};

TEST_F(UIFrame, ShapesMasksAndClipsReadBackInsideAndOutside)
{
    RectTransform* canvas = MakeCanvas();

    // Lower left: a sliced frame of 6-pixel borders round an empty centre.
    Image* sliced = Place("Sliced", canvas, Vector2{16, 16}, 28, WhiteSprite(30, 6));
    sliced->set_type(Image::Type::Sliced);
    sliced->set_fillCenter(false);

    // Lower right: half of a radial fill, the left half.
    Image* radial = Place("Radial", canvas, Vector2{48, 16}, 28, WhiteSprite(30, 0));
    radial->set_type(Image::Type::Filled);
    radial->set_fillAmount(0.5f);

    // Upper left: a green child under a 12-pixel stencil mask that draws no colour.
    Image* maskImage = Place("Mask", canvas, Vector2{16, 48}, 12, WhiteSprite(30, 0));
    maskImage->get_gameObject()->AddComponent<Mask>()->set_showMaskGraphic(false);
    Image* masked = Place("Masked", maskImage->Graphic::get_rectTransform(), Vector2{16, 48}, 28, WhiteSprite(30, 0));
    masked->set_color(Color{0.0f, 1.0f, 0.0f, 1.0f});

    // Upper right: a white child clipped to a 12-pixel rect mask.
    RectTransform* clipRect = MakeRect("Clip", canvas);
    clipRect->set_sizeDelta(Vector2{12, 12});
    clipRect->set_anchoredPosition(Vector2{16, 16});
    clipRect->get_gameObject()->AddComponent<RectMask2D>();
    Place("Clipped", clipRect, Vector2{48, 48}, 28, WhiteSprite(30, 0));

    DrawFrame();
    EXPECT_EQ(m_Console.Text(), "");
    EXPECT_EQ(At(5, 16), kWhite);
    EXPECT_EQ(At(16, 27), kWhite);
    EXPECT_EQ(At(16, 16), kBlack);
    EXPECT_EQ(At(40, 16), kWhite);
    EXPECT_EQ(At(56, 16), kBlack);
    EXPECT_EQ(At(16, 48), kGreen);
    EXPECT_EQ(At(5, 48), kBlack);
    EXPECT_EQ(At(16, 60), kBlack);
    EXPECT_EQ(At(48, 48), kWhite);
    EXPECT_EQ(At(37, 48), kBlack);
    EXPECT_EQ(At(48, 60), kBlack);
}

using LayoutFrame = FrameOf<kContextWidth, kContextHeight>;

TEST_F(LayoutFrame, AVerticalGroupUnderAScaledCanvasShowsGlyphsAndImagesWhereItPlacesThem)
{
    // 800 x 450 units on the 1600 x 900 screen: two pixels a unit.
    RectTransform* canvas = MakeCanvas();
    auto* scaler = canvas->get_gameObject()->AddComponent<CanvasScaler>();
    scaler->set_uiScaleMode(CanvasScaler::ScaleMode::ScaleWithScreenSize);
    scaler->set_referenceResolution(Vector2{800.0f, 450.0f});
    scaler->ApplyScaling();

    // A 300 x 200 group at the centre: padding 10, spacing 10, from the top
    // down at the children's preferred heights, each as wide as the inside.
    RectTransform* groupRect = MakeRect("Group", canvas);
    groupRect->set_sizeDelta(Vector2{300.0f, 200.0f});
    auto* group = groupRect->get_gameObject()->AddComponent<VerticalLayoutGroup>();
    OrvexEngine::RectOffset* padding = group->get_padding();
    for (void (OrvexEngine::RectOffset::*side)(int32_t) :
         {&OrvexEngine::RectOffset::set_left, &OrvexEngine::RectOffset::set_right, &OrvexEngine::RectOffset::set_top,
          &OrvexEngine::RectOffset::set_bottom})
        (padding->*side)(10);
    group->set_spacing(10.0f);
    group->set_childForceExpandHeight(false);

    Text* text = MakeGraphic<Text>("Text", groupRect, Vector2{0.0f, 0.0f});
    text->set_material(UIMaterial());
    text->set_font(MakeDynamicFont(20));
    text->set_fontSize(20);
    text->set_text(u"Orvex"_s);
    const Color colours[] = {{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}};
    for (const Color& colour : colours)
    {
        Image* image = MakeGraphic<Image>("Image", groupRect, Vector2{0.0f, 0.0f});
        image->set_material(UIMaterial());
        image->set_color(colour);
        image->get_gameObject()->AddComponent<LayoutElement>()->set_preferredHeight(40.0f);
    }

    DrawFrame();
    EXPECT_EQ(m_Console.Text(), "");
    ASSERT_EQ(canvas->get_gameObject()->GetComponent<OrvexEngine::Canvas>()->get_scaleFactor(), 2.0f);
    const float textHeight = text->get_preferredHeight();
    const float textWidth = text->get_preferredWidth();
    ASSERT_GT(textHeight, 10.0f);
    EXPECT_EQ(text->Graphic::get_rectTransform()->get_rect().height, textHeight);

    // From the group's top edge (y 100 in canvas units) down.
    const auto screenY = [](float unitsFromCentre) { return int(450.0f + 2.0f * unitsFromCentre); };
    const float textTop = 90.0f;
    const float firstTop = textTop - textHeight - 10.0f;
    const float secondTop = firstTop - 50.0f;
    EXPECT_EQ(At(800, screenY(firstTop - 20.0f)), kRed);
    EXPECT_EQ(At(521, screenY(firstTop - 1.0f)), kRed);
    EXPECT_EQ(At(800, screenY(firstTop - 45.0f)), kBlack) << "the spacing";
    EXPECT_EQ(At(800, screenY(secondTop - 20.0f)), kGreen);
    EXPECT_EQ(At(519, screenY(secondTop - 20.0f)), kBlack) << "the padding";
    EXPECT_EQ(At(800, screenY(secondTop - 45.0f)), kBlack) << "below the last child";

    // Glyphs light grey to white pixels from the upper left of the text's
    // rect, as wide as the text, and none outside it.
    int glyphPixels = 0;
    int strayPixels = 0;
    const int left = 520;
    const int right = int(520.0f + 2.0f * textWidth) + 2;
    for (int y = screenY(textTop - textHeight) - 4; y < screenY(textTop) + 4; ++y)
        for (int x = 500; x < 1100; ++x)
        {
            const auto [r, g, b] = At(x, y);
            if (r == 0 && g == 0 && b == 0)
                continue;
            const bool inside = x >= left && x <= right && y >= screenY(textTop - textHeight) && y <= screenY(textTop);
            ++(inside && r == g && g == b ? glyphPixels : strayPixels);
        }
    EXPECT_GT(glyphPixels, 200);
    EXPECT_EQ(strayPixels, 0);
}
} // namespace
} // namespace UITests
