// Graphics drawn by the canvas on the software rasterizer and read back: a
// sliced image without its centre, a half radial fill, a child of a stencil
// mask and a child of a rect mask.
#include "Managed/OrvexEngine.UI/Graphics/Image.h"
#include "Managed/OrvexEngine.UI/Graphics/RectMask2D.h"
#include "Managed/OrvexEngine.UI/Tests/GraphicTestSupport.h"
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
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Mask;
using OrvexEngine::UI::RectMask2D;

constexpr int kScreen = 64;

class UIFrame : public GraphicTest
{
protected:
    void SetUp() override
    {
        m_Device = GLESTestDevice::Get(kScreen, kScreen);
        if (m_Device == nullptr)
            GTEST_SKIP() << "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";
        m_ScreenWidth = m_ScreenHeight = kScreen;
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
        m_Device->SetViewport(RectInt{0, 0, kScreen, kScreen});
        m_Device->Clear(kGfxClearAll, black, 1.0f, 0);
        CanvasManager& manager = *GetCanvasManagerPtr();
        manager.UpdateCanvasRects();
        manager.WillRenderCanvases();
        manager.DrawOverlayCanvases();
        m_Device->EndFrame();
        m_Pixels.assign(size_t(kScreen) * kScreen * 4, 0);
        ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kScreen, kScreen, m_Pixels.data()));
    }

    // The pixel's red, green and blue, rows from the bottom.
    std::tuple<int, int, int> At(int x, int y) const
    {
        const uint8_t* p = &m_Pixels[(size_t(y) * kScreen + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }

    GfxDevice* m_Device = nullptr;
    std::vector<uint8_t> m_Pixels;
};

using RGB = std::tuple<int, int, int>;
const RGB kBlack{0, 0, 0};
const RGB kWhite{255, 255, 255};
const RGB kGreen{0, 255, 0};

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
} // namespace
} // namespace UITests
