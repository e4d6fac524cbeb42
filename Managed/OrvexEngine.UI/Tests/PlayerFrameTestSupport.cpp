/*
 * Runs control tests through the real player loop and reads the drawn pixels back from an OpenGL
 * ES device. Setting up installs the input and quality managers, the device, the built-in textures
 * and the clock around the base fixture, and tearing down removes them again. A test then paints
 * images, runs frames with a list of touches and a time step, and samples pixels. The device is
 * shared between tests, so each one clears it first, and without a device the test is skipped.
 */
#include "Managed/OrvexEngine.UI/Tests/PlayerFrameTestSupport.h"

#include "Managed/OrvexEngine.UI/EventSystem/EventSystem.h"
#include "Managed/OrvexEngine.UI/EventSystem/GraphicRaycaster.h"
#include "Managed/OrvexEngine.UI/EventSystem/InputModules.h"
#include "Managed/OrvexEngine/Sprite.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Time/TimeSource.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestDevice.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Player/PlayerLoop.h"

namespace UITests
{
void PlayerFrameTest::SetUp()
{
    // The device comes first, because a skip here leaves nothing else installed, and the null
    // pointer tells the teardown so.
    m_Device = GLESTestDevice::Get(kContextWidth, kContextHeight);
    if (m_Device == nullptr)
        ORVEX_SKIP_WITHOUT_GLES() << "EGL gives no OpenGL ES context here (Mesa's EGL and GLES drivers are missing)";
    m_Input->Reset();
    SetManagerPtrInContext(ManagerContext::kInputManager, m_Input.object);
    m_Quality->Reset();
    SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality.object);
    // The screen size is set before the base fixture runs, so that what it builds already sees
    // this size.
    m_ScreenWidth = m_FrameWidth;
    m_ScreenHeight = m_FrameHeight;
    ControlTest::SetUp();
    SetGfxDevice(m_Device);
    // Nothing in these scenes clears the screen (an overlay canvas draws over
    // what is there): each test starts from black, not from the frame the
    // test before it left on the shared device.
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    m_Device->BeginFrame();
    // The clear covers the whole context, not just the test's screen in its corner, as an earlier
    // test may have used a larger screen.
    m_Device->SetViewport(RectInt{0, 0, kContextWidth, kContextHeight});
    m_Device->Clear(kGfxClearAll, black, 1.0f, 0);
    m_Device->EndFrame();
    InitializeBuiltinTextures();
    // The player frames' clock, going on from where the fixture's stands.
    m_Clock.emplace(GetTimeSinceStartup());
    MakeEventSystem()->get_gameObject()->AddComponent<OrvexEngine::EventSystems::TouchInputModule>();
    m_Canvas->get_gameObject()->AddComponent<OrvexEngine::UI::GraphicRaycaster>();
    m_Console.Clear(); // the device's creation report
}

void PlayerFrameTest::TearDown()
{
    // The teardown also runs after a skipped setup, when there is nothing to undo.
    if (m_Device == nullptr)
        return;
    m_Touches.m_Touches.clear();
    // The scene goes first, while the device and the built-in textures its images draw with still
    // exist. The textures are then released before the device is unset.
    ControlTest::TearDown();
    m_Clock.reset();
    CleanupBuiltinTextures();
    SetGfxDevice(nullptr);
    SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
    SetManagerPtrInContext(ManagerContext::kInputManager, nullptr);
}

// The clock moves before the loop runs, so the frame sees the new time. The touches last for this
// one frame: a finger held down must be passed again for each frame.
void PlayerFrameTest::PlayerFrame(std::vector<TouchRecord> touches, double seconds)
{
    m_Clock->Advance(seconds);
    m_Touches.m_Touches = std::move(touches);
    PlayerLoop();
    m_Touches.m_Touches.clear();
}

TouchRecord PlayerFrameTest::FingerAt(OrvexEngine::TouchPhase phase, Vector2 at)
{
    TouchRecord touch{};
    touch.position = Vector2f(at.x, at.y);
    touch.phase = int32_t(phase);
    return touch;
}

std::array<int, 3> PlayerFrameTest::PixelAt(int x, int y)
{
    // A failed capture is reported but does not stop the test; the pixel then keeps its initial
    // zeros unless the capture wrote to it.
    std::array<uint8_t, 4> pixel{};
    EXPECT_TRUE(m_Device->CaptureScreenshot(x, y, 1, 1, pixel.data()));
    return {pixel[0], pixel[1], pixel[2]};
}

OrvexEngine::UI::Image* PlayerFrameTest::Paint(const char* name, OrvexEngine::RectTransform* parent, Vector2 offset,
                                               Vector2 size, Color color)
{
    auto* image = MakeGraphic<OrvexEngine::UI::Image>(name, parent, size);
    image->Graphic::get_rectTransform()->set_anchoredPosition(offset);
    image->set_material(UIMaterial());
    OrvexEngine::Sprite* sprite = MakeSprite(Rectf(0, 0, 8, 8), Vector4f(0, 0, 0, 0));
    // White leaves the image's colour unchanged when the two are multiplied, so a pixel can be
    // compared with that colour directly. The built-in texture must already exist, so this works
    // only after the setup.
    static_cast<::Sprite*>(sprite->GetCachedPtr())->GetWritableRenderData().texture = GetWhiteTexture();
    image->set_sprite(sprite);
    image->set_color(color);
    return image;
}
} // namespace UITests
