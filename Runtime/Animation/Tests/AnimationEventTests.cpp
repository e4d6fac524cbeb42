/*
 * Fires the events of an AnimationClip at script behaviours and checks which handlers run, in what
 * order and with which argument. Listener's handlers write a line to gCalls through Record, and
 * the fixture's Fire empties that list, plays a span of time and answers the lines. The fixture
 * starts a script runtime and message registry for each test and takes them down again after the
 * game object is gone. Some tests call FireAnimationEvent directly, to pass state and clip records
 * or to see how many calls it made.
 */
#include "Managed/OrvexEngine/Animator.h"
#include "Managed/OrvexEngine/Component.h"
#include "Platform/Moxtar/GarbageCollector.h"
#include "Platform/Moxtar/Metadata.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Moxtar/Tests/ScriptRuntimeTestSupport.h"
#include "TestSupport/BehaviourFrames.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AnimationEventTests
{
namespace
{
// The classes below are registered under this image name, and the runtime start and the class
// lookup both use it, so all of them have to agree.
constexpr char kGameImage[] = "AnimationTests.dll";

// Global because the handlers run on script objects that know nothing of the fixture. SetUp,
// TearDown and Fire empty it.
std::vector<std::string> gCalls;

void Record(const std::string& call)
{
    gCalls.push_back(call);
}

// Angry has the value 1, which is what an event with an intParameter of 1 passes to TakeEnum.
enum class Mood : int32_t
{
    Calm,
    Angry,
};

// Handlers of every parameter kind an event can pass, and of kinds it cannot.
class Listener : public OrvexEngine::MoxtarBehaviour
{
public:
    void Mark(System::String* label) { Record("Mark " + Moxtar::ToUTF8(label)); }
    void Ping() { Record("Ping"); }
    void TakeFloat(float value) { Record("TakeFloat " + std::to_string(value)); }
    void TakeInt(int32_t value) { Record("TakeInt " + std::to_string(value)); }
    void TakeEnum(Mood mood) { Record("TakeEnum " + std::to_string(int32_t(mood))); }
    // A null object is written as ID 0, so a lost reference shows up in the comparison instead of
    // crashing the handler.
    void TakeObject(OrvexEngine::Object* object)
    {
        Record("TakeObject " + std::to_string(object != nullptr ? object->GetInstanceID() : 0));
    }
    // Writes out parameters, source, weight and state together, so one line shows whether the
    // state and clip records reached the script side.
    void TakeEvent(OrvexEngine::AnimationEvent* event)
    {
        Record("TakeEvent " + Moxtar::ToUTF8(event->m_FunctionName) + " " + Moxtar::ToUTF8(event->m_StringParameter) +
               " " + std::to_string(event->m_IntParameter) + " source " + std::to_string(event->m_Source) + " weight " +
               std::to_string(event->m_AnimatorClipInfo.m_Weight) + " state " +
               std::to_string(event->m_AnimatorStateInfo.m_Name));
    }
    void TakeTwo(int32_t, int32_t) { Record("TakeTwo"); }
    void TakeDouble(double) { Record("TakeDouble"); }
    // Records before it throws, so the call can be seen although the handler does not finish.
    void Throw()
    {
        Record("Throw");
        Moxtar::ThrowInvalidOperation("thrown by the handler");
    }
    System::Collections::IEnumerator* Steps();
};

// A coroutine in two parts: the first is recorded when the event fires, the second when a later
// frame resumes it.
System::Collections::IEnumerator* Listener::Steps()
{
    Record("Steps 0");
    co_yield nullptr;
    Record("Steps 1");
}

const auto s_Mood = Moxtar::ClassBuilder<Mood>(kGameImage, "AnimationTests", "Mood");
// Events find a handler by the name given here. A new handler has to be added to this list as well
// as to the class, or it is passed over like a missing method.
const auto s_Listener = Moxtar::ClassBuilder<Listener>(kGameImage, "AnimationTests", "Listener")
                            .Parent<OrvexEngine::MoxtarBehaviour>()
                            .Method<&Listener::Mark>("Mark")
                            .Method<&Listener::Ping>("Ping")
                            .Method<&Listener::TakeFloat>("TakeFloat")
                            .Method<&Listener::TakeInt>("TakeInt")
                            .Method<&Listener::TakeEnum>("TakeEnum")
                            .Method<&Listener::TakeObject>("TakeObject")
                            .Method<&Listener::TakeEvent>("TakeEvent")
                            .Method<&Listener::TakeTwo>("TakeTwo")
                            .Method<&Listener::TakeDouble>("TakeDouble")
                            .Method<&Listener::Throw>("Throw")
                            .Method<&Listener::Steps>("Steps");

AnimationEvent MakeEvent(float time, const char* function, const char* data = "")
{
    AnimationEvent event;
    event.time = time;
    event.functionName = function;
    event.data = data;
    return event;
}

// Script behaviours on a game object, with the engine's script classes and
// this program's, and a clip whose events call them.
class AnimationEventTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The runtime comes first, as the behaviour class and the frames set up below depend on
        // it. A failed ASSERT ends SetUp at once.
        m_Manager = StartTestScriptRuntime(kGameImage);
        ASSERT_NE(m_Manager, nullptr);
        BuildMessageRegistry();
        ::MoxtarBehaviour::InitializeClass();
        FinalizeMessageHandlers();
        m_Frames.Start();
        // Lets an exception from a handler end up in the log, where a test can look for it.
        // TearDown sets it back to true for the tests that follow.
        ScriptExceptionsAreFatal = false;
        m_GameObject = CreateGameObject("Dancer", "Transform", nullptr);
        m_Clip->SetName("Dance");
        // Drops what the setup itself logged, so that tests count their own lines.
        m_Console.Clear();
        gCalls.clear();
    }

    // Takes things down from the user to the used: the game object with its behaviours, then the
    // frames, then the collector and its finalizers, and last the manager and the registry.
    // Finalizers have to run while the manager still exists.
    void TearDown() override
    {
        DestroyGameObjectHierarchy(*m_GameObject);
        m_Frames.Stop();
        Moxtar::CollectGarbage();
        Moxtar::RunPendingFinalizers();
        ScriptExceptionsAreFatal = true;
        DeleteObject(m_Manager);
        CleanupMessageHandlerRegistry();
        gCalls.clear();
    }

    ::MoxtarBehaviour& AddListener()
    {
        EngineString error;
        ScriptClass* klass = FindScriptClass(kGameImage, "AnimationTests", "Listener");
        ::Component* component =
            AddComponentWithRequirements(*m_GameObject, ::MoxtarBehaviour::kClassID, ToBridge(klass), &error);
        EXPECT_NE(component, nullptr) << error.c_str();
        return *static_cast<::MoxtarBehaviour*>(component);
    }

    // Replaces the clip's events. The tests list them by rising time, and the expected orders
    // build on that.
    void SetEvents(std::vector<AnimationEvent> events) { m_Clip->GetEvents().assign(events.begin(), events.end()); }

    // Fires the clip's events on the game object as an Animator does, and
    // answers the calls made.
    std::vector<std::string> Fire(float previous, float current, bool reversed = false)
    {
        // Emptied first, so the answer holds the calls of this one span of time.
        gCalls.clear();
        m_Clip->FireEvents(*m_GameObject->GetTransform(), nullptr, nullptr, reversed, previous, current);
        return gCalls;
    }

    LogCapture m_Console;
    MoxtarManager* m_Manager = nullptr;
    BehaviourFrames m_Frames;
    GameObject* m_GameObject = nullptr;
    ScopedObject<AnimationClip> m_Clip;
};

