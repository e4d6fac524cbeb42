/*
 * Plays a small controller with script behaviours attached to one state and checks which callbacks
 * run, with which values, and who owns the behaviour objects. A list of behaviours goes to the
 * controller with a description that maps a state and layer to entries of that list;
 * AttachAnimator turns the list into instances, and SendStateMessage finds those of a state
 * through the behaviour context. Behaviours and other changes to the controller are put in place
 * before Start. The script callbacks write to one global list, which the tests compare.
 */
#include "Managed/OrvexEngine/Animator.h"
#include "Managed/OrvexEngine/Attributes.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Director/Playable.h"
#include "Platform/Moxtar/GarbageCollector.h"
#include "Platform/Moxtar/Metadata.h"
#include "Runtime/Animation/Director/Tests/ControllerPlayableTestSupport.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/ScriptingManager.h"
#include "Runtime/Moxtar/Tests/ScriptRuntimeTestSupport.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace StateMachineBehaviourTests
{
namespace
{
constexpr char kGameImage[] = "AnimationTests.dll";

// Filled by script objects that cannot reach the fixture, and cleared around each test.
std::vector<std::string> gStateCalls;

// The behaviour's context holds a director player until the Animator
// component exists, so the callbacks take the animator as an object.
using ScriptStateInfo = OrvexEngine::AnimatorStateInfo;
using OrvexEngine::SharedBetweenAnimatorsAttribute;
using OrvexEngine::StateMachineBehaviour;

using ControllerScriptPlayable = OrvexEngine::Experimental::Director::AnimatorControllerPlayable;

// Records the state callbacks; one object serves every animator.
class SharedRecorder : public StateMachineBehaviour
{
public:
    void OnStateEnter(System::Object*, ScriptStateInfo info, int32_t layer)
    {
        // The name hash arrives as a signed number, so the expected texts cast Hash to int32_t
        // before printing; large hashes would otherwise differ in their digits.
        gStateCalls.push_back("enter " + std::to_string(info.m_Name) + " layer " + std::to_string(layer));
    }
    void OnStateExit(System::Object*, ScriptStateInfo info, int32_t, ControllerScriptPlayable* playable)
    {
        // Notes a null playable in the text, so a test can tell a missing argument from a real
        // one.
        gStateCalls.push_back("exit " + std::to_string(info.m_Name) + (playable == nullptr ? " no playable" : ""));
    }
};

// A behaviour each animator gets a copy of.
class OwnRecorder : public StateMachineBehaviour
{
public:
    void OnStateEnter(System::Object*, ScriptStateInfo, int32_t) { gStateCalls.push_back("own enter"); }
};

// Releases the controller of the playable under test from within the message.
AnimatorControllerPlayable* gReleasedPlayable = nullptr;

class ReleasingBehaviour : public StateMachineBehaviour
{
public:
    // Runs in the middle of the evaluation, so the controller's memory goes away while the state
    // machine is still using it. The evaluation has to notice that after the message returns.
    void OnStateMachineExit(System::Object*, int32_t)
    {
        gStateCalls.push_back("machine exit");
        // Null except in the one test that sets it, so the behaviour otherwise only records.
        if (gReleasedPlayable != nullptr)
            gReleasedPlayable->SetController(nullptr);
    }
};

const auto s_ReleasingBehaviour =
    Moxtar::ClassBuilder<ReleasingBehaviour>(kGameImage, "StateMachineTests", "ReleasingBehaviour")
        .Parent<StateMachineBehaviour>()
        .Attribute<SharedBetweenAnimatorsAttribute>()
        .Method<&ReleasingBehaviour::OnStateMachineExit>("OnStateMachineExit");
const auto s_SharedRecorder = Moxtar::ClassBuilder<SharedRecorder>(kGameImage, "StateMachineTests", "SharedRecorder")
                                  .Parent<StateMachineBehaviour>()
                                  .Attribute<SharedBetweenAnimatorsAttribute>()
                                  .Method<&SharedRecorder::OnStateEnter>("OnStateEnter")
                                  .Method<&SharedRecorder::OnStateExit>("OnStateExit");
// Lacks the SharedBetweenAnimators attribute the other two carry, and that is what makes
// AttachAnimator copy it.
const auto s_OwnRecorder = Moxtar::ClassBuilder<OwnRecorder>(kGameImage, "StateMachineTests", "OwnRecorder")
                               .Parent<StateMachineBehaviour>()
                               .Method<&OwnRecorder::OnStateEnter>("OnStateEnter");

// The controller of the fixture with behaviours on state B, played by a
// director player as an Animator plays it, on the script runtime.
class StateMachineBehaviourTest : public ControllerPlayableFixture, public testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = StartTestScriptRuntime(kGameImage);
        ASSERT_NE(m_Manager, nullptr);
        // MoxtarBehaviour adds its handlers between building and finalizing the registry, so these
        // three calls keep this order. TearDown cleans the registry up for the next test.
        BuildMessageRegistry();
        ::MoxtarBehaviour::InitializeClass();
        FinalizeMessageHandlers();
        // The scripting API's natives are above this library; a state
        // machine behaviour's constructor needs this one.
        RegisterInternalCall("OrvexEngine.ScriptableObject::Internal_CreateScriptableObject",
                             reinterpret_cast<const void*>(&CreateScriptableObjectForNew));
        // Process-wide, so TearDown sets it back to true.
        ScriptExceptionsAreFatal = false;
        gStateCalls.clear();
        // Behaviours are looked up by the hash of the full path. It must equal the key used in
        // GiveBehaviours, or state B would have none.
        m_StateB->m_FullPathID = Hash("Base.B");
    }

    void TearDown() override
    {
        // Copies are destroyed first, through the playable that made them; the originals in
        // m_Behaviours follow. Collection and finalizers come after the native objects are gone
        // and before the manager is deleted.
        m_Playable.ReleaseBehaviours();
        m_Playable.SetController(nullptr);
        for (::MoxtarBehaviour* behaviour : m_Behaviours)
            ImmediateDestroyObject(behaviour, 0);
        Moxtar::CollectGarbage();
        Moxtar::RunPendingFinalizers();
        ScriptExceptionsAreFatal = true;
        gReleasedPlayable = nullptr;
        DeleteObject(m_Manager);
        CleanupMessageHandlerRegistry();
        gStateCalls.clear();
    }

    ::MoxtarBehaviour* NewBehaviour(const char* className)
    {
        ScriptClass* klass = FindScriptClass(kGameImage, "StateMachineTests", className);
        // The script object is created first and brings its native behaviour with it, which is
        // then read from the cached pointer.
        ScriptObject* instance = CreateScriptableObjectFromType(ScriptClassTypeObject(klass));
        auto* behaviour = static_cast<::MoxtarBehaviour*>(ScriptObjectCachedPtr(instance));
        // The fixture owns the behaviour and destroys it in TearDown, whatever the controller or
        // playable does with it.
        m_Behaviours.push_back(behaviour);
        return behaviour;
    }

    // The behaviours all belong to state B of layer 0.
    void GiveBehaviours(std::initializer_list<::MoxtarBehaviour*> behaviours)
    {
        dynamic_array<PPtr<::MoxtarBehaviour>> list(kMemDynamicArray);
        StateMachineBehaviourVectorDescription description;
        for (::MoxtarBehaviour* behaviour : behaviours)
        {
            // Taken before the push, so the index is the place the behaviour is about to get. Two
            // behaviours give the indices 0 and 1 and the range {0, 2}.
            description.m_StateMachineBehaviourIndices.push_back(uint32_t(list.size()));
            list.push_back(PPtr<::MoxtarBehaviour>(behaviour));
        }
        // The range selects entries of the index list, not of the behaviour list itself.
        description.m_StateMachineBehaviourRanges.push_back(
            {StateKey{Hash("Base.B"), 0}, StateRange{0, uint32_t(list.size())}});
        m_Controller->SetStateMachineBehaviours(list, description);
    }

    // What the Animator does after a director frame: finish the first
    // evaluation and send the entering state its enter message.
    void AnimatorStep()
    {
        m_Playable.FinishFirstEvaluation();
        // The enter message is due only while a transition is running and only if the machine
        // asked for it in its message mask. On other frames this sends nothing.
        if (!m_Playable.IsInTransition(0) || (MachineOutput().m_NextMessageMask & kStateMessageEnter) == 0)
            return;
        ::AnimatorStateInfo next;
        // Selector 1 asks for the state being entered; 0 would give the one being left.
        if (m_Playable.GetLayerStateInfo(0, 1, next))
            SendStateMessage(m_Playable.GetBehaviourContext(), next, 0, kStateMessageEnter);
    }

    MoxtarManager* m_Manager = nullptr;
    std::vector<::MoxtarBehaviour*> m_Behaviours;
};

