// Event delivery: eligible handlers in component order, handlers that fail,
// the walk up the hierarchy, and event data of the wrong type.
#include "Managed/OrvexEngine.UI/Tests/EventTestFixture.h"

namespace UITests
{
namespace
{
using Log = std::vector<std::string>;
using Events::ExecuteEvents;
using OrvexEngine::GameObject;

class ExecuteEventsTest : public EventTest
{
protected:
    // The label separates several handlers on one object in the log, where each line starts with
    // the same object name.
    ClickHandler* AddClick(GameObject* object, const char* label)
    {
        auto* handler = Add<ClickHandler>(object);
        handler->label = Moxtar::NewString(label);
        return handler;
    }
    // New event data is made for each call, so a used mark cannot carry over from one click to the
    // next.
    bool Click(GameObject* target)
    {
        return ExecuteEvents::Execute(target, PointerEventData::New(m_EventSystem),
                                      ExecuteEvents::get_pointerClickHandler());
    }
};

TEST_F(ExecuteEventsTest, EveryEnabledHandlerRunsInComponentOrderAndAFailureDoesNotStopTheNext)
{
    GameObject* button = MakeObject("Button");
    // The failing handler is added first, so "second" in the log shows that delivery went on after
    // the exception.
    AddClick(button, "first")->raises = true;
    AddClick(button, "disabled")->set_enabled(false);
    AddClick(button, "second");

    EXPECT_TRUE(Click(button));
    EXPECT_EQ(ScriptLog(), (Log{"Button first", "Button second"}));
    // Checked before the second delivery below, in which the first handler raises again and logs
    // the message once more.
    EXPECT_EQ(m_Console.Count("the handler fails"), 1) << m_Console.Text();

    // Data an earlier receiver marked used still reaches every handler.
    ScriptLog().clear();
    auto* used = PointerEventData::New(m_EventSystem);
    used->Use();
    EXPECT_TRUE(ExecuteEvents::Execute(button, used, ExecuteEvents::get_pointerClickHandler()));
    EXPECT_EQ(ScriptLog(), (Log{"Button first", "Button second"}));

    // An object inactive in the hierarchy receives nothing.
    ScriptLog().clear();
    button->SetActive(false);
    // The result is false when no handler is eligible, and a null target is answered the same way
    // without a message being required.
    EXPECT_FALSE(Click(button));
    EXPECT_FALSE(Click(nullptr));
    EXPECT_TRUE(ScriptLog().empty());
}

// Three levels each have a click handler, but the child's is disabled. The walk therefore passes
// the child, stops at the parent and never reaches the grandparent.
TEST_F(ExecuteEventsTest, AHierarchyWalkStopsAtTheNearestObjectWithAnEnabledHandler)
{
    GameObject* grandparent = MakeObject("Grandparent");
    GameObject* parent = MakeObject("Parent", grandparent);
    GameObject* child = MakeObject("Child", parent);
    AddClick(grandparent, "click");
    AddClick(parent, "click");
    AddClick(child, "click")->set_enabled(false);

    auto* data = PointerEventData::New(m_EventSystem);
    // Execute looks at the given object alone. With the child's handler disabled it returns false
    // and does not climb to the parent.
    EXPECT_FALSE(Click(child));
    // The walk returns the object that handled the event, not the one it started from.
    EXPECT_EQ(ExecuteEvents::ExecuteHierarchy(child, data, ExecuteEvents::get_pointerClickHandler()), parent);
    EXPECT_EQ(ScriptLog(), Log{"Parent click"});
    EXPECT_EQ(ExecuteEvents::GetEventHandler<Events::IPointerClickHandler>(child), parent);
    EXPECT_EQ(ExecuteEvents::GetEventHandler<Events::IPointerClickHandler>(nullptr), nullptr);
    EXPECT_EQ(ExecuteEvents::ExecuteHierarchy(nullptr, data, ExecuteEvents::get_pointerClickHandler()), nullptr);
}

// The walk a handler starts has a list of its own: the outer delivery still
// ends at its own handler.
TEST_F(ExecuteEventsTest, AWalkStartedInsideAHandlerLeavesTheOuterWalkIntact)
{
    GameObject* outerRoot = MakeObject("OuterRoot");
    GameObject* outerLeaf = MakeObject("OuterLeaf", outerRoot);
    GameObject* innerRoot = MakeObject("InnerRoot");
    GameObject* innerMiddle = MakeObject("InnerMiddle", innerRoot);
    GameObject* innerLeaf = MakeObject("InnerLeaf", innerMiddle);
    // The click climbs from OuterLeaf to OuterRoot, whose handler starts a pointer up walk at
    // InnerLeaf. That one ends at InnerMiddle, the nearest object with a handler for it, so the
    // log holds the outer line and then the inner one.
    AddClick(outerRoot, "click")->walkFrom = innerLeaf;
    Add<PressHandler>(innerMiddle);

    auto* data = PointerEventData::New(m_EventSystem);
    EXPECT_EQ(ExecuteEvents::ExecuteHierarchy(outerLeaf, data, ExecuteEvents::get_pointerClickHandler()), outerRoot);
    EXPECT_EQ(ScriptLog(), (Log{"OuterRoot click", "InnerMiddle up"}));
    // Both walks are over by now, so the shared list has to be marked as free again.
    EXPECT_FALSE(ExecuteEvents::s_InternalTransformListInUse);
}

TEST_F(ExecuteEventsTest, PointerEventsWithBaseDataReachNoHandlerAndLogEachRefusal)
{
    GameObject* button = MakeObject("Button");
    AddClick(button, "first");
    AddClick(button, "second");
    // True again means that eligible handlers were found, even though neither had its method
    // called. The type of the data is checked for each handler, hence two messages for the two
    // handlers.
    EXPECT_TRUE(ExecuteEvents::Execute(button, Events::BaseEventData::New(m_EventSystem),
                                       ExecuteEvents::get_pointerClickHandler()));
    EXPECT_TRUE(ScriptLog().empty());
    EXPECT_EQ(m_Console.Count("passed to event expecting PointerEventData"), 2) << m_Console.Text();
}
} // namespace
} // namespace UITests
