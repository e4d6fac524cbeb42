// The scrollbar: steps, where the handle sits for a value and size, drags
// and the paging of a press held beside the handle.
#include "Managed/OrvexEngine.UI/Controls/Scrollbar.h"
#include "Managed/OrvexEngine.UI/Tests/ControlTestSupport.h"

namespace UITests
{
namespace
{
using OrvexEngine::RectTransform;
using OrvexEngine::EventSystems::AxisEventData;
using OrvexEngine::EventSystems::MoveDirection;
using OrvexEngine::UI::Scrollbar;

std::vector<float>& ScrollbarValues()
{
    static std::vector<float> values;
    return values;
}

// A 200 x 20 bar at the canvas's centre (screen x 220 to 420) with a
// sliding area spanning it and the handle in that.
class Scrollbars : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        m_Bar = MakeControl<Scrollbar>("Scrollbar", Vector2{0.0f, 0.0f}, Vector2{200.0f, 20.0f});
        RectTransform* area = MakeRect("Sliding Area", Moxtar::As<RectTransform>(m_Bar->get_transform()));
        m_Handle = MakeRect("Handle", area);
        for (RectTransform* rect : {area, m_Handle})
        {
            rect->set_anchorMin(Vector2{0.0f, 0.0f});
            rect->set_anchorMax(Vector2{1.0f, 1.0f});
            rect->set_sizeDelta(Vector2{0.0f, 0.0f});
        }
        m_Bar->set_handleRect(m_Handle);
        m_Bar->get_onValueChanged()->AddListener(OrvexEngine::Events::ListenerAction<float>::Create<[](float value) {
            ScrollbarValues().push_back(value);
        }>());
    }
    void TearDown() override
    {
        ScrollbarValues().clear();
        ControlTest::TearDown();
    }
    PointerEventData* PointerAt(float screenX)
    {
        PointerEventData* data = Pointer();
        data->position = Vector2{screenX, 568.0f};
        return data;
    }

    Scrollbar* m_Bar = nullptr;
    RectTransform* m_Handle = nullptr;
};

TEST_F(Scrollbars, StepsQuantiseTheValueAndSizeTheMoves)
{
    m_Bar->set_numberOfSteps(5);
    struct Case
    {
        float input;
        float value;
    };
    // 0.3 x 4 = 1.2 goes to 1; 0.375 x 4 = 1.5 goes to the even 2.
    const Case cases[] = {{0.3f, 0.25f}, {0.375f, 0.5f}, {1.4f, 1.0f}};
    for (const Case& c : cases)
    {
        m_Bar->set_value(c.input);
        EXPECT_FLOAT_EQ(m_Bar->get_value(), c.value) << c.input;
    }

    // A raw value other than its step announces the step again.
    m_Bar->set_value(0.3f);
    ScrollbarValues().clear();
    m_Bar->set_value(0.26f);
    EXPECT_EQ(ScrollbarValues(), std::vector<float>{0.25f});

    auto* move = AxisEventData::New(MakeEventSystem());
    move->set_moveDir(MoveDirection::Right);
    m_Bar->OnMove(move);
    EXPECT_FLOAT_EQ(m_Bar->get_value(), 0.5f);
    m_Bar->set_numberOfSteps(0);
    m_Bar->OnMove(move);
    EXPECT_FLOAT_EQ(m_Bar->get_value(), 0.6f);
}

TEST_F(Scrollbars, TheHandleTakesItsSizeAtTheValuesShareOfTheRoomLeft)
{
    m_Bar->set_value(0.25f);
    EXPECT_FLOAT_EQ(m_Handle->get_anchorMin().x, 0.2f);
    EXPECT_FLOAT_EQ(m_Handle->get_anchorMax().x, 0.4f);
    EXPECT_FLOAT_EQ(m_Handle->get_anchorMax().y, 1.0f);
    m_Bar->set_direction(Scrollbar::Direction::TopToBottom);
    EXPECT_FLOAT_EQ(m_Handle->get_anchorMin().y, 0.6f);
    EXPECT_FLOAT_EQ(m_Handle->get_anchorMax().y, 0.8f);
    EXPECT_FLOAT_EQ(m_Handle->get_anchorMax().x, 1.0f);
}

