/*
 * Checks the operations that script code calls on engine objects: delayed destruction, delayed and
 * repeated invocation, messages to a game object, and the search for objects of a type. The
 * scripts write each call they receive to a log; a test empties it with TakeLog, acts, and then
 * compares the next TakeLog with the calls it expects. Frame and the update of the delayed calls
 * move time on, so what happens inside a call can be told from what is left for later. Errors that
 * are not thrown are counted in the captured console text.
 */
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptObjectOperations.h"
#include "Runtime/Moxtar/Tests/BehaviourTestScripts.h"

#include <string>
#include <vector>

namespace ScriptObjectOperationsTests
{
using namespace BehaviourScripts;
using Moxtar::TypeOf;

namespace
{
using Strings = std::vector<std::string>;
using ScriptObjectOperationsTest = BehaviourTest;

// The result is the address of one static pointer that each call overwrites. A name is therefore
// good only until the next call, and two names can't be used in one expression.
ScriptString* const* NameRef(const char* name)
{
    static ScriptString* s_Name;
    s_Name = ScriptStringNew(name);
    return &s_Name;
}

TEST_F(ScriptObjectOperationsTest, DestroyWithoutDelayDisablesTheBehavioursOfTheObjectAndItsDirectChildren)
{
    GameObject& root = MakeObject("Root");
    GameObject& child = MakeChild(root, "Child");
    GameObject& grandchild = MakeChild(child, "Grandchild");
    ::MoxtarBehaviour& rootBehaviour = AddScript<Recorder>(root);
    ::MoxtarBehaviour& childBehaviour = AddScript<Recorder>(child);
    ::MoxtarBehaviour& grandchildBehaviour = AddScript<Recorder>(grandchild);
    // The ID is kept because the reference to the object is no longer valid once the delayed call
    // has deleted it.
    const InstanceID rootID = root.GetInstanceID();
    TakeLog();

    DestroyObjectDelayed(rootID, 0.0f);
    // Destruction has two steps. The call itself disables the behaviours of the object and its
    // direct children; the grandchild stays enabled, and the root stays findable until the delayed
    // calls run.
    EXPECT_FALSE(rootBehaviour.GetEnabled());
    EXPECT_FALSE(childBehaviour.GetEnabled());
    EXPECT_TRUE(grandchildBehaviour.GetEnabled());
    EXPECT_NE(FindLiveObject(rootID), nullptr);
    DelayedCalls().Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_EQ(FindLiveObject(rootID), nullptr);
}

TEST_F(ScriptObjectOperationsTest, DestroyWithoutDelayTakesABehaviourOutOfTheFrameAtOnce)
{
    ::MoxtarBehaviour& behaviour = AddScript<Recorder>(MakeObject("Player"));
    const InstanceID behaviourID = behaviour.GetInstanceID();
    // Running one frame first gets the start-up messages out of the way, so the later log holds
    // only what the destruction causes.
    Frame();
    TakeLog();

    DestroyObjectDelayed(behaviourID, 0.0f);
    EXPECT_FALSE(behaviour.GetEnabled());
    EXPECT_EQ(TakeLog(), Strings{"OnDisable"});
    EXPECT_NE(FindLiveObject(behaviourID), nullptr) << "destroyed by the delayed calls, not by the call";
    Frame();
    EXPECT_EQ(TakeLog(), Strings{"OnDestroy"}) << "no update or late update in the frame";
    EXPECT_EQ(FindLiveObject(behaviourID), nullptr);
}

TEST_F(ScriptObjectOperationsTest, DestroyWithADelayChangesNothingUntilItIsDue)
{
    ::MoxtarBehaviour& behaviour = AddScript<Recorder>(MakeObject("Player"));
    const InstanceID behaviourID = behaviour.GetInstanceID();
    DestroyObjectDelayed(behaviourID, 1.0f);
    // Nine steps of 0.1 come to 0.9 seconds, short of the delay of 1. The six steps further down
    // bring the total to 1.5, well past it, so rounding of the sums can't change the result.
    for (int frame = 0; frame < 9; ++frame)
        Frame(0.1);
    EXPECT_TRUE(behaviour.GetEnabled());
    EXPECT_NE(FindLiveObject(behaviourID), nullptr);
    for (int frame = 0; frame < 6; ++frame)
        Frame(0.1);
    EXPECT_EQ(FindLiveObject(behaviourID), nullptr);
}

TEST_F(ScriptObjectOperationsTest, InvokeCallsOnceOrRepeatsAtARateAboveTheMinimum)
{
    ::MoxtarBehaviour& behaviour = AddScript<Receiver>(MakeObject("Player"));
    // The arguments are the delay and then the repeat rate; a rate of 0 means a single call. Two
    // default frames don't reach the delay of 0.05 and four do.
    InvokeDelayed(behaviour, NameRef("Ping"), 0.05f, 0.0f);
    Frame();
    Frame();
    EXPECT_EQ(TakeLog(), Strings{});
    Frame();
    Frame();
    EXPECT_EQ(TakeLog(), Strings{"Ping"});

    // With a delay of 0 the first call doesn't wait for the rate, and two repeats at 0.05 fall
    // within the six frames, which makes three.
    InvokeDelayed(behaviour, NameRef("Ping"), 0.0f, 0.05f);
    for (int frame = 0; frame < 6; ++frame)
        Frame();
    EXPECT_EQ(TakeLog(), (Strings{"Ping", "Ping", "Ping"}));

    try
    {
        // This rate is half of the minimum of 0.00001. The refusal arrives as a managed exception,
        // so the line after the call is reached only when the check fails to throw.
        InvokeDelayed(behaviour, NameRef("Ping"), 0.0f, 0.000005f);
        ADD_FAILURE() << "no exception";
    }
    catch (const Moxtar::ManagedException& exception)
    {
        EXPECT_EQ(Moxtar::ToUTF8(exception.Get()->get_Message()), "Invoke repeat rate has to be larger than 0.00001F)");
    }
}

TEST_F(ScriptObjectOperationsTest, SendMessageConvertsNumbersAndLeavesOtherArgumentsToScriptCode)
{
    GameObject& gameObject = MakeObject("Player");
    AddScript<Receiver>(gameObject);
    AddScript<Recorder>(gameObject);
    TakeLog();
    // The boxed integer 7 reaches the float parameter as 7.000000. The float 2.75 reaches the
    // integer parameter as 2, cut off and not rounded. A string is not converted here but handed
    // to InvokeMember, and the send still counts as received.
    EXPECT_TRUE(SendMessageToGameObject(gameObject, "TakeFloat", Moxtar::Box(int32_t(7))));
    EXPECT_TRUE(SendMessageToGameObject(gameObject, "TakeInt", Moxtar::Box(2.75f)));
    EXPECT_TRUE(SendMessageToGameObject(gameObject, "TakeInt", ScriptStringNew("seven")));
    // False means that no behaviour on the object has a method of that name.
    EXPECT_FALSE(SendMessageToGameObject(gameObject, "Nobody", nullptr));
    EXPECT_EQ(TakeLog(), (Strings{"TakeFloat 7.000000", "TakeInt 2", "InvokeMember TakeInt"}));

    // A missing argument for a method that needs one is reported in the console, not thrown to the
    // sender.
    SendMessageToGameObject(gameObject, "TakeInt", nullptr);
    EXPECT_EQ(m_Console.Count("Failed to call function TakeInt of class Receiver\nCalling function TakeInt with no "
                              "parameters but the function requires 1."),
              1)
        << m_Console.Text();
}

TEST_F(ScriptObjectOperationsTest, SendMessageSkipsInactiveObjectsAndStopsWhenTheObjectIsDestroyed)
{
    GameObject& gameObject = MakeObject("Player");
    AddScript<Receiver>(gameObject);
    AddScript<Receiver>(gameObject);
    TakeLog();
    gameObject.SetActive(false);
    // An inactive object answers as if it had no receiver and logs nothing. Both Ping entries in
    // the log below come from the send after reactivation, one for each Receiver.
    EXPECT_FALSE(SendMessageToGameObject(gameObject, "Ping", nullptr));
    gameObject.SetActive(true);
    EXPECT_TRUE(SendMessageToGameObject(gameObject, "Ping", nullptr));
    // The first Receiver destroys the object, so the second must not be called, and DestroyOwner
    // appears once. The gameObject reference must not be used after this line.
    EXPECT_TRUE(SendMessageToGameObject(gameObject, "DestroyOwner", nullptr));
    EXPECT_EQ(TakeLog(), (Strings{"Ping", "Ping", "DestroyOwner"}));
}

TEST_F(ScriptObjectOperationsTest, FindObjectsOfTypeReturnsLiveActiveRunTimeObjectsInInstanceIDOrder)
{
    ::MoxtarBehaviour& first = AddScript<Recorder>(MakeObject("First"));
    ::MoxtarBehaviour& derived = AddScript<DerivedRecorder>(MakeObject("Derived"));
    GameObject& inactive = MakeObject("Inactive");
    AddScript<Recorder>(inactive);
    inactive.SetActive(false);
    GameObject& hidden = MakeObject("Hidden");
    AddScript<Recorder>(hidden).SetHideFlags(4);
    // Loaded from a file.
    AddScript<Recorder>(MakeObject("Stored")).SetIsPersistent(true);
    ScriptObject* settings = CreateScriptableObjectFromType(ScriptClassTypeObject(TypeOf<Settings>()));
    // Hands the new object to the fixture's list by ID, as there is no game object that would take
    // it along when destroyed.
    m_Objects.push_back(ScriptObjectInstanceID(settings));

    ScriptArray* recorders = FindAllObjectsOfType(ScriptClassTypeObject(TypeOf<Recorder>()));
    ASSERT_NE(recorders, nullptr);
    // Five objects match the type, counting the derived class. The inactive, hidden and persistent
    // ones are left out, which leaves two.
    ASSERT_EQ(ScriptArrayLength(recorders), 2);
    // The expected order is worked out from the IDs, so the test doesn't depend on which object
    // was created first.
    const bool firstIsLower = first.GetInstanceID() < derived.GetInstanceID();
    EXPECT_EQ(ScriptArrayGetReference(recorders, 0), (firstIsLower ? first : derived).GetInstance());
    EXPECT_EQ(ScriptArrayGetReference(recorders, 1), (firstIsLower ? derived : first).GetInstance());
    // The array has the class that was asked for as its element type, although one element is of a
    // derived class.
    EXPECT_EQ(ScriptObjectClass(recorders), ScriptArrayClass(TypeOf<Recorder>(), 1));

    ScriptArray* assets = FindAllObjectsOfType(ScriptClassTypeObject(TypeOf<Settings>()));
    ASSERT_NE(assets, nullptr);
    ASSERT_EQ(ScriptArrayLength(assets), 1);
    EXPECT_EQ(ScriptArrayGetReference(assets, 0), settings);

    ScriptArray* none = FindAllObjectsOfType(ScriptClassTypeObject(TypeOf<Receiver>()));
    ASSERT_NE(none, nullptr) << "no object of the type is an empty array, not null";
    EXPECT_EQ(ScriptArrayLength(none), 0);

    // A type outside the engine's object classes gives null and an error, unlike a valid type
    // without objects, which gives an empty array.
    EXPECT_EQ(FindAllObjectsOfType(ScriptClassTypeObject(TypeOf<Plain>())), nullptr);
    EXPECT_EQ(
        m_Console.Count("FindAllObjectsOfType: The type has to be derived from OrvexEngine.Object. Type is Plain."), 1)
        << m_Console.Text();
    EXPECT_EQ(FindAllObjectsOfType(nullptr), nullptr);
    EXPECT_EQ(m_Console.Count("FindAllObjectsOfType: Invalid Type"), 1);
}
TEST_F(ScriptObjectOperationsTest, FindObjectsOfTypeKeepsEveryObjectBeyondWhatItsStackScratchHolds)
{
    GameObject& gameObject = MakeObject("Crowd");
    // Filled in creation order. As later objects get lower IDs, element 0 of the result must be
    // expected[299] and element 299 must be expected[0].
    std::vector<ScriptObject*> expected;
    for (int i = 0; i < 300; ++i)
        expected.push_back(AddScript<Recorder>(gameObject).GetInstance());
    ScriptArray* found = FindAllObjectsOfType(ScriptClassTypeObject(TypeOf<Recorder>()));
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(ScriptArrayLength(found), 300);
    // Run-time instance IDs count down.
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(ScriptArrayGetReference(found, i), expected[size_t(299 - i)]) << i;
}
} // namespace
} // namespace ScriptObjectOperationsTests
