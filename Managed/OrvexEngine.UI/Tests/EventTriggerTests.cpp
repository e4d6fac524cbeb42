// The event trigger: entries of the delivered kind run in list order, and an
// object with a trigger takes every kind of event from its ancestors.
#include "Managed/OrvexEngine.UI/Controls/Button.h"
#include "Managed/OrvexEngine.UI/EventSystem/EventTrigger.h"
#include "Managed/OrvexEngine.UI/Tests/EventTestFixture.h"

namespace UITests
{
namespace
{
using Events::BaseEventData;
using Events::EventTrigger;
using Events::EventTriggerType;
using OrvexEngine::Events::ListenerAction;
using Log = std::vector<std::string>;
using Phase = OrvexEngine::TouchPhase;

// The trigger the listeners below change while it runs.
EventTrigger* gChangedTrigger = nullptr;

// The label is a template argument because a listener is made from a plain function and can carry
// no data of its own. Each label thus gets its own function.
template<const char* Label>
void RecordLabel(BaseEventData*)
{
    ScriptLog().push_back(Label);
}

// Named arrays are needed because a string literal cannot be a template argument.
constexpr char kFirst[] = "first";
constexpr char kSecond[] = "second";
constexpr char kOther[] = "other";
constexpr char kLate[] = "late";

// The callback is not created here: a new entry already has one, so a listener can be added at
// once.
EventTrigger::Entry* MakeEntry(EventTriggerType id, ListenerAction<BaseEventData*>* listener)
{
    auto* entry = Moxtar::New<EventTrigger::Entry>();
    entry->eventID = id;
    entry->callback->AddListener(listener);
    return entry;
}

// The new entry takes PointerClick whatever kind is being delivered, so a Submit pass that runs
// this listener leaves behind an entry that answers clicks.
void AddLateEntry(BaseEventData*)
{
    ScriptLog().push_back("adds");
    gChangedTrigger->get_triggers()->Add(
        MakeEntry(EventTriggerType::PointerClick, ListenerAction<BaseEventData*>::Create<&RecordLabel<kLate>>()));
}

// Empties the very list that the running pass is working through.
void RemoveAllEntries(BaseEventData*)
{
    ScriptLog().push_back("removes");
    gChangedTrigger->get_triggers()->Clear();
}

// Gives each test a trigger on an object of its own. The listeners are free functions and cannot
// see the fixture, so the trigger is also published through gChangedTrigger.
class EventTriggers : public EventTest
{
protected:
    void SetUp() override
    {
        EventTest::SetUp();
        m_Trigger = Add<EventTrigger>(MakeObject("Trigger"));
        gChangedTrigger = m_Trigger;
    }
    void TearDown() override
    {
        // Cleared before the base fixture takes the scene down, so that no pointer to this test's
        // trigger is left for the next one.
        gChangedTrigger = nullptr;
        EventTest::TearDown();
    }
    void AddEntry(EventTriggerType id, ListenerAction<BaseEventData*>* listener)
    {
        m_Trigger->get_triggers()->Add(MakeEntry(id, listener));
    }
    template<auto Listener>
    static ListenerAction<BaseEventData*>* Listen()
    {
        return ListenerAction<BaseEventData*>::Create<Listener>();
    }

