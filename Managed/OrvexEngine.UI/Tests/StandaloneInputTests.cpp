// The standalone input module: navigation, submit and cancel for the
// selection from the input manager's axes and buttons, with the repeat of
// held input, and its activation.
#include "Managed/OrvexEngine.UI/EventSystem/StandaloneInputModule.h"
#include "Managed/OrvexEngine.UI/Tests/EventTestFixture.h"
#include "Runtime/Player/Input/KeyNames.h"

#include <cstdio>

namespace UITests
{
namespace
{
using Log = std::vector<std::string>;
using Events::AxisEventData;
using Events::BaseEventData;
using Events::StandaloneInputModule;

const char* const kDirections[] = {"Left", "Up", "Right", "Down", "None"};

// Records "update", "move <direction> <x> <y>", "submit" and "cancel"; uses
// the update event when told to.
class NavigationHandler : public OrvexEngine::MoxtarBehaviour,
                          public Events::IUpdateSelectedHandler,
                          public Events::IMoveHandler,
                          public Events::ISubmitHandler,
                          public Events::ICancelHandler
{
public:
    void OnUpdateSelected(BaseEventData* eventData) override
    {
        ScriptLog().push_back("update");
        if (usesUpdate)
            eventData->Use();
    }
    void OnMove(AxisEventData* eventData) override
    {
        char line[64];
        std::snprintf(line, sizeof(line), "move %s %g %g", kDirections[int(eventData->moveDir)],
                      eventData->moveVector.x, eventData->moveVector.y);
        ScriptLog().push_back(line);
    }
    void OnSubmit(BaseEventData*) override { ScriptLog().push_back("submit"); }
    void OnCancel(BaseEventData*) override { ScriptLog().push_back("cancel"); }

    bool usesUpdate;
};
const auto s_NavigationHandler =
    Moxtar::ClassBuilder<NavigationHandler>(kTestImage, kTestNamespace, "NavigationHandler")
        .Parent<OrvexEngine::MoxtarBehaviour>()
        .Implements<Events::IUpdateSelectedHandler>()
        .Implements<Events::IMoveHandler>()
        .Implements<Events::ISubmitHandler>()
        .Implements<Events::ICancelHandler>();

const char* const kButtons[] = {"Left", "Right", "Middle"};

// Records "<object> down <button>", "up", "click <button> <clickCount>",
// "begin drag", "drag", "end drag" and "scroll <x> <y>".
class MouseRecorder : public OrvexEngine::MoxtarBehaviour,
                      public Events::IPointerDownHandler,
                      public Events::IPointerUpHandler,
                      public Events::IPointerClickHandler,
                      public Events::IBeginDragHandler,
                      public Events::IDragHandler,
                      public Events::IEndDragHandler,
                      public Events::IScrollHandler
{
public:
    void OnPointerDown(PointerEventData* eventData) override { Record("down", eventData); }
    void OnPointerUp(PointerEventData* eventData) override { Record("up", eventData); }
    void OnPointerClick(PointerEventData* eventData) override
    {
        Record("click", eventData, " " + std::to_string(eventData->clickCount));
    }
    void OnBeginDrag(PointerEventData* eventData) override { Record("begin drag", eventData); }
    void OnDrag(PointerEventData* eventData) override { Record("drag", eventData); }
    void OnEndDrag(PointerEventData* eventData) override { Record("end drag", eventData); }
    void OnScroll(PointerEventData* eventData) override
    {
        char amount[32];
        std::snprintf(amount, sizeof(amount), " %g %g", eventData->scrollDelta.x, eventData->scrollDelta.y);
        Record("scroll", eventData, amount);
    }

private:
    void Record(const char* what, PointerEventData* eventData, const std::string& tail = "")
    {
        ScriptLog().push_back(Moxtar::ToUTF8(get_gameObject()->get_name()) + " " + what + " " +
                              kButtons[int(eventData->button)] + tail);
    }
};
const auto s_MouseRecorder = Moxtar::ClassBuilder<MouseRecorder>(kTestImage, kTestNamespace, "MouseRecorder")
                                 .Parent<OrvexEngine::MoxtarBehaviour>()
                                 .Implements<Events::IPointerDownHandler>()
                                 .Implements<Events::IPointerUpHandler>()
                                 .Implements<Events::IPointerClickHandler>()
                                 .Implements<Events::IBeginDragHandler>()
                                 .Implements<Events::IDragHandler>()
                                 .Implements<Events::IEndDragHandler>()
                                 .Implements<Events::IScrollHandler>();

// A forced standalone module in place of the touch module, with the selection
// on an object that records its navigation events.
class StandaloneInputTest : public EventTest
{
protected:
    void SetUp() override
    {
        EventTest::SetUp();
        m_Module->set_enabled(false);
        m_Standalone = Add<StandaloneInputModule>(m_EventSystem->get_gameObject());
        m_Standalone->set_forceModuleActive(true);
        m_Selected = MakeObject("Selected");
        m_Handler = Add<NavigationHandler>(m_Selected);
        m_EventSystem->set_firstSelectedGameObject(m_Selected);
        // A stick whose raw readings are the positions the test sets.
        for (int axis = 0; axis < 2; ++axis)
        {
            InputAxis& stick = m_Input->GetAxes().emplace_back(EngineString(axis == 0 ? "Stick X" : "Stick Y"));
            stick.type = InputAxis::kJoystickAxis;
            stick.axis = axis;
            stick.dead = 0.0f;
            stick.sensitivity = 1.0f;
        }
        // The module becomes current, which selects the first selected object.
        InputFrame();
        ASSERT_EQ(m_EventSystem->get_currentInputModule(), m_Standalone);
        ASSERT_EQ(m_EventSystem->get_currentSelectedGameObject(), m_Selected);
        ScriptLog().clear();
    }

