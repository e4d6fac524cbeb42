// The push button: when a click or a submit raises its click event, and the
// pressed flash a submit shows.
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/Tests/ControlTestSupport.h"
#include "Runtime/Core/Time/TimeManager.h"

namespace UITests
{
namespace
{
using OrvexEngine::Events::ListenerAction;
using OrvexEngine::UI::Button;
using OrvexEngine::UI::ColorBlock;

// The button the listener of the next click switches off, or null.
Button* gSwitchedOffByClick = nullptr;

// Each click adds one entry to the script log, which is what Clicks() counts. The switch-off runs
// inside the click event, so a submit that raised it is still under way when the button turns
// non-interactable.
void CountClick()
{
    ScriptLog().push_back("click");
    if (gSwitchedOffByClick != nullptr)
        gSwitchedOffByClick->set_interactable(false);
}

using State = Button::SelectionState;

// The list is a function-local static, built on first use and shared by the whole run, so TearDown
// has to empty it.
std::vector<State>& ShownStates()
{
    static std::vector<State> states;
    return states;
}

// Records each state it shows.
class RecordingButton : public Button
{
public:
    void DoStateTransition(SelectionState state, bool instant) override
    {
        // Recorded before the base class acts, so the list keeps the order in which states were
        // asked for, whether they show at once or fade.
        ShownStates().push_back(state);
        Button::DoStateTransition(state, instant);
    }
};
const auto s_RecordingButton =
    Moxtar::ClassBuilder<RecordingButton>(kTestImage, kTestNamespace, "RecordingButton").Parent<Button>();

class Buttons : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        m_Button = MakeControl<Button>("Button");
        m_Button->get_onClick()->AddListener(ListenerAction<>::Create<&CountClick>());
    }
    void TearDown() override
    {
        // The pointer would outlive this test's button, and the next test's click would reach
        // through it.
        gSwitchedOffByClick = nullptr;
        ShownStates().clear();
        ControlTest::TearDown();
    }
    size_t Clicks() const { return ScriptLog().size(); }
    // Only the pressed colour leaves the defaults, so a falling red channel on a white button
    // shows the pressed tint at work.
    static ColorBlock PressedInBlue(float fadeDuration)
    {
        ColorBlock colors = InstantColors();
        colors.set_pressedColor(Color{0.0f, 0.0f, 1.0f, 1.0f});
        colors.set_fadeDuration(fadeDuration);
        return colors;
    }

    Button* m_Button = nullptr;
};

TEST_F(Buttons, APrimaryClickOnAUsableButtonRaisesTheClickOnce)
{
    m_Button->OnPointerClick(Pointer(PointerEventData::InputButton::Right));
    m_Button->OnPointerClick(Pointer(PointerEventData::InputButton::Middle));
    EXPECT_EQ(Clicks(), 0u);
    m_Button->OnPointerClick(Pointer());
    EXPECT_EQ(Clicks(), 1u);

    m_Button->set_interactable(false);
    m_Button->OnPointerClick(Pointer());
    m_Button->OnSubmit(nullptr);
    // Usable again before the object goes inactive, so the last click is refused for inactivity
    // alone.
    m_Button->set_interactable(true);
    m_Button->get_gameObject()->SetActive(false);
    m_Button->OnPointerClick(Pointer());
    EXPECT_EQ(Clicks(), 1u) << "neither a non-interactable nor an inactive button raises";
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(Buttons, ASubmitWithoutFadeTimeShowsPressedAndRestoresTheStoredStateAtTheFirstStep)
{
    auto* button = MakeControl<RecordingButton>("Recorded", Vector2{0.0f, 100.0f});
    button->get_onClick()->AddListener(ListenerAction<>::Create<&CountClick>());
    ColorBlock colors = PressedInBlue(0.0f);
    colors.set_highlightedColor(Color{0.0f, 1.0f, 0.0f, 1.0f});
    button->set_colors(colors);
    button->OnPointerEnter(Pointer());
    // Entering the button shows states too; dropping them leaves only what the submit causes.
    ShownStates().clear();

    button->OnSubmit(nullptr);
    EXPECT_EQ(Clicks(), 1u);
    EXPECT_EQ(ShownStates(), (std::vector<State>{State::Pressed, State::Highlighted})) << "without waiting a frame";
    EXPECT_TRUE(NearColor(colors.get_highlightedColor(), Shown(button)));
}

TEST_F(Buttons, ASubmitFlashesPressedForTheFadeTimeEvenWhileTimeStands)
{
    m_Button->set_colors(PressedInBlue(0.3f));
    // At scale 0 scaled time stands still, so the fades can only end if they run on unscaled time.
    GetTimeManager().SetTimeScale(0.0f);
    m_Button->OnSubmit(nullptr);
    // 0.1 s of a 0.3 s fade takes red a third of the way from 1 to 0, to about 0.67, just under
    // the limit.
    Frame(0.1);
    EXPECT_LT(Shown(m_Button).r, 0.7f) << "on its way to the pressed blue";
    // A second submit runs a fade of its own; both end on their time.
    m_Button->OnSubmit(nullptr);
    // Ten frames make 1 s, longer than the 0.3 s to blue and the 0.3 s back to white together.
    for (int i = 0; i < 10; ++i)
        Frame(0.1);
    EXPECT_EQ(Clicks(), 2u);
    EXPECT_TRUE(NearColor(Color{1.0f, 1.0f, 1.0f, 1.0f}, Shown(m_Button)));
}

TEST_F(Buttons, ASubmitWhoseListenerSwitchesTheButtonOffShowsDisabledWithoutAFlash)
{
    ColorBlock colors = PressedInBlue(0.3f);
    colors.set_disabledColor(Color{1.0f, 0.0f, 0.0f, 1.0f});
    m_Button->set_colors(colors);
    gSwitchedOffByClick = m_Button;
    m_Button->OnSubmit(nullptr);
    EXPECT_EQ(Clicks(), 1u);
    Frame(0.1);
    const Color fading = Shown(m_Button);
    EXPECT_LT(fading.g, 0.9f) << "on its way to the disabled red";
    // From white to red, green and blue fall together. A pressed flash would hold blue at 1 while
    // green fell, so equal channels rule it out.
    EXPECT_FLOAT_EQ(fading.b, fading.g) << "no blue of a pressed flash";
    Frame(0.5);
    EXPECT_TRUE(NearColor(Color{1.0f, 0.0f, 0.0f, 1.0f}, Shown(m_Button)));
}
} // namespace
} // namespace UITests