TEST_F(Scrollbars, ADirectionWithItsLayoutTurnsTheBarOnANewAxisAndMirrorsItOnANewSense)
{
    auto* bar = Moxtar::As<RectTransform>(m_Bar->get_transform());
    auto* area = Moxtar::As<RectTransform>(m_Handle->get_parent());
    bar->set_pivot(Vector2{0.25f, 0.5f});
    area->set_anchorMin(Vector2{0.1f, 0.0f});
    area->set_anchorMax(Vector2{0.3f, 1.0f});
    area->set_anchoredPosition(Vector2{5.0f, 0.0f});
    auto same = [](Vector2 a, Vector2 b) { return Vector2::op_Equality(a, b); };

    m_Bar->SetDirection(Scrollbar::Direction::BottomToTop, false);
    EXPECT_EQ(m_Bar->get_direction(), Scrollbar::Direction::BottomToTop);
    EXPECT_TRUE(same(bar->get_sizeDelta(), Vector2{200.0f, 20.0f})) << "no layout asked for";
    m_Bar->SetDirection(Scrollbar::Direction::LeftToRight, false);

    // A new axis transposes the bar's pivot and size, keeping its place, and
    // the whole layout of its children.
    m_Bar->SetDirection(Scrollbar::Direction::BottomToTop, true);
    EXPECT_TRUE(same(bar->get_sizeDelta(), Vector2{20.0f, 200.0f}));
    EXPECT_TRUE(same(bar->get_pivot(), Vector2{0.5f, 0.25f}));
    EXPECT_TRUE(same(bar->get_anchoredPosition(), Vector2{0.0f, 0.0f}));
    EXPECT_TRUE(same(area->get_anchorMin(), Vector2{0.0f, 0.1f}));
    EXPECT_TRUE(same(area->get_anchorMax(), Vector2{1.0f, 0.3f}));
    EXPECT_TRUE(same(area->get_anchoredPosition(), Vector2{0.0f, 5.0f}));

    // A new sense on the same axis mirrors it along that axis only.
    m_Bar->SetDirection(Scrollbar::Direction::TopToBottom, true);
    EXPECT_TRUE(same(bar->get_sizeDelta(), Vector2{20.0f, 200.0f}));
    EXPECT_FLOAT_EQ(bar->get_pivot().x, 0.5f);
    EXPECT_FLOAT_EQ(bar->get_pivot().y, 0.75f);
    EXPECT_FLOAT_EQ(area->get_anchorMin().y, 0.7f);
    EXPECT_FLOAT_EQ(area->get_anchorMax().y, 0.9f);
    EXPECT_TRUE(same(area->get_anchoredPosition(), Vector2{0.0f, -5.0f}));
    EXPECT_FLOAT_EQ(area->get_anchorMin().x, 0.0f);
}

TEST_F(Scrollbars, ADragMovesTheHandleByItsGripAndAFullSizeHandleDoesNotMove)
{
    // The handle spans screen x 220 to 260; grip it 10 right of its centre.
    m_Bar->OnBeginDrag(PointerAt(250.0f));
    m_Bar->OnDrag(PointerAt(330.0f));
    // The handle's left edge goes to 300, 80 of the 160 it can travel.
    EXPECT_FLOAT_EQ(m_Bar->get_value(), 0.5f);

    m_Bar->set_size(1.0f);
    m_Bar->OnDrag(PointerAt(240.0f));
    EXPECT_FLOAT_EQ(m_Bar->get_value(), 0.5f);
    EXPECT_FLOAT_EQ(m_Handle->get_anchorMin().x, 0.0f);
    EXPECT_FLOAT_EQ(m_Handle->get_anchorMax().x, 1.0f);
}

TEST_F(Scrollbars, APressHeldBesideTheHandlePagesEachFrameUntilTheHandleReachesIt)
{
    PointerEventData* press = PointerAt(330.0f);
    m_Bar->OnPointerDown(press);
    for (int i = 0; i < 4; ++i)
        Frame();
    // The handle holds x 330 at 0.6 (316 to 356).
    EXPECT_EQ(ScrollbarValues(), (std::vector<float>{0.2f, 0.4f, 0.6f}));
    m_Bar->OnPointerUp(press);
    press->position = Vector2{410.0f, 568.0f};
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(m_Bar->get_value(), 0.6f) << "the repeat ended with the release";
    EXPECT_EQ(m_Console.Text(), "");
}
} // namespace
} // namespace UITests
