/*
 * Checks that input events start with their defaults and that copies and assignments carry every
 * field while each event keeps its own command name. A helper fills an event with distinctive
 * values, and another compares two events field by field.
 */
#include "Runtime/Core/Input/InputEvent.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
InputEvent MakeFilledEvent()
{
    InputEvent event;
    event.m_Type = 4;
    event.m_MousePosition = Vector2f(10.0f, 20.0f);
    event.m_MouseDelta = Vector2f(-1.0f, 2.5f);
    event.m_Button = 1;
    event.m_Modifiers = 6;
    event.m_Pressure = 0.75f;
    event.m_ClickCount = 2;
    event.m_Character = 'x';
    event.m_KeyCode = 120;
    event.SetCommandName("Copy");
    // Returned by value: whether or not the copy is elided, the caller's event owns a valid name.
    return event;
}

void ExpectSameFields(const InputEvent& a, const InputEvent& b)
{
    EXPECT_EQ(a.m_Type, b.m_Type);
    EXPECT_EQ(a.m_MousePosition.x, b.m_MousePosition.x);
    EXPECT_EQ(a.m_MousePosition.y, b.m_MousePosition.y);
    EXPECT_EQ(a.m_MouseDelta.x, b.m_MouseDelta.x);
    EXPECT_EQ(a.m_MouseDelta.y, b.m_MouseDelta.y);
    EXPECT_EQ(a.m_Button, b.m_Button);
    EXPECT_EQ(a.m_Modifiers, b.m_Modifiers);
    EXPECT_EQ(a.m_Pressure, b.m_Pressure);
    EXPECT_EQ(a.m_ClickCount, b.m_ClickCount);
    EXPECT_EQ(a.m_Character, b.m_Character);
    EXPECT_EQ(a.m_KeyCode, b.m_KeyCode);
    // Compares the text, not the pointers. A missing name reads as "" here, so tests that care
    // about null look at the member itself.
    EXPECT_STREQ(a.GetCommandName(), b.GetCommandName());
}
} // namespace

TEST(InputEvent, NewEventHasTypeElevenAndNoCommandName)
{
    InputEvent event;
    EXPECT_EQ(event.m_Type, 11);
    EXPECT_EQ(event.m_Button, 0);
    EXPECT_EQ(event.m_KeyCode, 0);
    EXPECT_EQ(event.m_CommandName, nullptr);
    EXPECT_STREQ(event.GetCommandName(), "");
}

TEST(InputEvent, CopyDuplicatesTheCommandName)
{
    // Held on the heap so that the original can be destroyed while the copy lives on.
    auto original = std::make_unique<InputEvent>(MakeFilledEvent());
    InputEvent copy(*original);
    ExpectSameFields(copy, *original);
    EXPECT_NE(copy.m_CommandName, original->m_CommandName);

    // Had the copy shared the buffer, its name would now be freed memory.
    original.reset();
    EXPECT_STREQ(copy.GetCommandName(), "Copy");
    // The texts come from the program's array new, under its label.
    EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemNewDelete)->Contains(copy.m_CommandName));
}

TEST(InputEvent, AssignmentReplacesTheCommandName)
{
    InputEvent source = MakeFilledEvent();
    InputEvent target;
    // Gives the target a name of its own, so that the assignment has an old text to replace.
    target.SetCommandName("Paste");
    target = source;
    ExpectSameFields(target, source);
    EXPECT_NE(target.m_CommandName, source.m_CommandName);

    InputEvent empty;
    target = empty; // a missing name is copied as missing
    EXPECT_EQ(target.m_CommandName, nullptr);
}

TEST(InputEvent, SelfAssignmentKeepsTheCommandName)
{
    InputEvent event = MakeFilledEvent();
    InputEvent& alias = event;
    event = alias;
    EXPECT_STREQ(event.GetCommandName(), "Copy");
    // Passes the event its own buffer, which works only because the new copy is made before the
    // old text is freed.
    event.SetCommandName(event.m_CommandName);
    EXPECT_STREQ(event.GetCommandName(), "Copy");
}