using Calls = std::vector<std::string>;
} // namespace

TEST_F(StateMachineBehaviourTest, DirectorPlayedControllerFollowsTheTriggerAndEntersTheBehaviour)
{
    ::MoxtarBehaviour* recorder = NewBehaviour("SharedRecorder");
    GiveBehaviours({recorder});
    // Comes after GiveBehaviours, so that the playable starts with the behaviours already in the
    // controller.
    Start();
    ScopedObject<TestDirectorPlayer> player;
    player->Play(&m_Playable, nullptr);
    m_Playable.AttachAnimator(player.object);
    ASSERT_EQ(m_Playable.GetBehaviourInstances().size(), 1u);
    EXPECT_EQ(m_Playable.GetBehaviourInstances()[0], recorder->GetInstanceID()) << "a shared behaviour is not copied";

    DirectorGraph* graph = player->GetGraph();
    // Two frames without the trigger: the controller stays in A, which has no behaviours, so
    // nothing may be recorded.
    for (int frame = 0; frame < 2; ++frame)
    {
        // One frame takes three steps in this order: advance the graph's time, let the manager's
        // stage evaluate the player, then do the Animator's part on the result.
        DirectorGraph::Advance(*graph, 0.1f);
        GetDirectorManager().RunStage(DirectorPlayer::kDefaultUpdateStage);
        AnimatorStep();
    }
    EXPECT_TRUE(gStateCalls.empty());
    m_Playable.SetTrigger(Hash("Go"));
    DirectorGraph::Advance(*graph, 0.1f);
    GetDirectorManager().RunStage(DirectorPlayer::kDefaultUpdateStage);
    AnimatorStep();
    // Enter is sent on the frame the transition starts, before B is the current state. The value
    // is the hash of the short name "B", not of the full path "Base.B".
    EXPECT_EQ(gStateCalls, (Calls{"enter " + std::to_string(int32_t(Hash("B"))) + " layer 0"}));
    // Three more frames of 0.1 finish the transition. The count below must still be 1, since
    // arriving in B sends no second enter.
    for (int frame = 0; frame < 3; ++frame)
    {
        DirectorGraph::Advance(*graph, 0.1f);
        GetDirectorManager().RunStage(DirectorPlayer::kDefaultUpdateStage);
        AnimatorStep();
    }
    ::AnimatorStateInfo current;
    ASSERT_TRUE(m_Playable.GetLayerStateInfo(0, 0, current));
    EXPECT_EQ(uint32_t(current.m_NameID), Hash("B"));
    EXPECT_EQ(gStateCalls.size(), 1u);

    // A four-parameter callback gets the playable's script object: none for an engine-made playable.
    gStateCalls.clear();
    // Sent by hand, since the controller never leaves B here. True means that a behaviour was
    // found and called.
    EXPECT_TRUE(SendStateMessage(m_Playable.GetBehaviourContext(), current, 0, kStateMessageExit));
    EXPECT_EQ(gStateCalls, (Calls{"exit " + std::to_string(int32_t(Hash("B"))) + " no playable"}));
    player->Stop();
}

