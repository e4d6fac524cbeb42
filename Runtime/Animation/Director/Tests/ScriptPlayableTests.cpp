/*
 * Drives playables whose callbacks are methods of script classes registered here, and checks how
 * time, play state and frame data pass from the native playable to its script object and on to its
 * inputs. Script callbacks and the native recording input append text to one global list, so a
 * single comparison covers the values, the order and the calls that must not happen. The fixture
 * starts the script runtime, creates playables by script class name and, at the end, destroys them
 * before the runtime's manager.
 */
#include "Managed/OrvexEngine/Director/Playable.h"
#include "Platform/Moxtar/GarbageCollector.h"
#include "Platform/Moxtar/Metadata.h"
#include "Runtime/Animation/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Moxtar/Tests/ScriptRuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ScriptPlayableTests
{
namespace
{
// Registration, runtime start and class lookup all use this image name; a class registered under
// another would not be found.
constexpr char kGameImage[] = "ScriptPlayableTests.dll";

// Global because the script objects are made by the runtime and have no way to reach the fixture.
std::vector<std::string> gScriptPlayableCalls;

using ScriptFrameDataRecord = OrvexEngine::Experimental::Director::FrameData;
using ScriptPlayableBase = OrvexEngine::Experimental::Director::Playable;

// Answers every callback the director calls on a script playable.
class TimedPlayable : public ScriptPlayableBase
{
public:
    void PrepareFrame(ScriptFrameDataRecord info)
    {
        // Frame 7 at time 0.25, last time 0.125 and scale 2 gives "prepare 7 0.250000 0.125000
        // 2.000000".
        gScriptPlayableCalls.push_back("prepare " + std::to_string(info.m_FrameID) + " " + std::to_string(info.m_Time) +
                                       " " + std::to_string(info.m_LastTime) + " " + std::to_string(info.m_TimeScale));
    }
    void OnSetTime(float time) { gScriptPlayableCalls.push_back("time " + std::to_string(time)); }
    void OnSetPlayState(int32_t state) { gScriptPlayableCalls.push_back("state " + std::to_string(state)); }
};

// Has callbacks, but not the time handler.
class StatePlayable : public ScriptPlayableBase
{
public:
    void OnSetPlayState(int32_t state) { gScriptPlayableCalls.push_back("state only " + std::to_string(state)); }
};

// Declares none of the callbacks.
class PlainPlayable : public ScriptPlayableBase
{
};

// These builders run during static initialization, so the classes are registered before any SetUp.
// Which methods are listed decides which callbacks a playable has, and the tests depend on the
// gaps.
const auto s_TimedPlayable = Moxtar::ClassBuilder<TimedPlayable>(kGameImage, "ScriptPlayableTests", "TimedPlayable")
                                 .Parent<ScriptPlayableBase>()
                                 .Method<&TimedPlayable::PrepareFrame>("PrepareFrame")
                                 .Method<&TimedPlayable::OnSetTime>("OnSetTime")
                                 .Method<&TimedPlayable::OnSetPlayState>("OnSetPlayState");
const auto s_StatePlayable = Moxtar::ClassBuilder<StatePlayable>(kGameImage, "ScriptPlayableTests", "StatePlayable")
                                 .Parent<ScriptPlayableBase>()
                                 .Method<&StatePlayable::OnSetPlayState>("OnSetPlayState");
const auto s_PlainPlayable = Moxtar::ClassBuilder<PlainPlayable>(kGameImage, "ScriptPlayableTests", "PlainPlayable")
                                 .Parent<ScriptPlayableBase>();

// A native playable that records the time and play state it is given.
class RecordingInput : public Playable
{
public:
    // Logs before passing the time on, so the list shows the order in which playables were
    // reached. Only time is logged here; tests read the play state with GetPlayState.
    void SetTime(double time) override
    {
        gScriptPlayableCalls.push_back("input time " + std::to_string(time));
        Playable::SetTime(time);
    }
};

class ScriptPlayableTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = StartTestScriptRuntime(kGameImage);
        ASSERT_NE(m_Manager, nullptr);
        gScriptPlayableCalls.clear();
    }

    void TearDown() override
    {
        // Script playables go through the manager's destroy queue.
        for (Playable* playable : m_ScriptPlayables)
            GetDirectorManager().PushPlayableToDestroy(*playable);
        // The stage empties the destroy queue. It comes before the collection so that the script
        // objects can be collected, and the finalizers run while the manager still exists.
        GetDirectorManager().RunStage(DirectorPlayer::kDefaultUpdateStage);
        Moxtar::CollectGarbage();
        Moxtar::RunPendingFinalizers();
        DeleteObject(m_Manager);
        gScriptPlayableCalls.clear();
    }

    Playable& NewScriptPlayable(const char* className)
    {
        ScriptClass* klass = FindScriptClass(kGameImage, "ScriptPlayableTests", className);
        // Passing the script class makes the playable create its script object. The fixture owns
        // the result and destroys it in TearDown, so a test must not delete it.
        Playable* playable = NewWithLabel<Playable>(kMemDirector, klass);
        m_ScriptPlayables.push_back(playable);
        return *playable;
    }

    // Members outlive TearDown, which still needs the director manager.
    DirectorEnvironment m_Environment;
    MoxtarManager* m_Manager = nullptr;
    std::vector<Playable*> m_ScriptPlayables;
};