using Calls = std::vector<std::string>;
} // namespace

// Playing forward, the previous time is left out and the current one counts. When the current time
// is the smaller one the clip has wrapped: the rest up to the end fires first, then the beginning
// including 0.
TEST_F(AnimationEventTest, EventsBetweenTheTimesFireInPlayingOrderAndAWrapTakesTheEndFirst)
{
    AddListener();
    SetEvents({MakeEvent(0.5f, "Mark", "0.5"), MakeEvent(1.0f, "Mark", "1.0")});
    // The event at 1.0 fires in the span that ends on it and not in the next, which starts there,
    // so consecutive spans fire it once.
    EXPECT_EQ(Fire(0.4f, 1.0f), (Calls{"Mark 0.5", "Mark 1.0"}));
    EXPECT_EQ(Fire(1.0f, 1.1f), Calls{});
    // A span without length fires nothing, as when the clip stands still.
    EXPECT_EQ(Fire(0.7f, 0.7f), Calls{});

    SetEvents({MakeEvent(0.0f, "Mark", "0.0"), MakeEvent(0.05f, "Mark", "0.05"), MakeEvent(0.95f, "Mark", "0.95")});
    EXPECT_EQ(Fire(0.9f, 0.1f), (Calls{"Mark 0.95", "Mark 0.0", "Mark 0.05"}));
    EXPECT_EQ(Fire(0.9f, 0.05f), (Calls{"Mark 0.95", "Mark 0.0"})) << "after a wrap the current time is left out";

    // Reversed: from the last event down, the current time in, the previous out.
    SetEvents({MakeEvent(0.4f, "Mark", "0.4"), MakeEvent(0.5f, "Mark", "0.5"), MakeEvent(0.6f, "Mark", "0.6")});
    // Playing down from 0.6 to 0.4 leaves out the event at 0.6, the previous time, and takes the
    // one at 0.4, the current time.
    EXPECT_EQ(Fire(0.6f, 0.4f, true), (Calls{"Mark 0.5", "Mark 0.4"}));
    // Reversed past the start: what lies below the previous time, then from the end down.
    EXPECT_EQ(Fire(0.45f, 0.55f, true), (Calls{"Mark 0.4", "Mark 0.6"}));
}

