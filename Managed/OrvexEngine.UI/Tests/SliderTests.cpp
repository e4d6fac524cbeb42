// The slider: clamping and whole numbers, how fill and handle show the value
// in each direction, presses, drags and move events.
#include "Managed/OrvexEngine.UI/Controls/Slider.h"
#include "Managed/OrvexEngine.UI/EventSystem/EventSystem.h"
#include "Managed/OrvexEngine.UI/Tests/ControlTestSupport.h"

namespace UITests
{
namespace
{
using OrvexEngine::RectTransform;
using OrvexEngine::EventSystems::AxisEventData;
using OrvexEngine::EventSystems::MoveDirection;
using OrvexEngine::UI::Image;
using OrvexEngine::UI::Slider;

// The listener is a lambda used as a template argument, so it can capture nothing and cannot reach
// the fixture. It writes to this static list instead, which outlives a single test and has to be
// emptied between tests.
std::vector<float>& SliderValues()
{
    static std::vector<float> values;
    return values;
}

// A 200 x 20 slider at the canvas's centre (screen x 220 to 420): a fill
// area and a handle area spanning it, a fill and a 20-unit handle in them.
class Sliders : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        m_Slider = MakeControl<Slider>("Slider", Vector2{0.0f, 0.0f}, Vector2{200.0f, 20.0f});
        RectTransform* own = Moxtar::As<RectTransform>(m_Slider->get_transform());
        m_Fill = Stretched("Fill", Stretched("Fill Area", own));
        m_Handle = Stretched("Handle", Stretched("Handle Slide Area", own));
        // The slider brings the handle's two x anchors together at the value, so the 20 here
        // becomes its whole width. Vertically the anchors stay apart, and 0 keeps the handle as
        // tall as its area.
        m_Handle->set_sizeDelta(Vector2{20.0f, 0.0f});
        m_Slider->set_fillRect(m_Fill);
        m_Slider->set_handleRect(m_Handle);
        // The listener is added last, so the list holds only what a test itself causes.
        m_Slider->get_onValueChanged()->AddListener(
            OrvexEngine::Events::ListenerAction<float>::Create<[](float value) { SliderValues().push_back(value); }>());
    }
    void TearDown() override
    {
        SliderValues().clear();
        ControlTest::TearDown();
    }
    // A child filling its parent.
    RectTransform* Stretched(const char* name, RectTransform* parent)
    {
        RectTransform* rect = MakeRect(name, parent);
        rect->set_anchorMin(Vector2{0.0f, 0.0f});
        rect->set_anchorMax(Vector2{1.0f, 1.0f});
        // With the anchors on the parent's corners, sizeDelta is added to the parent's size, so it
        // must be zero for an exact fit.
        rect->set_sizeDelta(Vector2{0.0f, 0.0f});
        return rect;
    }
    PointerEventData* PointerAt(float screenX,
                                PointerEventData::InputButton button = PointerEventData::InputButton::Left)
    {
        PointerEventData* data = Pointer(button);
        // The height stays the same for all presses and drags, so only x decides the value.
        data->position = Vector2{screenX, 568.0f};
        return data;
    }

    Slider* m_Slider = nullptr;
    RectTransform* m_Fill = nullptr;
    RectTransform* m_Handle = nullptr;
};

TEST_F(Sliders, WholeNumbersRoundHalvesToEvenWithinTheRange)
{
    m_Slider->set_maxValue(10.0f);
    m_Slider->set_wholeNumbers(true);
    struct Case
    {
        float input;
        float value;
    };
    // Rounding halves away from zero would turn 2.5 into 3; to even it gives 2, while 3.5 gives 4.
    // 12 and -1 are cut to the ends of the range 0 to 10. Each result differs from the one before,
    // so each is announced.
    const Case cases[] = {{2.5f, 2.0f}, {3.5f, 4.0f}, {12.0f, 10.0f}, {-1.0f, 0.0f}};
    for (const Case& c : cases)
    {
        m_Slider->set_value(c.input);
        EXPECT_EQ(m_Slider->get_value(), c.value) << c.input;
    }
    EXPECT_EQ(SliderValues(), (std::vector<float>{2.0f, 4.0f, 10.0f, 0.0f}));
    m_Slider->set_value(0.2f);
    EXPECT_EQ(SliderValues().size(), 4u) << "0.2 rounds to the value it has";
}

TEST_F(Sliders, EnablingClampsTheStoredValueSilentlyAndAnAnimatedValueIsAnnouncedOnce)
{
    m_Slider->set_enabled(false);
    // Writing the field passes by set_value, so nothing is clamped or announced yet. Enabling then
    // cuts 5 to the maximum of 1 and moves the handle, still without an event.
    m_Slider->m_Value = 5.0f;
    m_Slider->set_enabled(true);
    EXPECT_EQ(m_Slider->get_value(), 1.0f);
    EXPECT_FLOAT_EQ(m_Handle->get_anchorMin().x, 1.0f);
    EXPECT_TRUE(SliderValues().empty());

    // An animation wrote the value; the fill still shows the old one.
    m_Slider->m_Value = 0.4f;
    // The slider tells a change by comparing the value with what the fill shows: 1 against 0.4
    // here, so it announces and moves the fill. On the second call both are 0.4 and nothing is
    // sent.
    m_Slider->OnDidApplyAnimationProperties();
    EXPECT_EQ(SliderValues(), std::vector<float>{0.4f});
    EXPECT_FLOAT_EQ(m_Fill->get_anchorMax().x, 0.4f);
    m_Slider->OnDidApplyAnimationProperties();
    EXPECT_EQ(SliderValues().size(), 1u) << "the fill shows it now";
}

