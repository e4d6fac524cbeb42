// Listener events as controls and screens use them: persistent listeners
// bound by reflection on the first invocation, delegates added at run time,
// and the saved form of an event in a scene file.
#include "Managed/OrvexEngine/Events/ListenerEvent.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/MoxtarScript.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Serialize/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileWriter.h"
#include "TestSupport/TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace ScriptingTests
{
namespace
{
using Moxtar::Array;
using OrvexEngine::GameObject;
using OrvexEngine::Events::DelegateHelper;
using OrvexEngine::Events::ListenerAction;
using OrvexEngine::Events::ListenerArgumentMode;
using OrvexEngine::Events::ListenerArguments;
using OrvexEngine::Events::ListenerCall;
using OrvexEngine::Events::ListenerCallState;
using OrvexEngine::Events::ListenerEvent;
using OrvexEngine::Events::ListenerEventBase;
using OrvexEngine::Events::PersistentListener;

// The log is shared by the receivers, recorders and lambdas below, so its order is the order of
// the calls. A test that invokes more than once and wants only the later calls must clear it in
// between.
void Log(const std::string& entry)
{
    ScriptLog().push_back(entry);
}

// A component whose methods persistent listeners name.
class Receiver : public OrvexEngine::MoxtarBehaviour
{
public:
    void First() { Log("First"); }
    void Second() { Log("Second"); }
    void Third() { Log("Third"); }
    void TakeInt(int32_t value)
    {
        Log("TakeInt " + std::to_string(value));
        // The text is the same for any instance, so the instance is kept too. The scene file test
        // uses it to tell the loaded receiver from the one that was saved.
        s_Last = this;
    }
    void TakeFloat(float value) { Log("TakeFloat " + std::to_string(value)); }
    void TakeString(System::String* value) { Log("TakeString " + Moxtar::ToUTF8(value)); }
    void TakeBool(bool value) { Log(value ? "TakeBool true" : "TakeBool false"); }
    // Logging null as well separates a call that arrived without its object from a call that never
    // happened.
    void TakeCamera(Camera* camera) { Log(camera != nullptr ? "TakeCamera camera" : "TakeCamera null"); }
    // Its parameter is primitive like the int of IntEvent, so the search by name accepts it, but
    // it does not fit when the delegate is made. That makes it the listener whose binding raises.
    void TakeLong(int64_t) { Log("TakeLong"); }
    // Has a result, which a listener action cannot take, so binding it raises.
    int32_t Answer() { return 42; }
    void Set(int32_t value) { Log("Receiver.Set " + std::to_string(value)); }
    void Scale(double) {}

    // Static, so it would outlive the object it points to. The fixture's TearDown resets it.
    static inline Receiver* s_Last = nullptr;
};

// Declares Set and Scale again with an object parameter. A search that starts at this class meets
// these first and must pass over them when a primitive argument is asked, going on to the methods
// of Receiver.
class DerivedReceiver : public Receiver
{
public:
    void Set(System::Object*) { Log("DerivedReceiver.Set"); }
    void Scale(System::Object*) {}
};

// A component that owns an event, as a button owns its click.
class Caller : public OrvexEngine::MoxtarBehaviour
{
public:
    // Registered below as the constructor. The scene file test adds a listener to onClick straight
    // after AddComponent, so the event must exist by then.
    void _ctor() { onClick = Moxtar::New<ListenerEvent<>>(); }

    ListenerEvent<>* onClick;
};

class IntEvent : public ListenerEvent<int32_t>
{
};

// A plain script object that listens through delegates.
class Recorder : public System::Object
{
public:
    void One() { Log("One"); }
    void Two() { Log("Two"); }
    void Take(int32_t value) { Log("Take " + std::to_string(value)); }
    // Invokes its event again, once, with another value.
    void Reinvoke(int32_t value)
    {
        // The value check ends the recursion: Invoke(1) logs "Reinvoke 1" and invokes with 2,
        // which logs "Reinvoke 2" and goes no deeper.
        Log("Reinvoke " + std::to_string(value));
        if (value == 1)
            event->Invoke(2);
    }

    // Must be set before Reinvoke receives 1, the one value for which it is dereferenced.
    IntEvent* event;
};

// The strings are the names that persistent listeners are matched against, so a method left out
// here could not be found by name. Constants in one source file initialize from top to bottom, so
// Receiver is described before DerivedReceiver names it as its parent.
const auto s_Receiver = Moxtar::ClassBuilder<Receiver>("ScriptingTests.dll", "ScriptingTests", "Receiver")
                            .Parent<OrvexEngine::MoxtarBehaviour>()
                            .Method<&Receiver::First>("First")
                            .Method<&Receiver::Second>("Second")
                            .Method<&Receiver::Third>("Third")
                            .Method<&Receiver::TakeInt>("TakeInt")
                            .Method<&Receiver::TakeFloat>("TakeFloat")
                            .Method<&Receiver::TakeString>("TakeString")
                            .Method<&Receiver::TakeBool>("TakeBool")
                            .Method<&Receiver::TakeCamera>("TakeCamera")
                            .Method<&Receiver::TakeLong>("TakeLong")
                            .Method<&Receiver::Answer>("Answer")
                            .Method<static_cast<void (Receiver::*)(int32_t)>(&Receiver::Set)>("Set")
                            .Method<static_cast<void (Receiver::*)(double)>(&Receiver::Scale)>("Scale");
// Only the two object forms are listed. The int and double forms are reached through the parent
// class, which is what the search tests depend on.
const auto s_DerivedReceiver =
    Moxtar::ClassBuilder<DerivedReceiver>("ScriptingTests.dll", "ScriptingTests", "DerivedReceiver")
        .Parent<Receiver>()
        .Method<static_cast<void (DerivedReceiver::*)(System::Object*)>(&DerivedReceiver::Set)>("Set")
        .Method<static_cast<void (DerivedReceiver::*)(System::Object*)>(&DerivedReceiver::Scale)>("Scale");
// The field entry makes onClick known to the runtime by name, and the scene file test relies on
// the event being saved and restored with its component.
const auto s_Caller = Moxtar::ClassBuilder<Caller>("ScriptingTests.dll", "ScriptingTests", "Caller")
                          .Parent<OrvexEngine::MoxtarBehaviour>()
                          .Field("onClick", &Caller::onClick)
                          .Constructor<&Caller::_ctor>();
const auto s_IntEvent = Moxtar::ClassBuilder<IntEvent>("ScriptingTests.dll", "ScriptingTests", "IntEvent")
                            .Parent<ListenerEvent<int32_t>>()
                            .Flags(Moxtar::kClassSerializable);
// No methods are listed: the tests bind those of Recorder by member pointer through Create, never
// by name.
const auto s_Recorder = Moxtar::ClassBuilder<Recorder>("ScriptingTests.dll", "ScriptingTests", "Recorder");

// Fills in the listener's fields directly and does not mark the event as changed. That is enough
// for an event not yet invoked, since binding happens on the first invocation. On an event already
// invoked, the test must call OnAfterDeserialize before the new listener binds. The stored
// arguments and the state keep their defaults, and the listener is returned so that a test can
// change them.
PersistentListener* AddPersistent(ListenerEventBase* event, OrvexEngine::Object* target, const char* method,
                                  ListenerArgumentMode mode)
{
    auto* listener = Moxtar::New<PersistentListener>();
    listener->m_TargetObject = target;
    listener->m_MethodName = Moxtar::NewString(method);
    listener->m_Mode = mode;
    event->m_PersistentListeners->m_Listeners->Add(listener);
    return listener;
}

class ListenerEventTest : public ScriptingTest
{
protected:
    // The base fixture goes first, because creating the game object and the recorder needs the
    // scripting runtime it sets up.
    void SetUp() override
    {
        ScriptingTest::SetUp();
        m_Receiver = NewGameObject(u"Receiver")->AddComponent<Receiver>();
        m_Recorder = Moxtar::New<Recorder>();
    }
    void TearDown() override
    {
        // Cleared before the base fixture tears down, so that no later test compares against an
        // object of this one.
        Receiver::s_Last = nullptr;
        ScriptingTest::TearDown();
    }

    Receiver* m_Receiver = nullptr;
    Recorder* m_Recorder = nullptr;
};

TEST_F(ListenerEventTest, PersistentListenersRunFirstThenAddedOnesAndRemovingAllKeepsThePersistent)
{
    auto* event = Moxtar::New<ListenerEvent<>>();
    // Nothing is logged, but this is the event's first invocation, so it uses up the initial
    // binding. Listeners stored from here on wait until the event is marked again.
    event->Invoke();
    EXPECT_TRUE(ScriptLog().empty());
    AddPersistent(event, m_Receiver, "First", ListenerArgumentMode::NoArgument);
    AddPersistent(event, m_Receiver, "Second", ListenerArgumentMode::NoArgument);
    // Invalid and disabled listeners are counted and never bound.
    AddPersistent(event, nullptr, "First", ListenerArgumentMode::NoArgument);
    // A listener with an empty method name is as invalid as one without a target.
    AddPersistent(event, m_Receiver, "", ListenerArgumentMode::NoArgument);
    AddPersistent(event, m_Receiver, "First", ListenerArgumentMode::NoArgument)->m_State = ListenerCallState::Disabled;
    AddPersistent(event, m_Receiver, "Third", ListenerArgumentMode::NoArgument);
    // These two are added before the persistent listeners are bound and still run after them: the
    // order goes by kind first, and by insertion within each kind.
    event->AddListener(ListenerAction<>::Create<&Recorder::One>(m_Recorder));
    event->AddListener(ListenerAction<>::Create<&Recorder::Two>(m_Recorder));
    // Marked, as loading marks them, so that the listeners added since bind.
    event->OnAfterDeserialize();

    event->Invoke();
    EXPECT_EQ(ScriptLog(), (std::vector<std::string>{"First", "Second", "Third", "One", "Two"}));
    ScriptLog().clear();
    event->RemoveAllListeners();
    event->Invoke();
    EXPECT_EQ(ScriptLog(), (std::vector<std::string>{"First", "Second", "Third"}));
    // Three listeners run and three do not: one without a target, one without a method name and
    // one disabled. The count covers the stored list, so it gives 6, and RemoveAllListeners has
    // not changed it.
    EXPECT_EQ(event->GetPersistentEventCount(), 6);
}

TEST_F(ListenerEventTest, ADelegateAddedTwiceRunsTwiceAndOneRemovalRemovesBoth)
{
    auto* event = Moxtar::New<ListenerEvent<>>();
    // The same delegate object is added twice with Two in between, so the log shows that each
    // addition makes a call of its own, in its own place.
    ListenerAction<>* one = ListenerAction<>::Create<&Recorder::One>(m_Recorder);
    event->AddListener(one);
    event->AddListener(ListenerAction<>::Create<&Recorder::Two>(m_Recorder));
    event->AddListener(one);
    event->Invoke();
    EXPECT_EQ(ScriptLog(), (std::vector<std::string>{"One", "Two", "One"}));

    ScriptLog().clear();
    // Another delegate of the same target and method names the same calls.
    event->RemoveListener(ListenerAction<>::Create<&Recorder::One>(m_Recorder));
    event->Invoke();
    EXPECT_EQ(ScriptLog(), (std::vector<std::string>{"Two"}));

    // Delegates made from metadata compare by the method.
    const Moxtar::Method* first = Moxtar::TypeOf<Receiver>()->FindOwnMethod("First", 0);
    // This delegate is built from a target and a method description instead of a member pointer.
    // The removal below passes the same pair and no delegate, so it has to match on those two.
    auto* bound = static_cast<ListenerAction<>*>(
        DelegateHelper::CreateDelegate(first, OrvexEngine::TypeOf<ListenerAction<>>(), m_Receiver));
    event->AddListener(bound);
    event->RemoveListener(m_Receiver, first);
    ScriptLog().clear();
    event->Invoke();
    // Had the removal failed, "First" would follow "Two" here.
    EXPECT_EQ(ScriptLog(), (std::vector<std::string>{"Two"}));
}

TEST_F(ListenerEventTest, AListenerThatInvokesItsEventAgainChangesTheValueLaterListenersSee)
{
    auto* event = Moxtar::New<IntEvent>();
    m_Recorder->event = event;
    event->AddListener(ListenerAction<int32_t>::Create<&Recorder::Reinvoke>(m_Recorder));
    event->AddListener(ListenerAction<int32_t>::Create<&Recorder::Take>(m_Recorder));
    event->Invoke(1);
    // Invoke(1) reaches Reinvoke, which logs 1 and invokes with 2. The inner pass runs both
    // listeners with 2, giving "Reinvoke 2" and "Take 2". Back in the outer pass, Take receives 2
    // and not 1, because the nested invocation has replaced the value that the outer pass still
    // hands on.
    EXPECT_EQ(ScriptLog(), (std::vector<std::string>{"Reinvoke 1", "Reinvoke 2", "Take 2", "Take 2"}));
}

// This class and the three after it carry one kind of argument each: a float, a bool, a string
// reference and a structure of two floats. Each gets a concrete class so that it can be registered
// and created like a user's event.
class FloatEvent : public ListenerEvent<float>
{
};
class BoolEvent : public ListenerEvent<bool>
{
};
class TextEvent : public ListenerEvent<System::String*>
{
};
class PointEvent : public ListenerEvent<OrvexEngine::Vector2>
{
};
const auto s_FloatEvent = Moxtar::ClassBuilder<FloatEvent>("ScriptingTests.dll", "ScriptingTests", "FloatEvent")
                              .Parent<ListenerEvent<float>>();
const auto s_BoolEvent =
    Moxtar::ClassBuilder<BoolEvent>("ScriptingTests.dll", "ScriptingTests", "BoolEvent").Parent<ListenerEvent<bool>>();
const auto s_TextEvent = Moxtar::ClassBuilder<TextEvent>("ScriptingTests.dll", "ScriptingTests", "TextEvent")
                             .Parent<ListenerEvent<System::String*>>();
const auto s_PointEvent = Moxtar::ClassBuilder<PointEvent>("ScriptingTests.dll", "ScriptingTests", "PointEvent")
                              .Parent<ListenerEvent<OrvexEngine::Vector2>>();

TEST_F(ListenerEventTest, EventsOfEachArgumentKindDeliverTheirValueUnchanged)
{
    auto* floats = Moxtar::New<FloatEvent>();
    // The delegate has no target and its function ignores the first parameter. It must still run:
    // a null target here is not taken for a destroyed one.
    floats->AddListener(ListenerAction<float>::New(
        nullptr, [](System::Object*, float value) { Log("float " + std::to_string(value)); }));
    floats->Invoke(0.5f);
    auto* bools = Moxtar::New<BoolEvent>();
    bools->AddListener(
        ListenerAction<bool>::New(nullptr, [](System::Object*, bool value) { Log(value ? "true" : "false"); }));
    bools->Invoke(true);
    bools->Invoke(false);
    auto* texts = Moxtar::New<TextEvent>();
    texts->AddListener(ListenerAction<System::String*>::New(
        nullptr, [](System::Object*, System::String* value) { Log("text " + Moxtar::ToUTF8(value)); }));
    texts->Invoke(u"typed"_s);
    auto* points = Moxtar::New<PointEvent>();
    points->AddListener(ListenerAction<OrvexEngine::Vector2>::New(nullptr, [](System::Object*, OrvexEngine::Vector2 p) {
        Log("point " + std::to_string(p.x) + " " + std::to_string(p.y));
    }));
    // Both coordinates are exact in binary, so the six decimals printed by std::to_string are
    // predictable. The differing values and signs would show a swapped or truncated structure.
    points->Invoke({1.5f, -2.0f});
    EXPECT_EQ(ScriptLog(),
              (std::vector<std::string>{"float 0.500000", "true", "false", "text typed", "point 1.500000 -2.000000"}));
}

TEST_F(ListenerEventTest, PersistentListenersBindByModeAndStoredArguments)
{
    Camera* camera = NewGameObject(u"Eye")->AddComponent<Camera>();
    auto* derived = NewGameObject(u"Derived")->AddComponent<DerivedReceiver>();
    Receiver* destroyed = NewGameObject(u"Gone")->AddComponent<Receiver>();
    // Destroys the component at once but keeps the pointer. The cases below use it as an object
    // that is still referenced though its engine side is gone, both as an argument and as a
    // target.
    OrvexEngine::Object::DestroyImmediate(destroyed);
    struct Case
    {
        const char* what;
        const char* method;
        ListenerArgumentMode mode;
        // Changes the listener after AddPersistent has filled it in. A nullptr in the table
        // becomes an empty function, which the loop must test for, since calling one throws.
        std::function<void(PersistentListener&)> store;
        // An empty list means that nothing is called and also that nothing is raised, because an
        // exception out of Invoke would fail the test.
        std::vector<std::string> calls;
    };
    // Builds a store step for the object cases. The returned lambda captures by copy because it
    // runs after objectOf has returned and its parameters are gone.
    const auto objectOf = [](OrvexEngine::Object* value, const char* typeName) {
        return [=](PersistentListener& listener) {
            listener.m_ArgumentValues->m_ObjectValue = value;
            listener.m_ArgumentValues->m_ObjectTypeName = Moxtar::NewString(typeName);
        };
    };
    // Stored values differ from the 99 that the loop passes, so the log tells where an argument
    // came from. With a stored 7, "TakeInt 7" means the listener's own value was used, and
    // "TakeInt 99" means the event's was.
    const Case cases[] = {
        {"the stored int whatever the event passes",
         "TakeInt",
         ListenerArgumentMode::IntArgument,
         [](PersistentListener& listener) { listener.m_ArgumentValues->m_IntValue = 7; },
         {"TakeInt 7"}},
        {"the event's argument", "TakeInt", ListenerArgumentMode::EventArguments, nullptr, {"TakeInt 99"}},
        {"a stored float",
         "TakeFloat",
         ListenerArgumentMode::FloatArgument,
         [](PersistentListener& listener) { listener.m_ArgumentValues->m_FloatValue = 0.5f; },
         {"TakeFloat 0.500000"}},
        {"a stored string",
         "TakeString",
         ListenerArgumentMode::StringArgument,
         [](PersistentListener& listener) { listener.m_ArgumentValues->m_StringValue = u"word"_s; },
         {"TakeString word"}},
        {"a stored bool",
         "TakeBool",
         ListenerArgumentMode::BoolArgument,
         [](PersistentListener& listener) { listener.m_ArgumentValues->m_BoolValue = true; },
         {"TakeBool true"}},
        {"no argument", "First", ListenerArgumentMode::NoArgument, nullptr, {"First"}},
        {"an object of the stored type",
         "TakeCamera",
         ListenerArgumentMode::ObjectArgument,
         objectOf(camera, "OrvexEngine.Camera"),
         {"TakeCamera camera"}},
        {"an object of another type arrives as null",
         "TakeCamera",
         ListenerArgumentMode::ObjectArgument,
         objectOf(m_Receiver, "OrvexEngine.Camera"),
         {"TakeCamera null"}},
        {"a type name with its assembly qualifiers",
         "TakeCamera",
         ListenerArgumentMode::ObjectArgument,
         objectOf(camera, "OrvexEngine.Camera, OrvexEngine, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null"),
         {"TakeCamera camera"}},
        // The engine object class takes the place of a type not found, and
        // the camera method does not take it.
        {"an unknown type", "TakeCamera", ListenerArgumentMode::ObjectArgument, objectOf(camera, "Nowhere.Thing"), {}},
        {"a destroyed object of another type arrives as null",
         "TakeCamera",
         ListenerArgumentMode::ObjectArgument,
         objectOf(destroyed, "OrvexEngine.Camera"),
         {"TakeCamera null"}},
        // No engine object is an int: the method gets the default value.
        {"a value type named as the object type",
         "TakeInt",
         ListenerArgumentMode::ObjectArgument,
         objectOf(camera, "System.Int32"),
         {"TakeInt 0"}},
        {"another value type named as the object type",
         "TakeFloat",
         ListenerArgumentMode::ObjectArgument,
         objectOf(camera, "System.Single"),
         {"TakeFloat 0.000000"}},
        {"a method the target lacks", "Missing", ListenerArgumentMode::NoArgument, nullptr, {}},
        {"a mode outside the list", "First", static_cast<ListenerArgumentMode>(9), nullptr, {}},
        {"a disabled listener",
         "First",
         ListenerArgumentMode::NoArgument,
         [](PersistentListener& listener) { listener.m_State = ListenerCallState::Disabled; },
         {}},
        {"a destroyed target",
         "First",
         ListenerArgumentMode::NoArgument,
         [destroyed](PersistentListener& listener) { listener.m_TargetObject = destroyed; },
         {}},
        // The derived class's method takes an object where an int is asked:
        // the base class's method is the one bound.
        {"a derived method that yields to the base class's",
         "Set",
         ListenerArgumentMode::IntArgument,
         [derived](PersistentListener& listener) {
             // Replaces the default receiver that AddPersistent was given. The search then starts
             // at DerivedReceiver, skips its Set because an object is not primitive as an int is,
             // and binds the Set of Receiver.
             listener.m_TargetObject = derived;
             listener.m_ArgumentValues->m_IntValue = 7;
         },
         {"Receiver.Set 7"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        ScriptLog().clear();
        // A new event for each case, so that no bound call or earlier argument carries over and
        // the single invocation below is the one that binds.
        auto* event = Moxtar::New<IntEvent>();
        PersistentListener* listener = AddPersistent(event, m_Receiver, test.method, test.mode);
        if (test.store)
            test.store(*listener);
        event->Invoke(99);
        EXPECT_EQ(ScriptLog(), test.calls);
    }
}
TEST_F(ListenerEventTest, ACallOfADestroyedTargetIsSkippedAndOthersStillRun)
{
    Receiver* doomed = NewGameObject(u"Doomed")->AddComponent<Receiver>();
    auto* event = Moxtar::New<ListenerEvent<>>();
    AddPersistent(event, doomed, "First", ListenerArgumentMode::NoArgument);
    event->AddListener(ListenerAction<>::Create<&Receiver::Second>(doomed));
    event->AddListener(ListenerAction<>::Create<&Recorder::One>(m_Recorder));
    // Binds the persistent listener while its target is alive. The second invocation therefore
    // meets calls that already exist, and the destroyed target has to be noticed when calling, not
    // when binding.
    event->Invoke();
    EXPECT_EQ(ScriptLog(), (std::vector<std::string>{"First", "Second", "One"}));

    OrvexEngine::Object::DestroyImmediate(doomed);
    ScriptLog().clear();
    event->Invoke();
    // Both kinds of call on the destroyed receiver are passed over, the one bound by name and the
    // one added as a delegate, and the recorder's call after them still runs.
    EXPECT_EQ(ScriptLog(), std::vector<std::string>{"One"});
    // Skipping is silent: a destroyed target is neither an error nor a warning.
    EXPECT_TRUE(m_Console.Text().empty()) << m_Console.Text();
}

TEST_F(ListenerEventTest, ACallRefusesArgumentsOfTheWrongCountOrTypeBeforeCallingAnything)
{
    // Built without an event, so that the argument array can be handed over directly in forms that
    // a typed event would never produce.
    auto* call = Moxtar::New<ListenerCall<int32_t>>(ListenerAction<int32_t>::Create<&Recorder::Take>(m_Recorder));
    // Gives the exception's class and message as one string, or a fixed text when nothing is
    // thrown, so that a missing exception shows up as a plain mismatch.
    auto raised = [&](Array<System::Object*>* args) -> std::string {
        try
        {
            call->Invoke(args);
        }
        catch (const Moxtar::ManagedException& thrown)
        {
            return thrown.Get()->GetClass()->GetName() + std::string(": ") +
                   Moxtar::ToUTF8(thrown.Get()->get_Message());
        }
        return "nothing raised";
    };
    // The size is refused before any element is looked at: these elements
    // would fail the type check.
    const std::string wrongSize =
        "ArgumentException: The argument array of this listener call has the wrong number of elements.";
    auto* two = Array<System::Object*>::New(2);
    (*two)[0] = Moxtar::Box<float>(1.0f);
    (*two)[1] = Moxtar::Box<float>(2.0f);
    EXPECT_EQ(raised(two), wrongSize);
    EXPECT_EQ(raised(Array<System::Object*>::New(0)), wrongSize);
    auto* single = Array<System::Object*>::New(1);
    (*single)[0] = Moxtar::Box<float>(1.0f);
    // With one element the size check passes and the type check is reached. Its message names the
    // type given first and the expected one second.
    EXPECT_EQ(raised(single), "ArgumentException: A listener call was given an argument of type System.Single where "
                              "System.Int32 is expected.");
    (*single)[0] = nullptr;
    // The 24 characters are the 22 of the class name plus the colon and the space, so the wording
    // of the message is left open. A null element cannot become an int, and a null array fails in
    // the same way.
    EXPECT_EQ(raised(single).substr(0, 24), "NullReferenceException: ");
    EXPECT_EQ(raised(nullptr).substr(0, 24), "NullReferenceException: ");
    // None of the refused calls reached Take.
    EXPECT_TRUE(ScriptLog().empty());

    // A constructor names what is missing.
    const Moxtar::Method* first = Moxtar::TypeOf<Receiver>()->FindOwnMethod("First", 0);
    // The method is valid here and the target is valid in the next check, so each message can only
    // be about the one argument that is missing.
    EXPECT_EQ(RaisedMessage([&] { Moxtar::New<ListenerCall<>>(nullptr, first); }),
              "ArgumentNullException: Argument cannot be null: target");
    EXPECT_EQ(RaisedMessage([&] { Moxtar::New<ListenerCall<>>(m_Receiver, nullptr); }),
              "ArgumentNullException: Argument cannot be null: function");
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and gives 0 when it is there.
    EXPECT_EQ(
        RaisedMessage([] { Moxtar::New<IntEvent>()->RemoveListener(nullptr); }).rfind("NullReferenceException", 0), 0u);
}

// A listener's exception leaves the event's invocation: the listeners after
// it do not run.
TEST_F(ListenerEventTest, AListenersExceptionReachesTheInvokerAndStopsThePass)
{
    auto* event = Moxtar::New<IntEvent>();
    event->AddListener(ListenerAction<int32_t>::Create<&Recorder::Take>(m_Recorder));
    event->AddListener(ListenerAction<int32_t>::New(
        nullptr, [](System::Object*, int32_t) { Moxtar::ThrowArgument("listener failure"); }));
    event->AddListener(ListenerAction<int32_t>::Create<&Recorder::Take>(m_Recorder));
    EXPECT_EQ(RaisedMessage([&] { event->Invoke(3); }), "ArgumentException: listener failure");
    // Take is registered on both sides of the failing listener. One entry means that the first ran
    // and that the one after the exception did not.
    EXPECT_EQ(ScriptLog(), std::vector<std::string>{"Take 3"});
}

// A call with a stored argument passes it whatever the invocation brings,
// even no array at all.
TEST_F(ListenerEventTest, ACachedCallPassesItsStoredArgumentWhateverItIsGiven)
{
    const Moxtar::Method* takeInt = Moxtar::TypeOf<Receiver>()->FindOwnMethod("TakeInt", 1);
    auto* call = Moxtar::New<OrvexEngine::Events::FixedArgumentCall<int32_t>>(m_Receiver, takeInt, 7);
    // Wrong in both size and type for an int call: three elements, the first a string. An ordinary
    // listener call would refuse it, while this one never looks at it.
    auto* other = Array<System::Object*>::New(3);
    (*other)[0] = u"not an int"_s;
    call->Invoke(other);
    call->Invoke(nullptr);
    EXPECT_EQ(ScriptLog(), (std::vector<std::string>{"TakeInt 7", "TakeInt 7"}));
}

// The runtime refuses to bind a method whose result or parameter does not fit
// the call: the event's invocation raises, every time, and the listeners
// bound before it are not bound a second time.
TEST_F(ListenerEventTest, AListenerThatCannotBeBoundRaisesOnEveryInvocation)
{
    auto* event = Moxtar::New<IntEvent>();
    AddPersistent(event, m_Receiver, "First", ListenerArgumentMode::NoArgument);
    AddPersistent(event, m_Receiver, "TakeLong", ListenerArgumentMode::EventArguments);
    // The second pass shows that a failed binding is not taken as done: the event tries again and
    // raises again, instead of running with the listeners it managed to bind.
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_THROW(event->Invoke(5), Moxtar::ManagedException);
    // Index 1 is the TakeLong listener. With it gone the next invocation binds without trouble,
    // and no call to OnAfterDeserialize is needed.
    event->m_PersistentListeners->m_Listeners->RemoveAt(1);
    event->Invoke(5);
    // One entry proves two things. The failed passes called nothing, since binding comes before
    // the first call, and First was not bound again on each attempt, which would have logged it
    // several times.
    EXPECT_EQ(ScriptLog(), std::vector<std::string>{"First"});

    auto* answer = Moxtar::New<ListenerEvent<>>();
    AddPersistent(answer, m_Receiver, "Answer", ListenerArgumentMode::NoArgument);
    EXPECT_THROW(answer->Invoke(), Moxtar::ManagedException) << "a method with a result";
}

TEST_F(ListenerEventTest, MethodsAreSearchedClassByClassPassingOverOnesThatDifferInBeingPrimitive)
{
    auto* derived = NewGameObject(u"Derived")->AddComponent<DerivedReceiver>();
    // Asks for a method that takes one float. Scale of the derived class takes an object and is
    // passed over, as only one of the two types is primitive. Scale of the base class takes a
    // double, which is primitive too, so it is accepted although the types differ.
    auto* single = Array<System::Type*>::New(1);
    (*single)[0] = OrvexEngine::TypeOf<float>();
    const Moxtar::Method* scale = ListenerEventBase::FindMatchingMethod(derived, u"Scale"_s, single);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->m_Class, Moxtar::TypeOf<Receiver>());
    EXPECT_EQ(scale->GetParameterType(0), Moxtar::TypeOf<double>());
    // An unknown name gives null, while a null target raises, so callers have to tell the two
    // apart.
    EXPECT_EQ(ListenerEventBase::FindMatchingMethod(derived, u"Nothing"_s, single), nullptr);
    EXPECT_THROW(ListenerEventBase::FindMatchingMethod(nullptr, u"Scale"_s, single), Moxtar::ManagedException);
}

TEST_F(ListenerEventTest, TheEventNamesItsClassAndStoredTypeNamesLoseTheirQualifiers)
{
    auto* event = Moxtar::New<IntEvent>();
    // The name is already there on a new event and carries the assembly qualifiers, whereas
    // ToString gives the bare class name twice.
    EXPECT_EQ(Moxtar::ToUTF8(event->m_EventTypeName),
              "ScriptingTests.IntEvent, ScriptingTests, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
    EXPECT_EQ(Moxtar::ToUTF8(event->ToString()), "ScriptingTests.IntEvent ScriptingTests.IntEvent");

    auto* arguments = Moxtar::New<ListenerArguments>();
    arguments->m_ObjectTypeName =
        u"OrvexEngine.Camera, OrvexEngine, Version=1.2.3.4, Culture=neutral, PublicKeyToken=null, Version=, Other"_s;
    // Removes the version, culture and key token parts that have a value. The later "Version=" has
    // none and stays, as do the assembly name and "Other", so the qualifiers are cut out one by
    // one and the text is not simply cut off at the first.
    arguments->OnAfterDeserialize();
    EXPECT_EQ(Moxtar::ToUTF8(arguments->m_ObjectTypeName), "OrvexEngine.Camera, OrvexEngine, Version=, Other");

    // A name of a megabyte strips in one pass, without recursion.
    const std::u16string_view qualified = u"T, Version=1.2, Culture=c, PublicKeyToken=k|";
    std::u16string huge;
    // Appends whole copies only, so the length stays an exact multiple of the pattern's and the
    // division below has no remainder.
    while (huge.size() < 1024 * 1024)
        huge += qualified;
    arguments->m_ObjectTypeName = Moxtar::NewString(huge);
    arguments->OnBeforeSerialize();
    // Each copy shrinks to "T|", two characters, because the bar ends the key token's value. The
    // expected length is therefore twice the number of copies. This also shows that the name is
    // stripped before saving, not only after loading.
    EXPECT_EQ(static_cast<size_t>(arguments->m_ObjectTypeName->get_Length()), 2 * (huge.size() / qualified.size()));
}

// A scene written with the engine's writer and loaded back: the loaded
// caller's listener binds to the loaded receiver on the first invocation.
class ListenerFileTest : public ListenerEventTest
{
protected:
    void SetUp() override
    {
        ListenerEventTest::SetUp();
        CreateFileSystem();
        CreateAsyncReadManager();
        CreatePathNamePersistentManager();
        char pattern[] = "/tmp/orvex-listener-files-XXXXXX";
        // mkdtemp writes the generated name over the X characters, so the pattern has to be a
        // writable array, and it is copied to m_Folder only after the call has succeeded.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        // Deletes in reverse order of loading, so the behaviours go before the scripts they were
        // loaded after. This happens while the persistent manager still exists, and the base
        // fixture is torn down last.
        for (auto it = m_Loaded.rbegin(); it != m_Loaded.rend(); ++it)
            DeleteObject(FindLiveObject(*it));
        DestroyTestPersistentManager();
        DestroyFileSystem();
        std::filesystem::remove_all(m_Folder);
        ListenerEventTest::TearDown();
    }

    // Turns a path and an identifier within the file into an instance, loading the object if need
    // be. The result is null both when there is no object and when it is of another type than T.
    template<class T>
    T* Load(const std::string& path, int64_t localIdentifier)
    {
        ::Object* object =
            PPtrToObject(GetPersistentManager()->InstanceIDFromPathAndLocalID(path.c_str(), localIdentifier));
        // Recorded before the cast, so that an object of an unexpected type is still deleted in
        // TearDown.
        if (object != nullptr)
            m_Loaded.push_back(object->GetInstanceID());
        return dynamic_cast<T*>(object);
    }

    std::string m_Folder;
    std::vector<InstanceID> m_Loaded;
};

TEST_F(ListenerFileTest, ASavedListenerBindsToTheLoadedTargetAtTheFirstInvocation)
{
    GameObject* panel = NewGameObject(u"Panel");
    Caller* caller = panel->AddComponent<Caller>();
    Receiver* receiver = panel->AddComponent<Receiver>();
    AddPersistent(caller->onClick, receiver, "TakeInt", ListenerArgumentMode::IntArgument)
        ->m_ArgumentValues->m_IntValue = 7;
    // The writer takes the native behaviours, not the managed components, so each component's
    // native side is looked up first.
    auto& callerBehaviour = *Native<::MoxtarBehaviour>(caller);
    auto& receiverBehaviour = *Native<::MoxtarBehaviour>(receiver);
    const std::string path = m_Folder + "/panel.assets";
    {
        // The block ends the writer's life before anything is loaded from the file.
        SerializedFileWriter writer;
        // The numbers are the identifiers within the file, and the Load calls below must use the
        // same ones: 1 and 2 for the scripts, 3 for the caller and 4 for the receiver.
        writer.AddObject(1, *callerBehaviour.GetScript());
        writer.AddObject(2, *receiverBehaviour.GetScript());
        writer.AddObject(3, callerBehaviour);
        writer.AddObject(4, receiverBehaviour);
        ASSERT_TRUE(writer.WriteToFile(path.c_str()));
    }
    // The scripts are loaded before the behaviours that refer to them, which also puts them last
    // in the deletion order of TearDown.
    ASSERT_NE(Load<MoxtarScript>(path, 1), nullptr);
    ASSERT_NE(Load<MoxtarScript>(path, 2), nullptr);
    auto* loadedReceiver = Load<::MoxtarBehaviour>(path, 4);
    auto* loadedCaller = Load<::MoxtarBehaviour>(path, 3);
    ASSERT_NE(loadedReceiver, nullptr);
    ASSERT_NE(loadedCaller, nullptr);
    auto* loaded = Moxtar::As<Caller>(loadedCaller->GetInstance());
    ASSERT_NE(loaded, nullptr);
    // The original caller is still alive, so this makes sure that the event tested from here on is
    // the one read from the file.
    ASSERT_NE(loaded->onClick, caller->onClick);
    ASSERT_EQ(loaded->onClick->GetPersistentEventCount(), 1);
    EXPECT_TRUE(loaded->onClick->m_CallList->m_StoredCalls->get_Count() == 0) << "bound only when invoked";

    loaded->onClick->Invoke();
    EXPECT_EQ(ScriptLog(), std::vector<std::string>{"TakeInt 7"});
    // The original receiver would have logged the same text. Only the instance shows that the
    // saved reference led to the loaded receiver.
    EXPECT_EQ(Receiver::s_Last, loadedReceiver->GetInstance());
    EXPECT_EQ(loaded->onClick->m_CallList->m_StoredCalls->get_Count(), 1);
}
} // namespace
} // namespace ScriptingTests