using Calls = std::vector<std::string>;
} // namespace

TEST_F(ScriptPlayableTest, CallbacksRunOnTheScriptObjectAndAMissingHandlerStopsTheWalk)
{
    Playable& timed = NewScriptPlayable("TimedPlayable");
    Playable& stateOnly = NewScriptPlayable("StatePlayable");
    Playable& plain = NewScriptPlayable("PlainPlayable");
    ASSERT_NE(timed.GetScriptObject(), nullptr);
    EXPECT_GE(timed.GetScriptCallbacksIndex(), 1);
    // A class with callbacks has to run script code while preparing, so it is kept out of parallel
    // work; one without callbacks is not.
    EXPECT_FALSE(timed.CanPrepareInParallel());
    EXPECT_EQ(plain.GetScriptCallbacksIndex(), Playable::kNoScriptCallbacks);
    EXPECT_TRUE(plain.CanPrepareInParallel());

    RecordingInput timedInput;
    RecordingInput stateInput;
    RecordingInput plainInput;
    ASSERT_TRUE(Playable::Connect(&timedInput, &timed, -1, -1));
    ASSERT_TRUE(Playable::Connect(&stateInput, &stateOnly, -1, -1));
    ASSERT_TRUE(Playable::Connect(&plainInput, &plain, -1, -1));

    timed.SetTime(1.5);
    // Leaves no entry at all: neither a handler call nor a time for its input.
    stateOnly.SetTime(2.0);
    plain.SetTime(3.0);
    // The handler gets the time as a float, then the inputs follow; a class
    // with callbacks but no time handler stops there.
    EXPECT_EQ(gScriptPlayableCalls, (Calls{"time " + std::to_string(1.5f), "input time " + std::to_string(1.5),
                                           "input time " + std::to_string(3.0)}));

    gScriptPlayableCalls.clear();
    // Paused is 0, hence "state 0". Both classes have this handler, so here the change reaches
    // both inputs.
    timed.SetPlayState(Playable::kPaused);
    stateOnly.SetPlayState(Playable::kPaused);
    EXPECT_EQ(gScriptPlayableCalls, (Calls{"state 0", "state only 0"}));
    EXPECT_EQ(timedInput.GetPlayState(), Playable::kPaused);
    EXPECT_EQ(stateInput.GetPlayState(), Playable::kPaused);

    gScriptPlayableCalls.clear();
    DirectorFrameData frame;
    // The times and the scale are exact in binary, so float and double print the same digits.
    frame.frameCounter = 7;
    frame.time = 0.25;
    frame.previousTime = 0.125;
    frame.timeScale = 2.0f;
    timed.PrepareFrame(frame);
    // StatePlayable has no PrepareFrame, so only the timed playable adds an entry.
    stateOnly.PrepareFrame(frame);
    EXPECT_EQ(gScriptPlayableCalls,
              (Calls{"prepare 7 " + std::to_string(0.25) + " " + std::to_string(0.125) + " " + std::to_string(2.0f)}));
}
} // namespace ScriptPlayableTests
