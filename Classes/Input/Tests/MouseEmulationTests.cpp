/*
 * Checks the mouse that the engine derives from touches, both as the input manager's buttons and
 * position and as events in the GUI's queue. Touches are recorded first and take effect in
 * Frame(), which also clears the queue, so QueuedEvents() returns the events of the latest frame.
 * The input manager measures y from the bottom of the 1024-pixel screen and the queue from the
 * top.
 */
#include "Classes/Engine/MouseEmulation.h"
#include "Classes/Input/Tests/InputTestSupport.h"

#include <limits>

namespace
{
using MouseEmulationTest = InputTest;

// The compared part of a queued event. In the expected lists type 0 is a press, 1 a release, 2 a
// move and 3 a drag.
struct QueuedEvent
{
    int type;
    int button;
    Vector2f position;
    int clickCount;
    bool operator==(const QueuedEvent&) const = default;
};

// Lets a failed comparison print the events in readable form.
std::ostream& operator<<(std::ostream& out, const QueuedEvent& e)
{
    return out << "{type " << e.type << ", button " << e.button << ", (" << e.position.x << ", " << e.position.y
               << "), clicks " << e.clickCount << "}";
}

std::vector<QueuedEvent> QueuedEvents()
{
    std::vector<QueuedEvent> events;
    GUIEventManager& queue = GetGUIEventManager();
    for (size_t i = 0; i < queue.GetEventCount(); ++i)
    {
        const InputEvent& e = queue.GetEvent(i);
        events.push_back({int(e.m_Type), e.m_Button, e.m_MousePosition, e.m_ClickCount});
    }
    return events;
}

// Both coordinates of the event that moves the mouse off the screen.
constexpr float kFar = std::numeric_limits<float>::max();
} // namespace

TEST_F(MouseEmulationTest, TwoFingersHoldButtonsZeroAndOneAtTheirCentroidUntilBothLift)
{
    // The centroid of (100, 100) and (300, 300) is (200, 200), which the queue holds as y = 1024 -
    // 200 = 824.
    Touch(1, kHostTouchBegan, 100, 100);
    Touch(2, kHostTouchBegan, 300, 300);
    Frame();
    EXPECT_EQ(m_Input->GetMousePosition(), Vector2f(200, 200));
    EXPECT_TRUE(m_Input->GetKeyDown(kMouseButton0));
    EXPECT_TRUE(m_Input->GetKeyDown(kMouseButton0 + 1));
    EXPECT_FALSE(m_Input->GetKey(kMouseButton0 + 2));
    EXPECT_EQ(QueuedEvents(),
              (std::vector<QueuedEvent>{{2, 0, {200, 824}, 1}, {0, 0, {200, 824}, 1}, {0, 1, {200, 824}, 1}}))
        << "the mouse moved there, then both buttons went down; positions from the top";

    Touch(1, kHostTouchEnded, 100, 100);
    Touch(2, kHostTouchEnded, 300, 300);
    Frame();
    EXPECT_TRUE(m_Input->GetKeyUp(kMouseButton0));
    EXPECT_TRUE(m_Input->GetKeyUp(kMouseButton0 + 1));
    // Each button is released at the last centroid, and each release is followed by one far off
    // the screen that carries button 0.
    EXPECT_EQ(QueuedEvents(),
              (std::vector<QueuedEvent>{
                  {1, 0, {200, 824}, 1}, {1, 0, {kFar, kFar}, 1}, {1, 1, {200, 824}, 1}, {1, 0, {kFar, kFar}, 1}}));
    Frame();
    EXPECT_EQ(m_Input->GetMousePosition(), Vector2f(200, 200)) << "without touches the mouse stays";
    EXPECT_EQ(m_Input->GetMouseDelta(), Vector2f(0, 0));
    EXPECT_TRUE(QueuedEvents().empty());
}

TEST_F(MouseEmulationTest, AOneFingerTapMovesPressesAndReleasesButtonZeroThenLeavesTheScreen)
{
    Touch(1, kHostTouchBegan, 100, 100);
    Frame();
    EXPECT_EQ(QueuedEvents(), (std::vector<QueuedEvent>{{2, 0, {100, 924}, 1}, {0, 0, {100, 924}, 1}}));
    Touch(1, kHostTouchEnded, 100, 100);
    Frame();
    EXPECT_EQ(QueuedEvents(), (std::vector<QueuedEvent>{{1, 0, {100, 924}, 1}, {1, 0, {kFar, kFar}, 1}}))
        << "the first frame without a touch releases the button and moves the mouse away";
}

TEST_F(MouseEmulationTest, AHeldFingerThatMovesDragsOncePerFrameAndADoubleTapCountsTwoClicks)
{
    Touch(1, kHostTouchBegan, 100, 100, 2);
    Frame();
    ASSERT_EQ(QueuedEvents().size(), 2u);
    EXPECT_EQ(QueuedEvents()[1], (QueuedEvent{0, 0, {100, 924}, 2}));
    Touch(1, kHostTouchMoved, 120, 100, 2);
    // Two moves within one frame become a single drag at the later position, 140.
    Touch(1, kHostTouchMoved, 140, 100, 2);
    Frame();
    EXPECT_EQ(QueuedEvents(), std::vector<QueuedEvent>{(QueuedEvent{3, 0, {140, 924}, 2})});
    Frame();
    EXPECT_TRUE(QueuedEvents().empty()) << "a finger that stays queues nothing";
}

TEST_F(MouseEmulationTest, TheMouseIsNeverPresent)
{
    EXPECT_FALSE(IsMousePresent());
}
