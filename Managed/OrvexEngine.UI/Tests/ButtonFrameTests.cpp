// A tap on a button through whole player frames: listed touches reach the
// touch module, the canvas's graphic raycaster finds the button's image,
// the button shows its pressed tint on the software rasterizer while the
// finger is down and calls its click listener when it lifts.
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/EventSystem/EventSystem.h"
#include "Managed/OrvexEngine.UI/EventSystem/GraphicRaycaster.h"
#include "Managed/OrvexEngine.UI/EventSystem/InputModules.h"
#include "Managed/OrvexEngine.UI/Tests/ControlTestSupport.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Player/Input/InputManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "TestSupport/ListedTouches.h"

#include <array>

namespace UITests
{
namespace
{
using OrvexEngine::TouchPhase;
using OrvexEngine::UI::Button;
using OrvexEngine::UI::Image;

// The size the program's one OpenGL ES device was made with.
constexpr int kFrameScreen = 64;
// The default colours, of 255 on each channel.
constexpr int kPressedGrey = 200;
constexpr int kHighlightedGrey = 245;

int gTapClicks = 0;

class ButtonFrame : public ControlTest
{
protected:
    void SetUp() override
    {
        m_Device = GLESTestDevice::Get(kFrameScreen, kFrameScreen);
        if (m_Device == nullptr)
            GTEST_SKIP() << "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";
        m_Input->Reset();
        SetManagerPtrInContext(ManagerContext::kInputManager, m_Input.object);
        m_Quality->Reset();
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality.object);
        m_ScreenWidth = m_ScreenHeight = kFrameScreen;
        ControlTest::SetUp();
        SetGfxDevice(m_Device);
        InitializeBuiltinTextures();
        m_Console.Clear(); // the device's creation report
        gTapClicks = 0;
    }

    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        m_Touches.m_Touches.clear();
        ControlTest::TearDown();
        CleanupBuiltinTextures();
        SetGfxDevice(nullptr);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
        SetManagerPtrInContext(ManagerContext::kInputManager, nullptr);
    }

    // One player frame with one finger in the phase at the screen point.
    void FingerFrame(TouchPhase phase, Vector2 at)
    {
        TouchRecord touch{};
        touch.position = Vector2f(at.x, at.y);
        touch.phase = int32_t(phase);
        m_Touches.m_Touches = {touch};
        PlayerLoop();
        m_Touches.m_Touches.clear();
    }

    // The grey level drawn at the screen point (rows from the bottom).
    int GreyAt(int x, int y)
    {
        std::array<uint8_t, 4> pixel{};
        EXPECT_TRUE(m_Device->CaptureScreenshot(x, y, 1, 1, pixel.data()));
        EXPECT_EQ(pixel[0], pixel[2]) << "a grey";
        return pixel[0];
    }

    // A white sprite on the built-in white texture.
    OrvexEngine::Sprite* WhiteSprite()
    {
        OrvexEngine::Sprite* sprite = MakeSprite(Rectf(0, 0, 8, 8), Vector4f(0, 0, 0, 0));
        static_cast<::Sprite*>(sprite->GetCachedPtr())->GetWritableRenderData().texture = GetWhiteTexture();
        return sprite;
    }

    GfxDevice* m_Device = nullptr;
    ScopedObject<InputManager> m_Input;
    ScopedObject<QualitySettings> m_Quality;
    ListedTouches m_Touches;
};

TEST_F(ButtonFrame, ATapShowsThePressedTintWhileTheFingerIsDownAndClicksOnce)
{
    OrvexEngine::GameObject* system = MakeEventSystem()->get_gameObject();
    system->AddComponent<OrvexEngine::EventSystems::TouchInputModule>();
    m_Canvas->get_gameObject()->AddComponent<OrvexEngine::UI::GraphicRaycaster>();
    // A 20-pixel button in the screen's centre, its colours without fades.
    auto* button = MakeControl<Button>("Button", Vector2{0.0f, 0.0f}, Vector2{20.0f, 20.0f});
    button->set_colors(InstantColors());
    auto* image = Moxtar::As<Image>(button->get_targetGraphic());
    image->set_material(UIMaterial());
    image->set_sprite(WhiteSprite());
    button->get_onClick()->AddListener(OrvexEngine::Events::ListenerAction<>::Create<[] { ++gTapClicks; }>());

    // The first frame makes the touch module current and places the image.
    PlayerLoop();
    EXPECT_EQ(GreyAt(32, 32), 255);
    const Vector2 centre{32.0f, 32.0f};
    FingerFrame(TouchPhase::Began, centre);
    EXPECT_EQ(GreyAt(32, 32), kPressedGrey);
    EXPECT_EQ(GreyAt(32, 45), 0) << "outside the button";
    FingerFrame(TouchPhase::Stationary, centre);
    EXPECT_EQ(GreyAt(32, 32), kPressedGrey);
    EXPECT_EQ(gTapClicks, 0);

    FingerFrame(TouchPhase::Ended, centre);
    EXPECT_EQ(gTapClicks, 1);
    EXPECT_EQ(GreyAt(32, 32), kHighlightedGrey) << "the press selected the button";
    PlayerLoop();
    EXPECT_EQ(gTapClicks, 1);
    EXPECT_EQ(m_Console.Text(), "");
}
} // namespace
} // namespace UITests
