// The scroll rect: drags under each movement rule, the spring back and the
// glide after a release, normalized positions, and its scrollbars.
#include "Managed/OrvexEngine.UI/Controls/ScrollRect.h"
#include "Managed/OrvexEngine.UI/Controls/Scrollbar.h"
#include "Managed/OrvexEngine.UI/Tests/ControlTestSupport.h"
#include "Runtime/Core/Time/TimeManager.h"

namespace UITests
{
namespace
{
using OrvexEngine::RectTransform;
using OrvexEngine::UI::Scrollbar;
using OrvexEngine::UI::ScrollRect;
using Movement = ScrollRect::MovementType;

// The elastic overshoot of a 50-unit pull past the edge of a 100-unit view.
const float kPulledOvershoot = (1.0f - 1.0f / (50.0f * 0.55f / 100.0f + 1.0f)) * 100.0f;

// A 100 x 100 scroll view at the canvas's centre (screen y 518 to 618)
// whose content, as wide as the view, hangs from the view's top.
class ScrollRects : public ControlTest
{
protected:
    // The base set-up comes first because the view is parented to m_Canvas. The scroll rect is
    // added and given its content last, once the rects have their layout.
    void SetUp() override
    {
        ControlTest::SetUp();
        m_View = MakeRect("Scroll View", m_Canvas);
        m_View->set_sizeDelta(Vector2{100.0f, 100.0f});
        m_Content = MakeRect("Content", m_View);
        // Anchors spread along the view's top edge make the width follow the view, and the pivot
        // at the content's top centre makes anchoredPosition.y the distance scrolled. For 300-unit
        // content that is 0 at the top and 200 at the bottom.
        m_Content->set_anchorMin(Vector2{0.0f, 1.0f});
        m_Content->set_anchorMax(Vector2{1.0f, 1.0f});
        m_Content->set_pivot(Vector2{0.5f, 1.0f});
        m_Content->set_anchoredPosition(Vector2{0.0f, 0.0f});
        SetContentHeight(300.0f);
        m_Scroll = m_View->get_gameObject()->AddComponent<ScrollRect>();
        m_Scroll->set_content(m_Content);
        // Tests run on the vertical axis alone unless they switch the horizontal one on
        // themselves.
        m_Scroll->set_horizontal(false);
    }
    // The x of 0 is relative to the stretched anchors, so it keeps the content exactly as wide as
    // its parent.
    void SetContentHeight(float height) { m_Content->set_sizeDelta(Vector2{0.0f, height}); }
    PointerEventData* PointerAtY(float screenY)
    {
        PointerEventData* data = Pointer();
        data->position = Vector2{320.0f, screenY};
        return data;
    }
    // A press at the view's centre dragged by dy screen units, still held.
    void DragBy(float dy)
    {
        // Press and drag start share one point, so the whole of dy counts as the drag's offset.
        // The drag stays open, so a test that wants the release must call OnEndDrag itself.
        m_Scroll->OnInitializePotentialDrag(PointerAtY(568.0f));
        m_Scroll->OnBeginDrag(PointerAtY(568.0f));
        m_Scroll->OnDrag(PointerAtY(568.0f + dy));
    }
    // Positive values mean the content has scrolled up, negative ones that its top hangs below the
    // view's top edge.
    float ContentY() { return m_Content->get_anchoredPosition().y; }
    // A vertical bar beside the view, in the scroll rect.
    Scrollbar* MakeVerticalBar()
    {
        // The bar's centre is 60 right of the view's, so its 20-unit width starts at the view's
        // right edge, 50 from the centre. BottomToTop makes the value 1 mean the top, as the
        // vertical normalized position does.
        auto* bar = MakeControl<Scrollbar>("Scrollbar", Vector2{60.0f, 0.0f}, Vector2{20.0f, 100.0f}, m_View);
        bar->set_direction(Scrollbar::Direction::BottomToTop);
        return bar;
    }