TEST_F(StateMachineBehaviourTest, UnknownMessageCodeIsReportedForEachBehaviourAndRunsNothing)
{
    // Two behaviours on the same state, so the message has to be reported twice.
    GiveBehaviours({NewBehaviour("SharedRecorder"), NewBehaviour("SharedRecorder")});
    Start();
    m_Playable.AttachAnimator(nullptr);
    ::AnimatorStateInfo info;
    // The full path alone picks the behaviours; the rest of the info is left at its defaults.
    info.m_FullPathID = int32_t(Hash("Base.B"));
    LogCapture console;
    // 3 is not one of the message codes, so no callback matches it and the result is false.
    EXPECT_FALSE(SendStateMessage(m_Playable.GetBehaviourContext(), info, 0, 3));
    EXPECT_EQ(console.Count("Unknow Message ID: 3"), 2);
    EXPECT_TRUE(gStateCalls.empty());
    // The code is valid this time, but state A has no range in the description, so there is
    // nothing to call.
    info.m_FullPathID = int32_t(Hash("Base.A"));
    EXPECT_FALSE(SendStateMessage(m_Playable.GetBehaviourContext(), info, 0, kStateMessageEnter))
        << "a state without behaviours";
}

TEST_F(StateMachineBehaviourTest, AnEntryWithoutABehaviourKeepsTheIndicesOfTheOthers)
{
    dynamic_array<PPtr<::MoxtarBehaviour>> list(kMemDynamicArray);
    // An empty reference takes place 0 and pushes the recorder to place 1.
    list.push_back(PPtr<::MoxtarBehaviour>());
    list.push_back(PPtr<::MoxtarBehaviour>(NewBehaviour("SharedRecorder")));
    StateMachineBehaviourVectorDescription description;
    description.m_StateMachineBehaviourIndices.push_back(1);
    // The range covers one entry of the index list. That entry is 1, which leads to the recorder.
    description.m_StateMachineBehaviourRanges.push_back({StateKey{Hash("Base.B"), 0}, StateRange{0, 1}});
    m_Controller->SetStateMachineBehaviours(list, description);
    Start();
    m_Playable.AttachAnimator(nullptr);
    ASSERT_EQ(m_Playable.GetBehaviourInstances().size(), 2u);
    // The empty entry keeps its slot with instance ID 0. Dropping it would move the recorder to 0
    // and leave index 1 pointing past the end.
    EXPECT_EQ(m_Playable.GetBehaviourInstances()[0], 0);
    ::AnimatorStateInfo info;
    info.m_FullPathID = int32_t(Hash("Base.B"));
    EXPECT_TRUE(SendStateMessage(m_Playable.GetBehaviourContext(), info, 0, kStateMessageEnter));
    EXPECT_EQ(gStateCalls.size(), 1u) << "index 1 still names the recorder";
}