TEST_F(Sliders, TheFillAndTheHandleShowTheValueFromTheDirectionsStart)
{
    m_Slider->set_direction(Slider::Direction::RightToLeft);
    m_Slider->set_value(0.25f);
    // From the right, 0.25 lies at 1 - 0.25 = 0.75. The handle sits on that point and the fill
    // runs from there to 1.
    EXPECT_FLOAT_EQ(m_Handle->get_anchorMin().x, 0.75f);
    EXPECT_FLOAT_EQ(m_Handle->get_anchorMax().x, 0.75f);
    EXPECT_FLOAT_EQ(m_Fill->get_anchorMin().x, 0.75f);
    EXPECT_FLOAT_EQ(m_Fill->get_anchorMax().x, 1.0f);

    m_Slider->set_direction(Slider::Direction::BottomToTop);
    EXPECT_FLOAT_EQ(m_Handle->get_anchorMin().y, 0.25f);
    EXPECT_FLOAT_EQ(m_Fill->get_anchorMax().y, 0.25f);
    // The fill's x anchors had been driven from the right; after the change of axis they must span
    // the full width again.
    EXPECT_FLOAT_EQ(m_Fill->get_anchorMax().x, 1.0f);

    // A filled image shows the value as its amount and keeps full anchors.
    Image* fillImage = m_Fill->get_gameObject()->AddComponent<Image>();
    fillImage->set_type(Image::Type::Filled);
    // The image was added after the slider got this rect. Taking the rect away and giving it back
    // makes the slider look for an image on it again.
    m_Slider->set_fillRect(nullptr);
    m_Slider->set_fillRect(m_Fill);
    m_Slider->set_value(0.6f);
    EXPECT_FLOAT_EQ(fillImage->get_fillAmount(), 0.6f);
    EXPECT_FLOAT_EQ(m_Fill->get_anchorMax().y, 1.0f);

    // Without a range the value reads at the start.
    m_Slider->set_minValue(1.0f);
    EXPECT_EQ(m_Slider->get_normalizedValue(), 0.0f);
    EXPECT_FLOAT_EQ(m_Handle->get_anchorMin().y, 0.0f);
}

TEST_F(Sliders, APressOnTheHandleKeepsItsGripAndOneBesideItJumps)
{
    m_Slider->set_value(0.5f);
    // Drops the event from setting 0.5, so an empty list after the press shows that gripping the
    // handle changed nothing.
    SliderValues().clear();
    // The handle spans screen x 310 to 330; the press grips it 5 right of its centre.
    m_Slider->OnPointerDown(PointerAt(325.0f));
    EXPECT_TRUE(SliderValues().empty());
    // The grip of 5 is taken off first: 345 - 5 = 340, and (340 - 220) / 200 = 0.6. Without it the
    // value would be 0.625.
    m_Slider->OnDrag(PointerAt(345.0f));
    EXPECT_FLOAT_EQ(m_Slider->get_value(), 0.6f);

    // The handle now spans 330 to 350, so 400 is beside it and no grip applies: (400 - 220) / 200
    // = 0.9.
    m_Slider->OnPointerDown(PointerAt(400.0f));
    EXPECT_FLOAT_EQ(m_Slider->get_value(), 0.9f);

    m_Slider->OnPointerDown(PointerAt(240.0f, PointerEventData::InputButton::Right));
    m_Slider->OnDrag(PointerAt(240.0f, PointerEventData::InputButton::Right));
    EXPECT_FLOAT_EQ(m_Slider->get_value(), 0.9f) << "the right button moves nothing";
}

TEST_F(Sliders, MovesAlongTheAxisStepTheValueAndAcrossItNavigate)
{
    auto* move = AxisEventData::New(MakeEventSystem());
    move->set_moveDir(MoveDirection::Right);
    m_Slider->OnMove(move);
    // One move steps a tenth of the range from 0 to 1.
    EXPECT_FLOAT_EQ(m_Slider->get_value(), 0.1f);
    move->set_moveDir(MoveDirection::Left);
    m_Slider->OnMove(move);
    EXPECT_FLOAT_EQ(m_Slider->get_value(), 0.0f);

    auto* above = MakeControl<OrvexEngine::UI::Selectable>("Above", Vector2{0.0f, 100.0f});
    move->set_moveDir(MoveDirection::Up);
    // The slider is selected first so that the move has a selection to hand on. Up runs across a
    // horizontal slider: the value stays 0 and the selection goes to the control above.
    m_Slider->Select();
    m_Slider->OnMove(move);
    EXPECT_EQ(m_Slider->get_value(), 0.0f);
    EXPECT_EQ(OrvexEngine::EventSystems::EventSystem::get_current()->get_currentSelectedGameObject(),
              above->get_gameObject());
}
} // namespace
} // namespace UITests