    void TearDown() override
    {
        EXPECT_EQ(m_Console.Text(), "");
        EventTest::TearDown();
    }

    // One frame of the keys now held, as the player loop frames input; the
    // frame's log is returned and cleared.
    Log InputFrame(double seconds = 0.02)
    {
        m_Input->ProcessInput(float(seconds));
        Frame(seconds);
        m_Input->InputEndFrame();
        Log frame = ScriptLog();
        ScriptLog().clear();
        return frame;
    }
    void Key(const char* name, bool down) { m_Input->SetKeyState(StringToKey(name), down); }

    StandaloneInputModule* m_Standalone = nullptr;
    OrvexEngine::GameObject* m_Selected = nullptr;
    NavigationHandler* m_Handler = nullptr;
};

TEST_F(StandaloneInputTest, HoldingADirectionMovesAtOnceAfterTheRepeatDelayThenAtTheRepeatRate)
{
    Key("right", true);
    // Frames just short of each limit and just past it.
    const double steps[] = {0.02, 0.1, 0.1, 0.1, 0.1, 0.099, 0.002, 0.099, 0.002, 0.098, 0.003};
    double elapsed = -steps[0];
    std::vector<double> moves;
    for (double step : steps)
    {
        elapsed += step;
        const Log frame = InputFrame(step);
        for (const std::string& entry : frame)
            if (entry.rfind("move", 0) == 0)
            {
                EXPECT_EQ(entry, "move Right 1 0");
                moves.push_back(elapsed);
            }
    }
    ASSERT_EQ(moves.size(), 4u);
    const double expected[] = {0.0, 0.501, 0.6, 0.7};
    for (size_t i = 0; i < moves.size(); ++i)
        EXPECT_NEAR(moves[i], expected[i], 0.0035) << i;
    EXPECT_GT(moves[1], 0.5);

    // Letting go ends the series: a new press moves at once.
    Key("right", false);
    InputFrame(0.01);
    Key("right", true);
    EXPECT_EQ(InputFrame(0.01), (Log{"update", "move Right 1 0"}));
}

TEST_F(StandaloneInputTest, SubmitAndCancelInOneFrameGoSubmitFirstAndAUsedUpdateStopsNavigation)
{
    Key("return", true);
    Key("escape", true);
    EXPECT_EQ(InputFrame(), (Log{"update", "submit", "cancel"}));
    Key("return", false);
    Key("escape", false);
    InputFrame();

    m_Handler->usesUpdate = true;
    Key("right", true);
    Key("return", true);
    EXPECT_EQ(InputFrame(), (Log{"update"}));
    Key("right", false);
    Key("return", false);
    InputFrame();

    // Without navigation events only the update is sent, and the mouse still
    // reaches what it is over.
    m_Handler->usesUpdate = false;
    m_EventSystem->set_sendNavigationEvents(false);
    OrvexEngine::GameObject* button = MakeObject("Button");
    Add<PressHandler>(button);
    PlaceInColumn(0, button);
    m_Input->SetMousePosition(Vector2f(50.0f, 50.0f));
    Key("left", true);
    EXPECT_EQ(InputFrame(), (Log{"update", "Button enter"}));
}

TEST_F(StandaloneInputTest, ASmallStickMoveIsSentWithNoDirection)
{
    m_Standalone->set_horizontalAxis(u"Stick X"_s);
    m_Standalone->set_verticalAxis(u"Stick Y"_s);
    m_Input->SetJoystickPosition(1, 0, 0.5f);
    m_Input->SetJoystickPosition(1, 1, 0.3f);
    // Past the repeat rate's first 0.1 s: no button went down to move at once.
    EXPECT_EQ(InputFrame(0.2), (Log{"update", "move None 0.5 0.3"}));
}

TEST_F(StandaloneInputTest, AnUnforcedModuleNeedsAMouseAndActivatesOnInput)
{
    m_Standalone->set_forceModuleActive(false);
    EXPECT_FALSE(m_Standalone->IsModuleSupported()) << "this platform reports no mouse";
    EXPECT_FALSE(m_Standalone->ShouldActivateModule());
    Key("return", true);
    EXPECT_TRUE(m_Standalone->ShouldActivateModule());
    m_Input->InputEndFrame();
    EXPECT_FALSE(m_Standalone->ShouldActivateModule()) << "held, not pressed this frame";

    // Deactivation clears the selection; activation brings the first selected back.
    m_Standalone->DeactivateModule();
    EXPECT_EQ(m_EventSystem->get_currentSelectedGameObject(), nullptr);
    m_Standalone->ActivateModule();
    EXPECT_EQ(m_EventSystem->get_currentSelectedGameObject(), m_Selected);
}

TEST_F(StandaloneInputTest, TheMouseHoversPressesAndClicksAndAPressElsewhereClearsTheSelection)
{
    OrvexEngine::GameObject* button = MakeObject("Button");
    Add<PressHandler>(button);
    PlaceInColumn(0, button);
    m_Input->SetMousePosition(Vector2f(50.0f, 50.0f));
    EXPECT_EQ(InputFrame(), (Log{"update", "Button enter"}));
    Key("mouse 0", true);
    EXPECT_EQ(InputFrame(), (Log{"update", "Button down"}));
    EXPECT_EQ(m_EventSystem->get_currentSelectedGameObject(), nullptr) << "the button takes no selection";
    Key("mouse 0", false);
    EXPECT_EQ(InputFrame(), (Log{"Button up", "Button click 1"})) << "the pointer stays over the button";
    m_Input->SetMousePosition(Vector2f(250.0f, 50.0f));
    EXPECT_EQ(InputFrame(), (Log{"Button exit"}));

    // The diagnostic text: a heading with the module's type, an empty line,
    // then each pointer's id and data, the left button's first.
    const std::string text = Moxtar::ToUTF8(m_Standalone->ToString());
    EXPECT_EQ(text.rfind("<b>Pointer Input Module of type: </b>StandaloneInputModule\n\n<b>Pointer:</b> -1\n", 0), 0u)
        << text;
}

// The mouse's pointer data outlive a press, so quick presses on one object
// count up; a release over another object leaves everything hovered and
// enters again from the object under the pointer.
TEST_F(StandaloneInputTest, QuickMouseClicksCountUpAndAReleaseElsewhereEntersAnew)
{
    OrvexEngine::GameObject* panel = MakeObject("Panel");
    Add<PressHandler>(panel);
    OrvexEngine::GameObject* a = MakeObject("A", panel);
    Add<PressHandler>(a);
    PlaceInColumn(0, a);
    OrvexEngine::GameObject* b = MakeObject("B", panel);
    Add<PressHandler>(b);
    PlaceInColumn(1, b);
    m_Input->SetMousePosition(Vector2f(50.0f, 50.0f));
    EXPECT_EQ(InputFrame(), (Log{"update", "A enter", "Panel enter"}));
    Key("mouse 0", true);
    EXPECT_EQ(InputFrame(), (Log{"update", "A down"}));
    Key("mouse 0", false);
    EXPECT_EQ(InputFrame(), (Log{"A up", "A click 1"}));
    Key("mouse 0", true);
    EXPECT_EQ(InputFrame(), Log{"A down"});
    Key("mouse 0", false);
    EXPECT_EQ(InputFrame(), (Log{"A up", "A click 2"}));

    Key("mouse 0", true);
    InputFrame(0.5);
    Key("mouse 0", false);
    m_Input->SetMousePosition(Vector2f(150.0f, 50.0f));
    EXPECT_EQ(InputFrame(), (Log{"A up", "A exit", "Panel exit", "B enter", "Panel enter"}));
}

// The right and middle buttons are pointers of their own: each presses,
// clicks and drags with its own data; the wheel scrolls the nearest scroll
// handler under the pointer.
TEST_F(StandaloneInputTest, TheRightAndMiddleButtonsPressAndDragAndTheWheelScrolls)
{
    OrvexEngine::GameObject* target = MakeObject("Target");
    Add<MouseRecorder>(target);
    PlaceInColumn(0, target);
    m_Input->SetMousePosition(Vector2f(50.0f, 50.0f));
    InputFrame();
    Key("mouse 1", true);
    EXPECT_EQ(InputFrame(), (Log{"update", "Target down Right"}));
    EXPECT_EQ(m_Standalone->GetLastPointerEventData(Events::PointerInputModule::kMouseRightId)->get_pointerPress(),
              target);
    EXPECT_EQ(m_Standalone->GetLastPointerEventData(Events::PointerInputModule::kMouseLeftId)->get_pointerPress(),
              nullptr);
    Key("mouse 1", false);
    EXPECT_EQ(InputFrame(), (Log{"Target up Right", "Target click Right 1"}));

    Key("mouse 2", true);
    EXPECT_EQ(InputFrame(), Log{"Target down Middle"});
    m_Input->SetMousePosition(Vector2f(60.0f, 50.0f));
    EXPECT_EQ(InputFrame(), (Log{"Target begin drag Middle", "Target drag Middle"}));
    // The dragged object is the pressed one, so the release still clicks.
    Key("mouse 2", false);
    EXPECT_EQ(InputFrame(), (Log{"Target up Middle", "Target click Middle 1", "Target end drag Middle"}));

    OrvexEngine::GameObject* panel = MakeObject("Panel");
    Add<MouseRecorder>(panel);
    PlaceInColumn(1, MakeObject("Label", panel));
    m_Input->SetMousePosition(Vector2f(150.0f, 50.0f));
    m_Input->SetScrollDelta(Vector2f(0.0f, -3.0f));
    EXPECT_EQ(InputFrame(), Log{"Panel scroll Left 0 -3"});
    EXPECT_TRUE(InputFrame().empty()) << "the wheel stood still";
}
} // namespace
} // namespace UITests