TEST_F(StateMachineBehaviourTest, OwnBehavioursAreCopiedOnceAndDestroyedOnRelease)
{
    ::MoxtarBehaviour* shared = NewBehaviour("SharedRecorder");
    ::MoxtarBehaviour* own = NewBehaviour("OwnRecorder");
    // The order matters below: the shared behaviour gets slot 0 and the copied one slot 1.
    GiveBehaviours({shared, own});
    Start();
    m_Playable.AttachAnimator(nullptr);
    ASSERT_EQ(m_Playable.GetBehaviourInstances().size(), 2u);
    // Kept as an ID rather than a pointer, so it can still be looked up after the copy is
    // destroyed.
    const InstanceID copy = m_Playable.GetBehaviourInstances()[1];
    EXPECT_NE(copy, own->GetInstanceID());
    ASSERT_NE(PPtrToObject(copy), nullptr);
    EXPECT_EQ(PPtrToObject(copy)->GetHideFlags(), 61);
    m_Playable.AttachAnimator(nullptr);
    EXPECT_EQ(m_Playable.GetBehaviourInstances().size(), 2u) << "a second attach does nothing";

    // Destroys only what the playable created. The shared behaviour and the original of the copied
    // one belong to the fixture and must still resolve.
    m_Playable.ReleaseBehaviours();
    EXPECT_TRUE(m_Playable.GetBehaviourInstances().empty());
    EXPECT_EQ(PPtrToObject(copy), nullptr);
    EXPECT_NE(PPtrToObject(shared->GetInstanceID()), nullptr);
    EXPECT_NE(PPtrToObject(own->GetInstanceID()), nullptr);
}
TEST_F(StateMachineBehaviourTest, BehaviourThatReleasesTheControllerInAnExitNodeMessageEndsTheEvaluation)
{
    // A leads on "Go" into an exit node whose behaviour releases the
    // controller; the node's own transition would lead on to B.
    motrix::SelectorStateConstant* exit = m_Build.New<motrix::SelectorStateConstant>();
    // The exit node takes the full path of state B, so the key used by GiveBehaviours finds the
    // behaviour for this node.
    exit->m_FullPathID = Hash("Base.B");
    motrix::SelectorTransitionConstant* onward = m_Build.New<motrix::SelectorTransitionConstant>();
    // Gives the node a way on to B, so the evaluation has a next step it must not take once the
    // controller is gone.
    onward->m_Destination = 1;
    m_Build.Point(exit->m_TransitionConstantArray, {onward});
    m_Build.Point(Machine().m_SelectorStateConstantArray, {exit});
    // Destinations from kSelectorStateBase upwards name selector nodes, so the base itself is the
    // first and only one in the array.
    m_ToB->m_DestinationState = motrix::kSelectorStateBase;
    GiveBehaviours({NewBehaviour("ReleasingBehaviour")});
    Start();
    m_Playable.AttachAnimator(nullptr);
    Advance(0.1f);
    // Set after the first frame, so that the controller is released only by the message the
    // trigger leads to.
    gReleasedPlayable = &m_Playable;
    m_Playable.SetTrigger(Hash("Go"));
    Advance(0.1f);
    // One entry shows that the message was sent once and that nothing ran after it in the same
    // evaluation.
    EXPECT_EQ(gStateCalls, (Calls{"machine exit"}));
    EXPECT_FALSE(m_Playable.IsValid());
    // The evaluation memory goes with the controller; a later frame has to cope with its absence.
    EXPECT_EQ(m_Playable.GetMemory().m_Memory, nullptr);
    Advance(0.1f);
    EXPECT_EQ(gStateCalls.size(), 1u) << "a released controller evaluates nothing";
}
} // namespace StateMachineBehaviourTests
