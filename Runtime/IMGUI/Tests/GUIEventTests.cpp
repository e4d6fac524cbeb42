/*
 * Exercises the script-side Event over its native InputEvent record: parsing key descriptions, the
 * type a control sees, equality, popping from the queue, and which event is current. The effective
 * type depends on more than the record, since the clip stack, the hot and keyboard controls and
 * the enabled flag in the GUI state all bear on it. The tests therefore set those on State() and
 * the type on the record. The current event is shared too: the script side and the GUI state must
 * point at the same record.
 */
#include "Managed/OrvexEngine/Event.h"
#include "Runtime/IMGUI/Tests/IMGUITestFixture.h"
#include "Runtime/Player/Input/GUIEventManager.h"

namespace IMGUITests
{
namespace
{
using OrvexEngine::Event;

// Gives the record itself and not a copy, so a write here is what the Event's getters read next.
InputEvent& Record(Event* event)
{
    return *static_cast<InputEvent*>(event->m_Ptr);
}

// One description and what it must parse to. The modifiers are a bit mask: the prefixes '#', '^',
// '&' and '%' give 1, 2, 4 and 8, while 64 comes with certain keys, so "^UP" is 2 | 64.
struct KeyCase
{
    const char16_t* description;
    int modifiers;
    int keyCode;
    char16_t character;
};

TEST_F(IMGUITest, KeyDescriptionsGiveKeyDownEventsWithModifiersKeyCodeAndCharacter)
{
    // A lone letter loses its character behind a prefix: "a" carries 'a' and "#a" carries zero,
    // both with key code 97. "&[enter]" keeps its '\n' in spite of the prefix.
    const KeyCase cases[] = {
        {u"#a", 1, 97, u'\0'},
        {u"a", 0, 97, u'a'},
        {u"^UP", 2 | 64, 273, u'\0'},
        {u"[5]", 0, 261, u'5'},
        {u"&[enter]", 4, 271, u'\n'},
        {u"page down", 64, 281, u'\0'},
        {u"%f15", 8 | 64, 296, u'\0'},
        {u"tab", 0, 9, u'\0'},
        {u"return", 0, 13, u'\n'},
        {u"space", 0, 32, u' '},
        // Names outside the table are key-code names, in any case.
        {u"#LeftShift", 1, 304, u'\0'},
        {u"numpad7", 0, 263, u'\0'},
        {u"^joystick2button3", 2, 373, u'\0'},
        {u"digit4", 0, 52, u'\0'},
    };
    for (const KeyCase& c : cases)
    {
        Event* event = Event::FromKeyDescription(Moxtar::NewString(c.description));
        EXPECT_EQ(event->get_rawType(), kEventKeyDown);
        EXPECT_EQ(event->get_modifiers(), c.modifiers) << Moxtar::ToUTF8(Moxtar::NewString(c.description));
        EXPECT_EQ(event->get_keyCode(), c.keyCode) << Moxtar::ToUTF8(Moxtar::NewString(c.description));
        EXPECT_EQ(event->get_character(), c.character) << Moxtar::ToUTF8(Moxtar::NewString(c.description));
    }
    // Checked before the bad names below, whose first error count relies on a console that is
    // still empty.
    EXPECT_TRUE(m_Console.Lines().empty());

    // A prefix alone leaves an empty rest, which names no key: one error.
    Event* percent = Event::FromKeyDescription(Moxtar::NewString(u"%"));
    EXPECT_EQ(percent->get_rawType(), kEventKeyDown);
    EXPECT_EQ(percent->get_modifiers(), 8);
    EXPECT_EQ(percent->get_keyCode(), 0);
    EXPECT_EQ(m_Console.Lines().size(), 1u);
    // So does a longer name of no key; the prefix's modifiers stay.
    Event* unknown = Event::FromKeyDescription(Moxtar::NewString(u"&nokey"));
    EXPECT_EQ(unknown->get_modifiers(), 4);
    EXPECT_EQ(unknown->get_keyCode(), 0);
    EXPECT_EQ(m_Console.Count("Unable to find key name that matches 'nokey'"), 1);
}

TEST_F(IMGUITest, TheEffectiveTypeHidesMouseEventsOutsideTheClipAndMostEventsWhileDisabled)
{
    Event* event = Moxtar::New<Event>();
    // The clip is pushed with the current event, not with the one under test, and still changes
    // the type that one reports.
    State().m_ClipStack.Begin(Current());
    // The mouse at (0, 0) lies outside this clip.
    State().m_ClipStack.Push(Current(), Rectf(20, 20, 10, 10), Vector2f(), Vector2f(), false);
    Record(event).m_Type = kEventMouseDown;
    EXPECT_EQ(event->get_type(), kEventIgnore);
    EXPECT_EQ(event->get_rawType(), kEventMouseDown);
    Record(event).m_Type = kEventKeyDown;
    EXPECT_EQ(event->get_type(), kEventKeyDown);

    // Another control holds the mouse: a key down reaches only it and the
    // keyboard control while the mouse is outside the clip.
    State().m_SharedIDs.hotControl = 5;
    State().m_KeyboardControl = 6;
    EXPECT_EQ(event->GetTypeForControl(7), kEventIgnore);
    EXPECT_EQ(event->GetTypeForControl(5), kEventKeyDown);
    EXPECT_EQ(event->GetTypeForControl(6), kEventKeyDown);
    // With no hot control left, the ignored key down below can come only from the GUI being
    // disabled. The repaint gets through even so.
    State().m_SharedIDs.hotControl = 0;

    State().m_Enabled = 0;
    Record(event).m_Type = kEventRepaint;
    EXPECT_EQ(event->get_type(), kEventRepaint);
    Record(event).m_Type = kEventKeyDown;
    EXPECT_EQ(event->get_type(), kEventIgnore);
    State().m_Enabled = 1;
}

TEST_F(IMGUITest, EventsEqualUpToModifierBitFiveAndHashAlike)
{
    Event* a = Moxtar::New<Event>();
    Event* b = Moxtar::New<Event>();
    // Both events get the same type and position, so the modifiers alone decide the comparisons
    // that follow.
    for (Event* event : {a, b})
    {
        Record(event).m_Type = kEventMouseDown;
        Record(event).m_MousePosition = Vector2f(3.0f, 4.0f);
    }
    // Inside the clip, so the mouse downs keep their type.
    State().m_ClipStack.Begin(Current());
    Record(a).m_Modifiers = 1;
    // Bit five is 32, so 1 and 33 count as equal, while 1 and 2 don't.
    Record(b).m_Modifiers = 1 | 32;
    EXPECT_TRUE(a->Equals(b));
    Record(b).m_Modifiers = 2;
    EXPECT_FALSE(a->Equals(b));
    EXPECT_FALSE(a->Equals(nullptr));

    Record(b).m_Modifiers = 1;
    EXPECT_EQ(a->GetHashCode(), b->GetHashCode());
    Record(b).m_Type = kEventKeyDown;
    EXPECT_FALSE(a->Equals(b));
}

TEST_F(IMGUITest, PopEventMovesTheFrontOfTheQueueAndLeavesTheEventOnAnEmptyQueue)
{
    Event* event = Moxtar::New<Event>();
    // 42 is a marker: it must survive the pop from the empty queue and give way to 97 once an
    // event is there.
    Record(event).m_KeyCode = 42;
    EXPECT_FALSE(Event::PopEvent(event));
    EXPECT_EQ(Record(event).m_KeyCode, 42);

    InputEvent queued = MakeEvent(kEventKeyDown);
    queued.m_KeyCode = 97;
    queued.SetCommandName("Copy");
    GetGUIEventManager().QueueEvent(queued);
    EXPECT_EQ(Event::GetEventCount(), 1);
    EXPECT_TRUE(Event::PopEvent(event));
    EXPECT_EQ(Record(event).m_KeyCode, 97);
    EXPECT_EQ(Event::GetEventCount(), 0);
    // The setter never changes the name that came with the event.
    event->set_commandName(Moxtar::NewString(u"Paste"));
    EXPECT_EQ(Moxtar::ToUTF8(event->get_commandName()), "Copy");
}

TEST_F(IMGUITest, TheMasterEventIsTheGUIStateCurrentEventAndSettingNoEventRestoresIt)
{
    Event::Internal_MakeMasterEventCurrent();
    Event* master = Event::get_current();
    ASSERT_NE(master, nullptr);
    // The master event holds the address of the GUI state's current event, so both sides read and
    // write one record.
    EXPECT_EQ(master->m_Ptr, &Current());
    Event* other = Moxtar::New<Event>();
    Event::set_current(other);
    EXPECT_EQ(&Current(), other->m_Ptr);
    // Null stands for the master event: the getter and the GUI state both go back to it instead of
    // being left without an event.
    Event::set_current(nullptr);
    EXPECT_EQ(Event::get_current(), master);
    EXPECT_EQ(&Current(), master->m_Ptr);

    // Each flag is switched on and then off, so the next one starts with the earlier bits cleared.
    // The event is no longer the current one here, as the flags belong to its own record.
    for (const auto& [set, get] :
         std::vector<std::pair<void (Event::*)(bool), bool (Event::*)()>>{{&Event::set_shift, &Event::get_shift},
                                                                          {&Event::set_control, &Event::get_control},
                                                                          {&Event::set_alt, &Event::get_alt},
                                                                          {&Event::set_command, &Event::get_command},
                                                                          {&Event::set_capsLock, &Event::get_capsLock},
                                                                          {&Event::set_numeric, &Event::get_numeric}})
    {
        (other->*set)(true);
        EXPECT_TRUE((other->*get)());
        (other->*set)(false);
        EXPECT_FALSE((other->*get)());
    }
}
} // namespace
} // namespace IMGUITests