    EventTrigger* m_Trigger = nullptr;
};

TEST_F(EventTriggers, EntriesOfTheKindRunInListOrderAndOnesWithoutCallbackAreSkipped)
{
    AddEntry(EventTriggerType::PointerClick, Listen<&RecordLabel<kFirst>>());
    AddEntry(EventTriggerType::PointerDown, Listen<&RecordLabel<kOther>>());
    AddEntry(EventTriggerType::PointerClick, Listen<&RecordLabel<kSecond>>());
    // The entry keeps its default kind, PointerClick, and so matches the pass below. Only the
    // missing callback can keep it from running.
    auto* withoutCallback = Moxtar::New<EventTrigger::Entry>();
    EXPECT_EQ(withoutCallback->eventID, EventTriggerType::PointerClick) << "new entries take clicks";
    withoutCallback->callback = nullptr;
    m_Trigger->get_triggers()->Add(withoutCallback);

    m_Trigger->OnPointerClick(PointerEventData::New(m_EventSystem));
    EXPECT_EQ(ScriptLog(), (Log{"first", "second"}));
    EXPECT_EQ(m_Console.Text(), "");
}

TEST_F(EventTriggers, AnEntryAddedDuringAPassWaitsAndRemovedEntriesEndThePass)
{
    AddEntry(EventTriggerType::Submit, Listen<&AddLateEntry>());
    m_Trigger->get_triggers()->Add(
        MakeEntry(EventTriggerType::Submit, ListenerAction<BaseEventData*>::Create<&RecordLabel<kFirst>>()));
    // Null data will do here because these listeners ignore their argument.
    m_Trigger->Execute(EventTriggerType::Submit, nullptr);
    EXPECT_EQ(ScriptLog(), (Log{"adds", "first"}));
    ScriptLog().clear();
    // The late entry shows up only in this separate pass. The log was cleared before it, so "late"
    // stands alone.
    m_Trigger->Execute(EventTriggerType::PointerClick, nullptr);
    EXPECT_EQ(ScriptLog(), (Log{"late"}));

    ScriptLog().clear();
    // Removes the entries of the first half, the late one included, so the Cancel pass starts from
    // exactly two.
    m_Trigger->get_triggers()->Clear();
    AddEntry(EventTriggerType::Cancel, Listen<&RemoveAllEntries>());
    AddEntry(EventTriggerType::Cancel, Listen<&RecordLabel<kSecond>>());
    // The first listener empties the list, so the second entry, though of the same kind, is not
    // reached and "second" is missing from the log.
    m_Trigger->Execute(EventTriggerType::Cancel, nullptr);
    EXPECT_EQ(ScriptLog(), (Log{"removes"}));
    EXPECT_EQ(m_Console.Text(), "");
}

void FailingListener(BaseEventData*)
{
    // Recorded before raising, so the log proves that the listener was reached.
    ScriptLog().push_back("fails");
    Moxtar::ThrowInvalidOperation("the listener fails");
}

// The listener's exception leaves the trigger: the dispatcher logs it and
// the entries after it in that pass do not run.
TEST_F(EventTriggers, AListenerThatFailsEndsThePassAndIsLoggedByTheDispatcher)
{
    AddEntry(EventTriggerType::Submit, Listen<&RecordLabel<kFirst>>());
    AddEntry(EventTriggerType::Submit, Listen<&FailingListener>());
    AddEntry(EventTriggerType::Submit, Listen<&RecordLabel<kSecond>>());
    auto* data = BaseEventData::New(m_EventSystem);
    // The result is true although a listener failed: it tells that the object had a handler for
    // the event, not that the handler succeeded.
    EXPECT_TRUE(
        Events::ExecuteEvents::Execute(m_Trigger->get_gameObject(), data, Events::ExecuteEvents::get_submitHandler()));
    EXPECT_EQ(ScriptLog(), (Log{"first", "fails"}));
    EXPECT_EQ(m_Console.Count("the listener fails"), 1) << m_Console.Text();
    EXPECT_FALSE(data->get_used()) << "the trigger leaves the data unused";
}

void CountButtonClick()
{
    ScriptLog().push_back("button click");
}

// Both objects could answer the tap. The button's listener writes "button click", so a log holding
// only "first" shows that the click stopped at the child.
TEST_F(EventTriggers, ATriggerOnAChildTakesTheTapFromAButtonOnItsParent)
{
    OrvexEngine::GameObject* parent = MakeObject("Parent");
    Add<OrvexEngine::UI::Button>(parent)->get_onClick()->AddListener(ListenerAction<>::Create<&CountButtonClick>());
    OrvexEngine::GameObject* child = MakeObject("Child", parent);
    gChangedTrigger = Add<EventTrigger>(child);
    gChangedTrigger->get_triggers()->Add(
        MakeEntry(EventTriggerType::PointerClick, ListenerAction<BaseEventData*>::Create<&RecordLabel<kFirst>>()));
    PlaceInColumn(0, child);

    // The x of 50 falls in column 0, where the child is placed. The child becomes the pressed
    // object although its trigger has no entry for pointer down: having the trigger is enough. The
    // fixture's own trigger object is in no column and cannot be hit.
    TouchFrame({Finger(0, 50, Phase::Began)});
    EXPECT_EQ(m_Module->GetLastPointerEventData(0)->get_pointerPress(), child);
    // TouchFrame returns the log of its own frame only, so anything recorded while the touch began
    // is not part of this comparison.
    EXPECT_EQ(TouchFrame({Finger(0, 50, Phase::Ended)}), Log{"first"});
    EXPECT_EQ(m_Console.Text(), "");
}
} // namespace
} // namespace UITests
