// A finger dragging a scroll view through whole player frames: the content
// follows and its vertical scrollbar with it, the pull past the top springs
// back after the release while the game is paused, and the software
// rasterizer shows the first row at the view's top edge and the handle
// where the value puts it.
#include "Managed/OrvexEngine.UI/Controls/ScrollRect.h"
#include "Managed/OrvexEngine.UI/Controls/Scrollbar.h"
#include "Managed/OrvexEngine.UI/Tests/PlayerFrameTestSupport.h"
#include "Runtime/Core/Time/TimeManager.h"

namespace UITests
{
namespace
{
using OrvexEngine::RectTransform;
using OrvexEngine::TouchPhase;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Scrollbar;
using OrvexEngine::UI::ScrollRect;
using Pixel = std::array<int, 3>;

const Color kRedRow{1.0f, 0.0f, 0.0f, 1.0f};
const Color kGreenRow{0.0f, 1.0f, 0.0f, 1.0f};
const Color kBarBlack{0.0f, 0.0f, 0.0f, 1.0f};
const Color kHandleWhite{1.0f, 1.0f, 1.0f, 1.0f};

void StretchOverParent(RectTransform* rect)
{
    rect->set_anchorMin(Vector2{0.0f, 0.0f});
    rect->set_anchorMax(Vector2{1.0f, 1.0f});
    rect->set_sizeDelta(Vector2{0.0f, 0.0f});
    rect->set_anchoredPosition(Vector2{0.0f, 0.0f});
}

// A 40 x 40 view (screen x 6 to 46, y 12 to 52) whose content is four
// 20-unit rows, red, green, red, green from the top, and a 6-unit bar to its
// right (x 52 to 58) with a white handle on black.
class ScrollViewFrame : public PlayerFrameTest
{
protected:
    void SetUp() override
    {
        PlayerFrameTest::SetUp();
        if (m_Device == nullptr)
            return;
        Image* view = Paint("Scroll View", m_Canvas, Vector2{-6.0f, 0.0f}, Vector2{40.0f, 40.0f}, Color{0, 0, 0, 0});
        m_Scroll = view->get_gameObject()->AddComponent<ScrollRect>();
        m_Content = MakeRect("Content", view->Graphic::get_rectTransform());
        m_Content->set_anchorMin(Vector2{0.0f, 1.0f});
        m_Content->set_anchorMax(Vector2{1.0f, 1.0f});
        m_Content->set_pivot(Vector2{0.5f, 1.0f});
        m_Content->set_sizeDelta(Vector2{0.0f, 80.0f});
        m_Content->set_anchoredPosition(Vector2{0.0f, 0.0f});
        for (int row = 0; row < 4; ++row)
        {
            RectTransform* rect =
                Paint("Row", m_Content, Vector2{0, 0}, Vector2{0, 20}, row % 2 == 0 ? kRedRow : kGreenRow)
                    ->Graphic::get_rectTransform();
            rect->set_anchorMin(Vector2{0.0f, 1.0f});
            rect->set_anchorMax(Vector2{1.0f, 1.0f});
            rect->set_pivot(Vector2{0.5f, 1.0f});
            rect->set_anchoredPosition(Vector2{0.0f, -20.0f * float(row)});
        }
        Image* barImage = Paint("Scrollbar", m_Canvas, Vector2{23.0f, 0.0f}, Vector2{6.0f, 40.0f}, kBarBlack);
        m_Bar = barImage->get_gameObject()->AddComponent<Scrollbar>();
        m_Bar->set_direction(Scrollbar::Direction::BottomToTop);
        RectTransform* area = MakeRect("Sliding Area", barImage->Graphic::get_rectTransform());
        StretchOverParent(area);
        RectTransform* handle =
            Paint("Handle", area, Vector2{0, 0}, Vector2{0, 0}, kHandleWhite)->Graphic::get_rectTransform();
        StretchOverParent(handle);
        m_Bar->set_handleRect(handle);
        m_Scroll->set_content(m_Content);
        m_Scroll->set_horizontal(false);
        m_Scroll->set_verticalScrollbar(m_Bar);
    }

    ScrollRect* m_Scroll = nullptr;
    RectTransform* m_Content = nullptr;
    Scrollbar* m_Bar = nullptr;
};

TEST_F(ScrollViewFrame, ADraggedViewMovesItsBarAndSpringsBackWhilePaused)
{
    // The first frame makes the touch module current, places the graphics
    // and lays the view out.
    PlayerFrame();
    EXPECT_FLOAT_EQ(m_Bar->get_value(), 1.0f);
    EXPECT_FLOAT_EQ(m_Bar->get_size(), 0.5f);
    GetTimeManager().SetTimeScale(0.0f);

    // The finger starts the drag once past the threshold, then moves the
    // content up by 20: half way down the 40 hidden units.
    PlayerFrame({FingerAt(TouchPhase::Began, {20, 20})});
    PlayerFrame({FingerAt(TouchPhase::Moved, {20, 26})});
    PlayerFrame({FingerAt(TouchPhase::Moved, {20, 46})});
    EXPECT_NEAR(m_Content->get_anchoredPosition().y, 20.0f, 1e-3f);
    EXPECT_NEAR(m_Bar->get_value(), 0.5f, 1e-4f);

    // Back to the top, then 20 below where it started: pulled past the top,
    // elastically. (A bar whose value changes feeds its position back, so
    // the pull starts from the top, where the bar already reads 1.)
    PlayerFrame({FingerAt(TouchPhase::Moved, {20, 26})});
    EXPECT_FLOAT_EQ(m_Bar->get_value(), 1.0f);
    PlayerFrame({FingerAt(TouchPhase::Moved, {20, 6})});
    const float pulled = m_Content->get_anchoredPosition().y;
    EXPECT_LT(pulled, -5.0f);
    EXPECT_GT(pulled, -20.0f);
    EXPECT_LT(m_Bar->get_size(), 0.5f) << "the bar shrinks with the pull";
    PlayerFrame({FingerAt(TouchPhase::Ended, {20, 6})});
    for (int i = 0; i < 60; ++i)
        PlayerFrame();
    EXPECT_NEAR(m_Content->get_anchoredPosition().y, 0.0f, 0.01f);
    EXPECT_FLOAT_EQ(m_Bar->get_value(), 1.0f);
    EXPECT_NEAR(m_Bar->get_size(), 0.5f, 1e-3f);

    // The first row fills the view's top 20 rows of pixels, the second the
    // next 20; the handle fills the bar's upper half.
    const Pixel red{255, 0, 0};
    const Pixel green{0, 255, 0};
    EXPECT_EQ(PixelAt(20, 51), red);
    EXPECT_EQ(PixelAt(20, 33), red);
    EXPECT_EQ(PixelAt(20, 31), green);
    EXPECT_EQ(PixelAt(55, 51), (Pixel{255, 255, 255}));
    EXPECT_EQ(PixelAt(55, 34), (Pixel{255, 255, 255}));
    EXPECT_EQ(PixelAt(55, 30), (Pixel{0, 0, 0}));
    EXPECT_EQ(m_Console.Text(), "");
}
} // namespace
} // namespace UITests