    RectTransform* m_View = nullptr;
    RectTransform* m_Content = nullptr;
    ScrollRect* m_Scroll = nullptr;
};

TEST_F(ScrollRects, APullPastTheTopFollowsByTheMovementRule)
{
    struct Case
    {
        Movement movement;
        float contentY;
    };
    // Dragging down 50 pulls the content's top 50 below the view's.
    const Case cases[] = {
        {Movement::Elastic, -kPulledOvershoot}, {Movement::Clamped, 0.0f}, {Movement::Unrestricted, -50.0f}};
    for (const Case& c : cases)
    {
        // Each case must start from the top, or the overshoot left by the case before would add to
        // this drag.
        m_Content->set_anchoredPosition(Vector2{0.0f, 0.0f});
        m_Scroll->set_movementType(c.movement);
        DragBy(-50.0f);
        EXPECT_NEAR(ContentY(), c.contentY, 1e-3f) << int(c.movement);
        // Ending the drag keeps the next case from starting while this one is still held.
        m_Scroll->OnEndDrag(PointerAtY(518.0f));
    }
    // By hand: 50 x 0.55 / 100 = 0.275, and 1 - 1 / 1.275 = 0.2157, which is 21.57 of the view's
    // 100 units. This checks the constant itself, which the cases above rely on.
    EXPECT_NEAR(kPulledOvershoot, 21.57f, 0.01f);
    // RubberDelta takes the overstretch and the view's size and keeps the sign of the pull.
    EXPECT_NEAR(ScrollRect::RubberDelta(-50.0f, 100.0f), -kPulledOvershoot, 1e-4f);
}

TEST_F(ScrollRects, AReleasedPullSpringsBackOnUnscaledTime)
{
    // With scaled time stopped, a spring that ran on it would leave the content hanging where the
    // release left it.
    GetTimeManager().SetTimeScale(0.0f);
    DragBy(-50.0f);
    m_Scroll->OnEndDrag(PointerAtY(518.0f));
    Frame(0.05);
    const float halfway = ContentY();
    // One frame must move the content part of the way: neither stuck at the pull nor snapped to
    // the edge.
    EXPECT_GT(halfway, -kPulledOvershoot);
    EXPECT_LT(halfway, 0.0f);
    // Sixty frames of 0.05 make three unscaled seconds, enough for the spring to settle within
    // 0.01.
    for (int i = 0; i < 60; ++i)
        Frame(0.05);
    EXPECT_NEAR(ContentY(), 0.0f, 0.01f);
}

TEST_F(ScrollRects, AReleaseGlidesOnDeceleratingAndStopsBelowOneUnitASecond)
{
    // 9900 hidden units leave room for the glide to end by slowing down and not by meeting the
    // bottom edge.
    SetContentHeight(10000.0f);
    Frame();
    m_Scroll->set_velocity(Vector2{0.0f, 1000.0f});
    for (int i = 0; i < 60; ++i)
        Frame(1.0 / 60.0);
    // After one second 13.5% of the speed is left: 1000 x 0.135 = 135.
    EXPECT_NEAR(m_Scroll->get_velocity().y, 135.0f, 1.0f);
    // At that rate the speed drops under 1 after about 3.5 seconds, as 0.135 to the power 3.45 is
    // about 0.001, so five seconds in all are enough.
    for (int i = 0; i < 240; ++i)
        Frame(1.0 / 60.0);
    EXPECT_EQ(m_Scroll->get_velocity().y, 0.0f);
    const float stopped = ContentY();
    EXPECT_GT(stopped, 400.0f);
    Frame(1.0 / 60.0);
    // The comparison is exact because the speed has been set to zero, not merely become small.
    EXPECT_EQ(ContentY(), stopped);
}

TEST_F(ScrollRects, ADecelerationRateOfNoneStopsAtOnceAndOfAllNeverSlows)
{
    SetContentHeight(10000.0f);
    Frame();
    m_Scroll->set_decelerationRate(0.0f);
    m_Scroll->set_velocity(Vector2{0.0f, 1000.0f});
    Frame(1.0 / 60.0);
    EXPECT_EQ(m_Scroll->get_velocity().y, 0.0f);
    // The content has not moved at all, so the speed is reduced before it is applied to the
    // position; the other order would have moved it by 1000 / 60, about 16.7 units.
    EXPECT_EQ(ContentY(), 0.0f);

    m_Scroll->set_decelerationRate(1.0f);
    m_Scroll->set_velocity(Vector2{0.0f, 1000.0f});
    for (int i = 0; i < 60; ++i)
        Frame(1.0 / 60.0);
    EXPECT_EQ(m_Scroll->get_velocity().y, 1000.0f);
    // A full second at 1000 units a second, still far from the end of the 9900 hidden units.
    EXPECT_NEAR(ContentY(), 1000.0f, 0.1f);
}

TEST_F(ScrollRects, TheWheelScrollsByTheSensitivityAlongTheOnlyAxisThatMoves)
{
    // Turning the wheel by -30 in y moves the content up by 30, so y is negated. With one axis
    // enabled, the larger wheel component drives it: in {-30, 10} the sideways -30 wins and is
    // used without the negation, giving y = -30.
    struct Case
    {
        bool horizontal;
        Movement movement;
        float sensitivity;
        Vector2 wheel;
        Vector2 content;
    };
    // The content is 300 by 300; its top sits at the view's top.
    const Case cases[] = {
        {false, Movement::Elastic, 1.0f, Vector2{0.0f, -30.0f}, Vector2{0.0f, 30.0f}},
        {false, Movement::Elastic, 2.0f, Vector2{0.0f, -30.0f}, Vector2{0.0f, 60.0f}},
        // A sideways wheel turns a list that only moves vertically.
        {false, Movement::Elastic, 1.0f, Vector2{-30.0f, 10.0f}, Vector2{0.0f, -30.0f}},
        // Past the top: elastic goes there, clamped stops at the edge.
        {false, Movement::Elastic, 1.0f, Vector2{0.0f, 30.0f}, Vector2{0.0f, -30.0f}},
        {false, Movement::Clamped, 1.0f, Vector2{0.0f, 30.0f}, Vector2{0.0f, 0.0f}},
        // The usual wheel turns a scroll rect that only moves horizontally.
        {true, Movement::Elastic, 1.0f, Vector2{0.0f, 30.0f}, Vector2{-30.0f, 0.0f}},
    };
    // The width adds to the view's 100, which makes 300 and gives the horizontal case something to
    // scroll.
    m_Content->set_sizeDelta(Vector2{200.0f, 300.0f});
    for (const Case& c : cases)
    {
        m_Content->set_anchoredPosition(Vector2{0.0f, 0.0f});
        m_Scroll->set_horizontal(c.horizontal);
        m_Scroll->set_vertical(!c.horizontal);
        m_Scroll->set_movementType(c.movement);
        m_Scroll->set_scrollSensitivity(c.sensitivity);
        PointerEventData* wheel = Pointer();
        wheel->scrollDelta = c.wheel;
        m_Scroll->OnScroll(wheel);
        const Vector2 moved = m_Content->get_anchoredPosition();
        // The index of the case in the table labels a failure.
        EXPECT_NEAR(moved.x, c.content.x, 1e-4f) << &c - cases;
        EXPECT_NEAR(moved.y, c.content.y, 1e-4f) << &c - cases;
    }
}

TEST_F(ScrollRects, AFrameWithoutTimeKeepsTheDragSpeed)
{
    Frame(); // the first layout rebuild
    DragBy(-20.0f);
    Frame(0.05);
    const Vector2 speed = m_Scroll->get_velocity();
    // Without this check the last comparison could pass with both speeds at zero.
    ASSERT_NE(speed.y, 0.0f);
    // A drag's speed comes from distance over frame time, so a frame of zero length has none to
    // offer and the earlier speed must stand.
    Frame(0.0);
    EXPECT_EQ(m_Scroll->get_velocity().y, speed.y);
}

TEST_F(ScrollRects, NormalizedPositionsMoveTheContentUnlessTheMoveIsTiny)
{
    Frame();
    // 1 is the top and 0 the bottom, so 0.5 lies 100 down the 200 hidden units.
    EXPECT_FLOAT_EQ(m_Scroll->get_verticalNormalizedPosition(), 1.0f);
    m_Scroll->set_verticalNormalizedPosition(0.5f);
    EXPECT_NEAR(ContentY(), 100.0f, 1e-3f);
    // 200 hidden units: 0.00004 is 0.008 units, 0.0001 is 0.02.
    m_Scroll->set_verticalNormalizedPosition(0.5f - 0.00004f);
    // The content stays exactly where it was; a move of 0.008 units is dropped.
    EXPECT_NEAR(ContentY(), 100.0f, 1e-4f);
    m_Scroll->set_verticalNormalizedPosition(0.5f - 0.0001f);
    EXPECT_NEAR(ContentY(), 100.02f, 1e-3f);

    // Content no larger than the view reads 0 or 1 only.
    SetContentHeight(50.0f);
    // The new height counts without a frame in between, so reading the position measures the
    // content afresh.
    EXPECT_EQ(m_Scroll->get_verticalNormalizedPosition(), 0.0f);
    EXPECT_EQ(m_Scroll->get_horizontalNormalizedPosition(), 0.0f);
}

TEST_F(ScrollRects, TheBarShowsTheViewsShareAndPositionAndAutoHideHidesItWhileTheContentFits)
{
    Scrollbar* bar = MakeVerticalBar();
    m_Scroll->set_verticalScrollbar(bar);
    Frame();
    // The bar's size is the visible share, 100 of 300 units.
    EXPECT_NEAR(bar->get_size(), 1.0f / 3.0f, 1e-4f);
    EXPECT_FLOAT_EQ(bar->get_value(), 1.0f);
    bar->set_value(0.0f);
    EXPECT_NEAR(ContentY(), 200.0f, 1e-3f) << "the bar sets the position";

    // The bar's visibility follows the bounds of the frame before.
    bar->set_value(1.0f);
    m_Scroll->set_verticalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHide);
    SetContentHeight(50.0f);
    Frame();
    Frame();
    EXPECT_FALSE(bar->get_gameObject()->get_activeSelf());
    EXPECT_FLOAT_EQ(bar->get_size(), 1.0f) << "content half the view's size";
    // Only 0.02 units taller than the view, yet that already counts as not fitting.
    SetContentHeight(100.02f);
    Frame();
    Frame();
    EXPECT_TRUE(bar->get_gameObject()->get_activeSelf());
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(ScrollRects, AnExpandingViewportTakesTheRoomOfAHiddenBar)
{
    // A viewport filling the view, the content in it, the bar at the right
    // edge: all children of the scroll rect.
    RectTransform* viewport = MakeRect("Viewport", m_View);
    // Passing false keeps the content's local layout, so it hangs from the viewport's top as it
    // did from the view's.
    m_Content->SetParent(viewport, false);
    Scrollbar* bar = MakeVerticalBar();
    RectTransform* barRect = Moxtar::As<RectTransform>(bar->get_transform());
    barRect->set_anchorMin(Vector2{1.0f, 0.0f});
    barRect->set_anchorMax(Vector2{1.0f, 1.0f});
    barRect->set_pivot(Vector2{1.0f, 1.0f});
    barRect->set_sizeDelta(Vector2{20.0f, 0.0f});
    barRect->set_anchoredPosition(Vector2{0.0f, 0.0f});
    // A permanent horizontal bar along the bottom, shortened beside the
    // vertical one.
    auto* across = MakeControl<Scrollbar>("Across", Vector2{0.0f, 0.0f}, Vector2{0.0f, 20.0f}, m_View);
    RectTransform* acrossRect = Moxtar::As<RectTransform>(across->get_transform());
    acrossRect->set_anchorMin(Vector2{0.0f, 0.0f});
    acrossRect->set_anchorMax(Vector2{1.0f, 0.0f});
    // With the pivot at the left end, a shorter bar gives way at the right, where the vertical bar
    // stands.
    acrossRect->set_pivot(Vector2{0.0f, 0.0f});
    m_Scroll->set_viewport(viewport);
    m_Scroll->set_verticalScrollbar(bar);
    m_Scroll->set_horizontalScrollbar(across);
    // Negative spacing lets the viewport reach 3 units under the bar, so it loses 20 - 3 = 17
    // units of width.
    m_Scroll->set_verticalScrollbarSpacing(-3.0f);
    m_Scroll->set_verticalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport);
    // Frames with the canvas update, where the layout passes run.
    auto frames = [this] {
        // Two rounds are needed because visibility follows the bounds measured in the frame
        // before.
        for (int i = 0; i < 2; ++i)
        {
            Frame();
            Update();
        }
    };
    SetContentHeight(50.0f);
    frames();
    EXPECT_FALSE(bar->get_gameObject()->get_activeSelf());
    EXPECT_EQ(viewport->get_sizeDelta().x, 0.0f) << "the view spans the whole width";
    EXPECT_EQ(acrossRect->get_sizeDelta().x, 0.0f) << "so does the horizontal bar";