// One event with every parameter filled in is sent to handlers of different types, so the argument
// has to be chosen by the handler's parameter. Handlers with two parameters or a double are not
// called and log an error each.
TEST_F(AnimationEventTest, TheArgumentFollowsTheParameterTypeAndOtherSignaturesAreRefused)
{
    AddListener();
    // The events share one time and differ in function name alone, so they fire in list order.
    AnimationEvent full = MakeEvent(0.5f, "", "text");
    full.floatParameter = 2.5f;
    full.intParameter = 1;
    full.objectReferenceParameter = PPtr<Object>(m_GameObject);
    std::vector<AnimationEvent> events;
    for (const char* function : {"Ping", "TakeFloat", "TakeInt", "Mark", "TakeEnum", "TakeObject", "TakeEvent",
                                 "TakeTwo", "TakeDouble", "Missing"})
    {
        full.functionName = function;
        events.push_back(full);
    }
    SetEvents(events);
    const Calls calls = Fire(0.0f, 1.0f);
    EXPECT_EQ(calls, (Calls{"Ping", "TakeFloat 2.500000", "TakeInt 1", "Mark text", "TakeEnum 1",
                            "TakeObject " + std::to_string(m_GameObject->GetInstanceID()),
                            "TakeEvent TakeEvent text 1 source 0 weight 0.000000 state 0"}));
    for (const char* function : {"TakeTwo", "TakeDouble"})
    {
        const std::string message = std::string("Failed to call AnimationEvent ") + function +
                                    " of class Listener.\nThe function must have either 0 or 1 parameters and the "
                                    "parameter can only be: string, float, int, enum, Object and AnimationEvent.";
        EXPECT_EQ(m_Console.Count(message.c_str()), 1) << m_Console.Text();
    }
    const std::vector<std::string> lines = m_Console.Lines();
    const std::vector<int> levels = m_Console.Levels();
    // Lines and levels run in parallel, so the same index gives the level of a message.
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (lines[i].find("Failed to call AnimationEvent") != std::string::npos)
        {
            EXPECT_EQ(levels[i], kConsoleError) << lines[i];
        }
    }
    EXPECT_FALSE(m_Console.Contains("Missing")) << "a behaviour without the method is passed over";

    // The state and clip records reach the script side while the handler runs, and only then.
    AnimatorStateInfo state;
    state.m_NameID = 42;
    AnimatorClipInfo clip{m_Clip->GetInstanceID(), 0.75f};
    // Index 6 is the TakeEvent entry of the function list above.
    AnimationEvent& event = m_Clip->GetEvents()[6];
    gCalls.clear();
    // The result is the number of behaviours called, here the one listener.
    EXPECT_EQ(FireAnimationEvent(event, *m_GameObject->GetTransform(), nullptr, &state, &clip), 1);
    // With a state and a clip record the source is 2; the same event fired without them gave 0.
    EXPECT_EQ(gCalls, Calls{"TakeEvent TakeEvent text 1 source 2 weight 0.750000 state 42"});
    // The records are local variables here. An event that kept their addresses would point to dead
    // memory after the test.
    EXPECT_EQ(event.stateInfo, nullptr);
    EXPECT_EQ(event.clipInfo, nullptr);
}

// Two listeners show that an event goes to both before the next event fires. An exception stops
// neither the second listener nor the later events.
TEST_F(AnimationEventTest, EveryBehaviourIsCalledInOrderUnlessTheGameObjectIsInactive)
{
    AddListener();
    AddListener();
    SetEvents({MakeEvent(0.2f, "Throw"), MakeEvent(0.3f, "Mark", "after"), MakeEvent(0.4f, "Steps")});
    EXPECT_EQ(Fire(0.0f, 1.0f), (Calls{"Throw", "Throw", "Mark after", "Mark after", "Steps 0", "Steps 0"}));
    EXPECT_TRUE(m_Console.Contains("thrown by the handler")) << m_Console.Text();
    // A handler that yields runs on as a coroutine of its behaviour.
    gCalls.clear();
    // Running the frames resumes both coroutines behind their yield, one for each listener.
    m_Frames.Run(0.02);
    EXPECT_EQ(gCalls, (Calls{"Steps 1", "Steps 1"}));

    m_GameObject->SetActive(false);
    // An inactive game object counts no calls, even when the event is fired directly and not
    // through the clip.
    EXPECT_EQ(FireAnimationEvent(m_Clip->GetEvents()[1], *m_GameObject->GetTransform(), nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Fire(0.0f, 1.0f), Calls{});
}
} // namespace AnimationEventTests
