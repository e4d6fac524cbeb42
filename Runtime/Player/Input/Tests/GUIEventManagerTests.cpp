/*
 * Checks the GUI event queue: arrival order, dropped types, removal by position and ownership of
 * command names. The tests share one queue, which the fixture empties after each of them.
 */
#include "Runtime/Player/Input/GUIEventManager.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace
{
InputEvent MakeEvent(int type, int button = 0, const char* command = nullptr)
{
    InputEvent event;
    event.m_Type = type;
    event.m_Button = button;
    event.SetCommandName(command);
    return event;
}

struct GUIEventManagerTest : testing::Test
{
    // The queue outlives the fixture, so events left here would upset the counts in the next test.
    void TearDown() override { queue.Clear(); }
    GUIEventManager& queue = GetGUIEventManager();
};
} // namespace

TEST_F(GUIEventManagerTest, EventsComeOutInArrivalOrderAndUnqueuedTypesAreDropped)
{
    // Two of the six types are refused, which leaves 0, 2, 1, 3, an order that sorting by type
    // would not give.
    for (int type : {0, InputEvent::kDefaultType, 2, GUIEventManager::kUnqueuedType, 1, 3})
        queue.QueueEvent(MakeEvent(type));
    ASSERT_EQ(queue.GetEventCount(), 4u);

    InputEvent event;
    for (int expected : {0, 2, 1, 3})
    {
        ASSERT_TRUE(queue.GetNextEvent(event));
        EXPECT_EQ(event.m_Type, expected);
    }
    // A marker value shows that a failed take leaves the caller's event untouched.
    event.m_Button = 9;
    EXPECT_FALSE(queue.GetNextEvent(event));
    EXPECT_EQ(event.m_Type, 3);
    EXPECT_EQ(event.m_Button, 9);
}

TEST_F(GUIEventManagerTest, RemovingByPositionKeepsTheOrderOfTheRest)
{
    for (int button : {10, 11, 12, 13})
        queue.QueueEvent(MakeEvent(0, button));
    queue.RemoveEvent(3);
    // After position 3 went, 10, 11, 12 remain, so this removes 11.
    queue.RemoveEvent(1);
    // Past the end: nothing to remove.
    queue.RemoveEvent(5);
    ASSERT_EQ(queue.GetEventCount(), 2u);
    EXPECT_EQ(queue.GetEvent(0).m_Button, 10);
    EXPECT_EQ(queue.GetEvent(1).m_Button, 12);
    queue.GetEvent(1).m_Button = 20;
    EXPECT_EQ(queue.GetEvent(1).m_Button, 20);
}

TEST_F(GUIEventManagerTest, CommandNamesAreCopiedOutAndOutliveTheQueue)
{
    InputEvent source = MakeEvent(0, 0, "Copy");
    queue.QueueEvent(source);
    // The queued event must keep "Copy" although its source changes.
    source.SetCommandName("Changed");
    queue.QueueEvent(MakeEvent(1, 0, "Paste"));

    InputEvent taken = MakeEvent(2, 0, "Old");
    ASSERT_TRUE(queue.GetNextEvent(taken));
    queue.Clear();
    EXPECT_EQ(queue.GetEventCount(), 0u);
    EXPECT_STREQ(taken.GetCommandName(), "Copy");
}
