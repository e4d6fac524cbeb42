#pragma once

// Controls driven through whole player frames on the software rasterizer:
// a screen of 64 x 64 (or the size a fixture asks for) in the corner of the
// program's one OpenGL ES device, an event system
// with a touch module, a graphic raycaster on the overlay canvas, listed
// touches, and a virtual clock the test moves between frames. Pixels are
// read back after each frame.

#include "Managed/OrvexEngine.UI/Tests/ControlTestSupport.h"
#include "Managed/OrvexEngine/Values/Input.h"
#include "Runtime/Player/Input/InputManager.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Scripting/Values/Tests/ListedTouches.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/VirtualClock.h"

#include <array>
#include <optional>

class GfxDevice;

namespace UITests
{
class PlayerFrameTest : public ControlTest
{
protected:
    // The screen's side, in the corner of the program's OpenGL ES device.
    static constexpr int kFrameScreen = 64;

    explicit PlayerFrameTest(int screenWidth = kFrameScreen, int screenHeight = kFrameScreen)
        : m_FrameWidth(screenWidth), m_FrameHeight(screenHeight)
    {
    }

    void SetUp() override;
    void TearDown() override;

    // One player frame after `seconds` of the clock, with the touches.
    void PlayerFrame(std::vector<TouchRecord> touches = {}, double seconds = 1.0 / 30.0);
    static TouchRecord FingerAt(OrvexEngine::TouchPhase phase, Vector2 at);
    // The red, green and blue drawn at the screen point (rows from the bottom).
    std::array<int, 3> PixelAt(int x, int y);
    // An image of `size` at the offset from its parent's centre, drawn in
    // `color` with the UI material and a white sprite.
    OrvexEngine::UI::Image* Paint(const char* name, OrvexEngine::RectTransform* parent, Vector2 offset, Vector2 size,
                                  Color color);

    int m_FrameWidth;
    int m_FrameHeight;
    GfxDevice* m_Device = nullptr;
    ScopedObject<InputManager> m_Input;
    ScopedObject<QualitySettings> m_Quality;
    ListedTouches m_Touches;
    std::optional<VirtualClock> m_Clock;
};
} // namespace UITests