    SetContentHeight(300.0f);
    frames();
    EXPECT_TRUE(bar->get_gameObject()->get_activeSelf());
    EXPECT_FLOAT_EQ(viewport->get_sizeDelta().x, -17.0f) << "narrower by the bar and its spacing";
    EXPECT_FLOAT_EQ(acrossRect->get_sizeDelta().x, -17.0f) << "the horizontal bar by the same";
    EXPECT_TRUE(across->get_gameObject()->get_activeSelf()) << "a permanent bar stays";
}

TEST_F(ScrollRects, AnExpandingBarOutsideTheScrollRectOnlyHides)
{
    RectTransform* viewport = MakeRect("Viewport", m_View);
    m_Content->SetParent(viewport, false);
    // The bar hangs from the canvas, not the scroll rect, so the viewport cannot trade room with
    // it and the mode falls back to plain hiding.
    auto* bar = MakeControl<Scrollbar>("Scrollbar", Vector2{60.0f, 0.0f}, Vector2{20.0f, 100.0f}, m_Canvas);
    bar->set_direction(Scrollbar::Direction::BottomToTop);
    m_Scroll->set_viewport(viewport);
    m_Scroll->set_verticalScrollbar(bar);
    m_Scroll->set_verticalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport);
    // Taken before any frame runs, so a layout pass that resized the viewport would show up below.
    const Vector2 viewSize = viewport->get_sizeDelta();
    auto frames = [this] {
        for (int i = 0; i < 2; ++i)
        {
            Frame();
            Update();
        }
    };
    SetContentHeight(50.0f);
    frames();
    EXPECT_FALSE(bar->get_gameObject()->get_activeSelf());
    SetContentHeight(300.0f);
    frames();
    EXPECT_TRUE(bar->get_gameObject()->get_activeSelf());
    EXPECT_TRUE(Vector2::op_Equality(viewport->get_sizeDelta(), viewSize)) << "the view keeps its size";
}

TEST_F(ScrollRects, TheLayoutElementHasNoSizeWishes)
{
    // A size of -1 stands for no wish, so the scroll rect asks its parent's layout for nothing,
    // whatever its content measures.
    EXPECT_EQ(m_Scroll->get_minWidth(), -1.0f);
    EXPECT_EQ(m_Scroll->get_preferredHeight(), -1.0f);
    EXPECT_EQ(m_Scroll->get_flexibleWidth(), -1.0f);
    EXPECT_EQ(m_Scroll->get_layoutPriority(), -1);
}
} // namespace
} // namespace UITests
