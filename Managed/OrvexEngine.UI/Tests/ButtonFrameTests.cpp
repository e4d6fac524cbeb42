// A tap on a button through whole player frames: listed touches reach the
// touch module, the canvas's graphic raycaster finds the button's image,
// the button shows its pressed tint on the software rasterizer while the
// finger is down and calls its click listener when it lifts.
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Tests/PlayerFrameTestSupport.h"

namespace UITests
{
namespace
{
using OrvexEngine::TouchPhase;
using OrvexEngine::UI::Button;
using Grey = std::array<int, 3>;

// The default colours, of 255 on each channel.
const Grey kNormalGrey{255, 255, 255};
const Grey kPressedGrey{200, 200, 200};
const Grey kHighlightedGrey{245, 245, 245};

int gTapClicks = 0;

using ButtonFrame = PlayerFrameTest;

TEST_F(ButtonFrame, ATapShowsThePressedTintWhileTheFingerIsDownAndClicksOnce)
{
    gTapClicks = 0;
    // A 20-pixel white button in the screen's centre, its colours without fades.
    auto* button = Paint("Button", m_Canvas, Vector2{0.0f, 0.0f}, Vector2{20.0f, 20.0f}, Color{1.0f, 1.0f, 1.0f, 1.0f})
                       ->get_gameObject()
                       ->AddComponent<Button>();
    button->set_colors(InstantColors());
    button->get_onClick()->AddListener(OrvexEngine::Events::ListenerAction<>::Create<[] { ++gTapClicks; }>());

    // The first frame makes the touch module current and places the image.
    PlayerFrame();
    EXPECT_EQ(PixelAt(32, 32), kNormalGrey);
    const Vector2 centre{32.0f, 32.0f};
    PlayerFrame({FingerAt(TouchPhase::Began, centre)});
    EXPECT_EQ(PixelAt(32, 32), kPressedGrey);
    EXPECT_EQ(PixelAt(32, 45), (Grey{0, 0, 0})) << "outside the button";
    PlayerFrame({FingerAt(TouchPhase::Stationary, centre)});
    EXPECT_EQ(PixelAt(32, 32), kPressedGrey);
    EXPECT_EQ(gTapClicks, 0);

    PlayerFrame({FingerAt(TouchPhase::Ended, centre)});
    EXPECT_EQ(gTapClicks, 1);
    EXPECT_EQ(PixelAt(32, 32), kHighlightedGrey) << "the press selected the button";
    PlayerFrame();
    EXPECT_EQ(gTapClicks, 1);
    EXPECT_EQ(m_Console.Text(), "");
}
} // namespace
} // namespace UITests
