// The touch input module: presses, clicks, hover, drags and drops of the
// frame's touches, and the pointer rules it shares with other modules.
#include "Managed/OrvexEngine.UI/Tests/EventTestFixture.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/Settings/QualitySettings.h"

namespace UITests
{
namespace
{
using Log = std::vector<std::string>;
using Events::BaseInputModule;
using Events::MoveDirection;
using OrvexEngine::GameObject;
using Phase = OrvexEngine::TouchPhase;

TEST(MoveDirection, TheDeadZoneThenTheLongerAxisDecides)
{
    struct Case
    {
        float x, y;
        MoveDirection expected;
    };
    // 0.34 lies inside the dead zone of 0.6 (0.36); equal axes go vertical.
    const Case cases[] = {{0.5f, 0.3f, MoveDirection::None},
                          {0.5f, 0.5f, MoveDirection::Up},
                          {-0.7f, 0.2f, MoveDirection::Left},
                          {0.7f, -0.2f, MoveDirection::Right},
                          {0.2f, -0.7f, MoveDirection::Down}};
    for (const Case& c : cases)
        EXPECT_EQ(BaseInputModule::DetermineMoveDirection(c.x, c.y), c.expected) << c.x << ", " << c.y;
}

class TouchInputTest : public EventTest
{
protected:
    // No handler raised and nothing was refused.
    void TearDown() override
    {
        EXPECT_EQ(m_Console.Text(), "");
        EventTest::TearDown();
    }
    GameObject* Button(const char* name, int column, GameObject* parent = nullptr)
    {
        GameObject* button = MakeObject(name, parent);
        Add<PressHandler>(button);
        PlaceInColumn(column, button);
        return button;
    }
};

TEST_F(TouchInputTest, ATouchBegunAndEndedInOneFrameSendsDownUpClickThenExit)
{
    Button("Button", 0);
    EXPECT_EQ(TouchFrame({Finger(0, 50, Phase::Ended)}),
              (Log{"Button enter", "Button down", "Button up", "Button click 1", "Button exit"}));
    // The ended touch is forgotten.
    EXPECT_EQ(m_Module->GetLastPointerEventData(0), nullptr);
}

TEST_F(TouchInputTest, ATouchFirstSeenMovingIsAPressWithoutMovement)
{
    Button("Button", 0);
    EXPECT_EQ(TouchFrame({Finger(3, 50, Phase::Moved)}), (Log{"Button enter", "Button down"}));
    PointerEventData* data = m_Module->GetLastPointerEventData(3);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->delta.x, 0.0f);
    EXPECT_EQ(data->pressPosition.x, 50.0f);
    EXPECT_TRUE(m_Module->IsPointerOverGameObject(3));
    EXPECT_TRUE(m_EventSystem->IsPointerOverGameObject(3));
}

TEST_F(TouchInputTest, EveryTapStartsItsOwnSeriesOfClicks)
{
    Button("Button", 0);
    TouchFrame({Finger(0, 50, Phase::Began)});
    EXPECT_EQ(TouchFrame({Finger(0, 50, Phase::Ended)}), (Log{"Button up", "Button click 1", "Button exit"}));
    TouchFrame({Finger(0, 50, Phase::Began)}, 0.2);
    EXPECT_EQ(TouchFrame({Finger(0, 50, Phase::Ended)}), (Log{"Button up", "Button click 1", "Button exit"}));
}

TEST_F(TouchInputTest, MovingBetweenSiblingsLeavesTheParentEnteredAndALiftOffTheButtonIsNoClick)
{
    GameObject* panel = MakeObject("Panel");
    Add<PressHandler>(panel);
    Button("A", 0, panel);
    Button("B", 1, panel);
    EXPECT_EQ(TouchFrame({Finger(0, 50, Phase::Began)}), (Log{"A enter", "Panel enter", "A down"}));
    EXPECT_EQ(TouchFrame({Finger(0, 150, Phase::Moved)}), (Log{"A exit", "B enter"}));
    // Only the nearest exit handler above the lifted finger hears of it.
    EXPECT_EQ(TouchFrame({Finger(0, 150, Phase::Ended)}), (Log{"A up", "B exit"}));
}

TEST_F(TouchInputTest, MovingOffEverythingOrDeactivatingExitsAllHoveredInTheOrderEntered)
{
    GameObject* panel = MakeObject("Panel");
    Add<PressHandler>(panel);
    Button("A", 0, panel);
    TouchFrame({Finger(0, 50, Phase::Began)});
    EXPECT_EQ(TouchFrame({Finger(0, 950, Phase::Moved)}), (Log{"A exit", "Panel exit"}));
    EXPECT_EQ(m_Module->GetLastPointerEventData(0)->hovered->get_Count(), 0);
    // Lifted over empty space, the finger releases the button it pressed and
    // clicks nothing.
    EXPECT_EQ(TouchFrame({Finger(0, 950, Phase::Ended)}), Log{"A up"});

    // The module clears its pointers when the event system stops.
    TouchFrame({Finger(0, 50, Phase::Moved)});
    m_EventSystem->set_enabled(false);
    EXPECT_EQ(ScriptLog(), (Log{"A exit", "Panel exit"}));
    EXPECT_EQ(m_Module->GetLastPointerEventData(0), nullptr);
}

TEST_F(TouchInputTest, ADragBeginsAtTheThresholdUnlessItsHandlerWaivesIt)
{
    GameObject* handle = MakeObject("Handle");
    auto* drag = Add<DragHandler>(handle);
    PlaceInColumn(0, handle);
    EXPECT_EQ(TouchFrame({Finger(0, 50, Phase::Began)}), Log{"Handle potential drag"});
    EXPECT_TRUE(TouchFrame({Finger(0, 54, Phase::Moved)}).empty());
    EXPECT_EQ(TouchFrame({Finger(0, 55, Phase::Moved)}), (Log{"Handle begin drag", "Handle drag"}));
    EXPECT_EQ(TouchFrame({Finger(0, 55, Phase::Ended)}), Log{"Handle end drag"});

    drag->withoutThreshold = true;
    TouchFrame({Finger(1, 50, Phase::Began)});
    EXPECT_EQ(TouchFrame({Finger(1, 51, Phase::Moved)}), (Log{"Handle begin drag", "Handle drag"}));
}

TEST_F(TouchInputTest, ADragReleasedOverADropHandlerDropsThenEndsWithoutAClick)
{
    GameObject* content = MakeObject("Content");
    Add<DragHandler>(content);
    Button("Button", 0, content);
    GameObject* target = MakeObject("Target");
    Add<DropHandler>(target);
    PlaceInColumn(1, target);

    EXPECT_EQ(TouchFrame({Finger(0, 50, Phase::Began)}),
              (Log{"Button enter", "Button down", "Content potential drag"}));
    // The drag takes the press: the button is released as the drag begins.
    EXPECT_EQ(TouchFrame({Finger(0, 150, Phase::Moved)}),
              (Log{"Button exit", "Content begin drag", "Button up", "Content drag"}));
    EXPECT_EQ(TouchFrame({Finger(0, 150, Phase::Ended)}), (Log{"Target drop", "Content end drag"}));
}

TEST_F(TouchInputTest, APressOnWhatCannotBeSelectedClearsTheSelection)
{
    GameObject* field = MakeObject("Field");
    Add<SelectHandler>(field);
    Button("Button", 0);
    m_EventSystem->SetSelectedGameObject(field);
    ScriptLog().clear();
    EXPECT_EQ(TouchFrame({Finger(0, 50, Phase::Began)}), (Log{"Field deselect", "Button enter", "Button down"}));
    EXPECT_EQ(m_EventSystem->get_currentSelectedGameObject(), nullptr);
}

// A press over nothing clears the selection; a pressed object destroyed
// before the lift hears nothing, and the lift sends nowhere.
TEST_F(TouchInputTest, APressOverNothingClearsTheSelectionAndADestroyedPressHearsNothing)
{
    GameObject* field = MakeObject("Field");
    Add<SelectHandler>(field);
    m_EventSystem->SetSelectedGameObject(field);
    ScriptLog().clear();
    EXPECT_EQ(TouchFrame({Finger(0, 950, Phase::Ended)}), Log{"Field deselect"});
    EXPECT_EQ(m_EventSystem->get_currentSelectedGameObject(), nullptr);

    GameObject* button = Button("Button", 0, MakeObject("Panel"));
    EXPECT_EQ(TouchFrame({Finger(1, 50, Phase::Began)}), (Log{"Button enter", "Button down"}));
    OrvexEngine::Object::DestroyImmediate(button);
    EXPECT_TRUE(TouchFrame({Finger(1, 50, Phase::Ended)}).empty());
    EXPECT_EQ(m_Module->GetLastPointerEventData(1), nullptr);
}

// Two fingers through whole player frames: each has its own pointer data,
// press and click; lifting one leaves the other pressed.
TEST_F(TouchInputTest, TwoFingersThroughPlayerFramesEachClickTheirOwnButton)
{
    ScopedObject<QualitySettings> quality;
    quality->Reset();
    SetManagerPtrInContext(ManagerContext::kQualitySettings, quality.object);
    InitializeCanvasManager();
    Button("Left", 0);
    Button("Right", 1);
    auto frame = [this](std::vector<TouchRecord> touches) {
        m_Touches.m_Touches = std::move(touches);
        PlayerLoop();
        Log log = ScriptLog();
        ScriptLog().clear();
        return log;
    };

    EXPECT_EQ(frame({Finger(0, 50, Phase::Began), Finger(1, 150, Phase::Began)}),
              (Log{"Left enter", "Left down", "Right enter", "Right down"}));
    // The diagnostic text gives each pointer's id on a line of its own,
    // after the previous pointer's data.
    const std::string text = Moxtar::ToUTF8(m_Module->ToString());
    EXPECT_EQ(text.rfind("Input: Touch\n0\n<b>Position</b>: ", 0), 0u) << text;
    EXPECT_NE(text.find("sortingOrder: 0\n1\n<b>Position</b>: "), std::string::npos) << text;

    EXPECT_EQ(frame({Finger(0, 50, Phase::Ended), Finger(1, 150, Phase::Stationary)}),
              (Log{"Left up", "Left click 1", "Left exit"}));
    EXPECT_NE(m_Module->GetLastPointerEventData(1), nullptr);
    EXPECT_EQ(frame({Finger(1, 150, Phase::Ended)}), (Log{"Right up", "Right click 1", "Right exit"}));

    m_Touches.m_Touches.clear();
    CleanupCanvasManager();
    SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
}
} // namespace
} // namespace UITests
