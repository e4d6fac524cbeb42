/*
 * Drives a controller playable frame by frame and checks its state machine memory, its message
 * masks, its parameters and the tree of mixers it builds. Tests that need a different controller
 * change the constant first and then call Start, which sets the playable up from it. Advance then
 * runs one update of the given length, in which requests and triggers set beforehand are taken up.
 * Results are read from the machine's memory and output, from the playables below the layer mixer,
 * or through the public queries. Some tests write into the memory directly to reach a situation
 * that ordinary updates would not give.
 */
#include "Runtime/Animation/Director/Tests/ControllerPlayableTestSupport.h"
#include "Runtime/Motrix/Tests/CountingAllocator.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace motrix;

class AnimatorControllerPlayableTest : public ControllerPlayableFixture, public testing::Test
{
};

TEST_F(AnimatorControllerPlayableTest, ControllerBuildsOneMotionSetMixerPerLayerBelowALayerMixer)
{
    Start();
    AnimationLayerMixerPlayable* layers = m_Playable.GetLayerMixer();
    ASSERT_NE(layers, nullptr);
    ASSERT_EQ(layers->GetInputCount(), 1);
    const Playable* motionSet = layers->GetInput(0).playable;
    ASSERT_NE(motionSet, nullptr);
    // One input for the current state and one for the next, which is enough to blend a transition.
    // They are there from the start and stay empty until an update fills them.
    EXPECT_EQ(motionSet->GetInputCount(), 2);
    EXPECT_EQ(m_Playable.GetAsset(), m_Controller.object);

    // The first update hangs the playing state's mixer with a clip per leaf on input 0.
    Advance(0.0f);
    // State A's motion is a tree with a single leaf, so its mixer has a single clip, the rising
    // one.
    const Playable* current = motionSet->GetInput(0).playable;
    ASSERT_NE(current, nullptr);
    ASSERT_EQ(current->GetInputCount(), 1);
    EXPECT_EQ(static_cast<AnimationPlayable*>(current->GetInput(0).playable)->GetAsset(), m_Rise.object);
    EXPECT_EQ(m_Playable.GetMemory().m_Memory->m_FirstEval, uint32_t(kFirstEvalPending))
        << "a zero step leaves the first evaluation pending";

    // Taking the controller away removes the layer mixer from the input and leaves the playable
    // invalid. The motion set pointers read above must not be used after this.
    m_Playable.SetController(nullptr);
    EXPECT_FALSE(IsRealPlayable(m_Playable.GetInput(0).playable));
    EXPECT_FALSE(m_Playable.IsValid());
}

TEST_F(AnimatorControllerPlayableTest, MasksAreUpdateBeforeTheFirstAdvanceAndEnterInIt)
{
    Start();
    // Before the first advance neither a transition nor a Play request starts.
    m_Playable.SetTrigger(Hash("Go"));
    // True means that the request was accepted, not that the state has started. It waits in the
    // machine's memory.
    ASSERT_TRUE(m_Playable.GotoState(0, Hash("B"), 0.0f, 0.0f, 0.0f));
    // A step of zero length does not count as the first advance, so both requests stay waiting and
    // the state reports the playing mask.
    Advance(0.0f);
    EXPECT_FALSE(m_Playable.IsInTransition(0));
    EXPECT_TRUE(MachineMemory().m_ActiveGotoState);
    EXPECT_EQ(MachineMemory().m_CurrentStateIndex, 0u);
    EXPECT_EQ(MachineOutput().m_CurrentMessageMask, kMessageMaskPlaying);
    // Both requests are withdrawn. Otherwise the next step, the first with a length, would act on
    // them and leave state A.
    m_Playable.ResetTrigger(Hash("Go"));
    MachineMemory().m_ActiveGotoState = false;
    Advance(0.1f);
    // The first real step is the one that gives the entering mask, and the step after it goes back
    // to playing.
    EXPECT_EQ(MachineOutput().m_CurrentMessageMask, kMessageMaskStarting);
    EXPECT_EQ(m_Playable.GetMemory().m_Memory->m_FirstEval, uint32_t(kFirstEvalDone));
    Advance(0.1f);
    EXPECT_EQ(MachineOutput().m_CurrentMessageMask, kMessageMaskPlaying);
    EXPECT_NEAR(MachineMemory().m_CurrentStatePreviousTime, 0.2f, 1e-6f);
}

TEST_F(AnimatorControllerPlayableTest, SpeedParameterOfZeroStopsTheState)
{
    // The parameter has to be named in the constant before Start. Its starting value leaves the
    // state at normal speed, as the first half second shows.
    m_StateA->m_SpeedParamID = Hash("Speed");
    Start();
    Advance(0.5f);
    EXPECT_NEAR(MachineMemory().m_CurrentStatePreviousTime, 0.5f, 1e-6f);
    ASSERT_EQ(m_Playable.SetFloat(Hash("Speed"), 0.0f), kParameterDone);
    Advance(0.5f);
    // The duration is the length divided by the speed, so a speed of 0 makes it infinite. A step
    // divided by infinity is 0, and the time stays at 0.5.
    EXPECT_TRUE(std::isinf(MachineMemory().m_CurrentStateDuration));
    EXPECT_NEAR(MachineMemory().m_CurrentStatePreviousTime, 0.5f, 1e-6f);
    EXPECT_EQ(MachineMemory().m_CurrentStateSpeedModifier, 0.0f);
}

TEST_F(AnimatorControllerPlayableTest, NegativeStateSpeedAdvancesLikePositiveAndReversesTheClips)
{
    // Leaf durations of 2 s give the clip playables a time scale of 0.5.
    m_StateA->m_BlendTreeConstantIndexArray.m_Count = 0;
    m_Build.Point(m_StateA->m_BlendTreeConstantArray, {m_Build.Tree({m_Build.Leaf(0, 2.0f)})});
    m_Build.Fill(m_StateA->m_BlendTreeConstantIndexArray, {0});
    m_StateA->m_Speed = -1.0f;
    Start();
    // Times are normalised: half a second of a 2 s state is 0.25. The sign of the speed plays no
    // part in this.
    Advance(0.5f);
    EXPECT_NEAR(MachineMemory().m_CurrentStatePreviousTime, 0.25f, 1e-6f) << "a 2 s state advances by |speed|";
    EXPECT_NEAR(MachineMemory().m_CurrentStateDuration, 2.0f, 1e-6f);
    const Playable* current = m_Playable.GetLayerMixer()->GetInput(0).playable->GetInput(0).playable;
    ASSERT_NE(current, nullptr);
    const auto* clip = dynamic_cast<const AnimationClipPlayable*>(current->GetInput(0).playable);
    ASSERT_NE(clip, nullptr);
    // The direction reaches the clip instead: the state speed of -1 times the time scale of 0.5.
    // The state info beside it keeps the unscaled -1.
    EXPECT_FLOAT_EQ(clip->m_Speed, -0.5f);
    EXPECT_FLOAT_EQ(clip->m_StateInfo.m_Speed, -1.0f);
}

TEST_F(AnimatorControllerPlayableTest, StateMachineWithoutStatesClearsAutoWeightsAndTouchesNoPlayable)
{
    m_Build.Point(Machine().m_StateConstantArray, {});
    Start();
    StateMachineMemory& memory = MachineMemory();
    ASSERT_EQ(memory.m_MotionSetCount, 1u);
    // Set by hand so that the update has something to clear. Without it a weight of 0 would prove
    // nothing.
    memory.AutoWeights()[0] = 1.0f;
    Advance(0.1f);
    Advance(0.1f);
    EXPECT_EQ(memory.AutoWeights()[0], 0.0f);
    EXPECT_EQ(memory.m_CurrentStatePreviousTime, 0.0f);
    const Playable* motionSet = m_Playable.GetLayerMixer()->GetInput(0).playable;
    // With no state to play, the motion set mixer exists but both of its inputs stay empty, and
    // the mask stays unset so that no message is due.
    ASSERT_NE(motionSet, nullptr);
    EXPECT_FALSE(IsRealPlayable(motionSet->GetInput(0).playable));
    EXPECT_FALSE(IsRealPlayable(motionSet->GetInput(1).playable));
    EXPECT_EQ(MachineOutput().m_CurrentMessageMask, kMessageMaskUnset);
}

TEST_F(AnimatorControllerPlayableTest, StateIndicesPastTheStatesPlayStateZero)
{
    Start();
    Advance(0.1f);
    // The machine has two states, so 7 and 9 are both out of range. Each is brought back to 0
    // before it is used to look up a state.
    MachineMemory().m_CurrentStateIndex = 7;
    MachineMemory().m_NextStateIndex = 9;
    Advance(0.1f);
    EXPECT_EQ(MachineMemory().m_CurrentStateIndex, 0u);
    EXPECT_EQ(MachineMemory().m_NextStateIndex, 0u);
    AnimatorStateInfo info;
    ASSERT_TRUE(m_Playable.GetLayerStateInfo(0, 0, info));
    EXPECT_EQ(uint32_t(info.m_NameID), Hash("A"));
}

// A controller read from a file is kept with these values: the state's
// parameters of another kind are passed over and a motion set without a
// blend tree index, or with one past the trees, plays nothing.
TEST_F(AnimatorControllerPlayableTest, StateParametersOfAnotherKindAndMissingBlendTreesArePassedOver)
{
    // Speed and cycle offset name triggers and mirror names a float, none of which is the kind the
    // state needs. The state then plays as if it had no such parameters, with a speed modifier of
    // 1.
    m_StateA->m_SpeedParamID = Hash("Go");
    m_StateA->m_CycleOffsetParamID = Hash("Other");
    m_StateA->m_MirrorParamID = Hash("Speed");
    m_StateA->m_BlendTreeConstantIndexArray.m_Count = 0;
    // State A is left without a tree index and state B with one past its trees. The consistency
    // check still has to accept the controller.
    m_StateB->m_BlendTreeConstantIndexArray[0] = 5;
    ASSERT_TRUE(IsControllerConstantConsistent(*m_Constant));
    Start();
    Advance(0.5f);
    EXPECT_EQ(MachineMemory().m_CurrentStateSpeedModifier, 1.0f);
    // A state without motion still advances, here at one second per cycle, so half a second brings
    // it to 0.5.
    EXPECT_NEAR(MachineMemory().m_CurrentStatePreviousTime, 0.5f, 1e-6f);
    const Playable* motionSet = m_Playable.GetLayerMixer()->GetInput(0).playable;
    const Playable* current = motionSet->GetInput(0).playable;
    EXPECT_TRUE(!IsRealPlayable(current) || current->GetInputCount() == 0) << "state A has no motion";
    m_Playable.SetTrigger(Hash("Go"));
    // Enough steps for the trigger to fire and the transition to run out, which shows that a state
    // without motion can be left and entered like any other.
    for (int frame = 0; frame < 4; ++frame)
        Advance(0.25f);
    AnimatorStateInfo info;
    ASSERT_TRUE(m_Playable.GetLayerStateInfo(0, 0, info));
    EXPECT_EQ(uint32_t(info.m_NameID), Hash("B"));
}

TEST_F(AnimatorControllerPlayableTest, SynchronisedLayerThatAffectsTimingWeighsTheStateDuration)
{
    // Motion set 0 plays the clip stretched to 2 s, motion set 1 to 4 s at weight 0.5.
    m_StateA->m_BlendTreeConstantIndexArray.m_Count = 0;
    m_Build.Point(m_StateA->m_BlendTreeConstantArray,
                  {m_Build.Tree({m_Build.Leaf(0, 2.0f)}), m_Build.Tree({m_Build.Leaf(0, 4.0f)})});
    m_Build.Fill(m_StateA->m_BlendTreeConstantIndexArray, {0, 1});
    // State B gets an entry for the second motion set as well, and -1 says that it has no tree
    // there. The entries have to match the motion set count set below.
    m_Build.Fill(m_StateB->m_BlendTreeConstantIndexArray, {0, -1});
    Machine().m_MotionSetCount = 2;
    LayerConstant* synced = m_Build.New<LayerConstant>();
    synced->m_SkeletonMask.Set(m_Build.New<SkeletonMask>());
    // The layer follows the same state machine but plays its second motion set, and its timing
    // flag lets that set's duration count.
    synced->m_StateMachineMotionSetIndex = 1;
    synced->m_SyncedLayerAffectsTiming = true;
    synced->m_DefaultWeight = 0.5f;
    synced->m_LayerBlendingMode = kLayerBlendingAdditive;
    m_Build.Point(m_Constant->m_LayerArray, {&Layer(0), synced});
    Start();
    Advance(0.1f);
    // The weight moves the duration from the first set's towards the second's: 2 + (4 - 2) * 0.5 =
    // 3.
    EXPECT_NEAR(MachineMemory().m_CurrentStateDuration, 3.0f, 1e-5f);

    AnimationLayerMixerPlayable* layers = m_Playable.GetLayerMixer();
    ASSERT_EQ(layers->GetInputCount(), 2);
    EXPECT_EQ(Playable::GetInputWeight(layers, 0), 1.0f) << "layer 0 weighs 1 whatever its stored weight";
    EXPECT_EQ(Playable::GetInputWeight(layers, 1), 0.5f);
    EXPECT_FALSE(layers->GetLayerInfo(0).additive);
    EXPECT_TRUE(layers->GetLayerInfo(1).additive);
}

TEST_F(AnimatorControllerPlayableTest, ALayerWithoutAStateMachineKeepsItsInputEmpty)
{
    LayerConstant* empty = m_Build.New<LayerConstant>();
    empty->m_SkeletonMask.Set(m_Build.New<SkeletonMask>());
    // The controller has no machine with this index, so the layer has nothing to play.
    empty->m_StateMachineIndex = 3;
    // On the first layer a stored weight and an additive mode are passed over. In second place,
    // where the layer is put below, both must take effect.
    Layer(0).m_DefaultWeight = 0.5f;
    Layer(0).m_LayerBlendingMode = kLayerBlendingAdditive;
    m_Build.Point(m_Constant->m_LayerArray, {empty, &Layer(0)});
    Start();
    Advance(0.1f);

    AnimationLayerMixerPlayable* layers = m_Playable.GetLayerMixer();
    ASSERT_EQ(layers->GetInputCount(), 2);
    // The empty layer still takes up an input. Closing the gap would move the other layer to input
    // 0 and pair it with the wrong weight and blending mode.
    EXPECT_FALSE(IsRealPlayable(layers->GetInput(0).playable));
    const Playable* motionSet = layers->GetInput(1).playable;
    ASSERT_TRUE(IsRealPlayable(motionSet)) << "the machine's layer stays on its own input";
    EXPECT_TRUE(IsRealPlayable(motionSet->GetInput(0).playable)) << "the state machine plays into it";
    EXPECT_EQ(Playable::GetInputWeight(layers, 1), 0.5f);
    EXPECT_TRUE(layers->GetLayerInfo(1).additive);
    EXPECT_FALSE(layers->GetLayerInfo(0).additive);
}

TEST_F(AnimatorControllerPlayableTest, ConsumedTriggerIsClearedAfterTheUpdateAndAnotherStaysSet)
{
    Start();
    Advance(0.1f);
    ASSERT_EQ(m_Playable.SetTrigger(Hash("Go")), kParameterDone);
    // No transition waits for this trigger, so the update must leave it set. Only the trigger that
    // a transition used is cleared.
    ASSERT_EQ(m_Playable.SetTrigger(Hash("Other")), kParameterDone);
    Advance(0.1f);
    // Each variable starts as the opposite of the expected answer, so a getter that wrote nothing
    // would be noticed.
    bool go = true;
    bool other = false;
    EXPECT_EQ(m_Playable.GetBool(Hash("Go"), go), kParameterDone);
    EXPECT_EQ(m_Playable.GetBool(Hash("Other"), other), kParameterDone);
    EXPECT_FALSE(go);
    EXPECT_TRUE(other);
    EXPECT_TRUE(m_Playable.IsInTransition(0));
    EXPECT_EQ(MachineMemory().m_NextStateIndex, 1u);
    // The state being blended in is the one that starts, so the entering mask is on the next side
    // while A is still the current state.
    EXPECT_EQ(MachineOutput().m_NextMessageMask, kMessageMaskStarting);
}

TEST_F(AnimatorControllerPlayableTest, TransitionBlendsCompletesAndSwapsTheMixersNextFrame)
{
    Start();
    Advance(0.1f);
    m_Playable.SetTrigger(Hash("Go"));
    // The transition fires in this step and begins to advance in the next one.
    Advance(0.1f);
    const Playable* motionSet = m_Playable.GetLayerMixer()->GetInput(0).playable;
    EXPECT_EQ(Playable::GetInputWeight(motionSet, 1), 0.0f) << "a transition that fires this frame has not advanced";
    // The transition lasts 0.25 s, so a step of 0.125 s brings it to one half.
    Advance(0.125f);
    EXPECT_NEAR(Playable::GetInputWeight(motionSet, 1), 0.5f, 1e-5f);
    AnimatorStateInfo next;
    ASSERT_TRUE(m_Playable.GetLayerStateInfo(0, 1, next));
    EXPECT_EQ(uint32_t(next.m_NameID), Hash("B"));
    // The second half completes it. The memory already names B as the current state, while the
    // mixers are still in their old places and the mask tells the state being left.
    Advance(0.125f);
    EXPECT_FALSE(m_Playable.IsInTransition(0));
    EXPECT_EQ(MachineOutput().m_CurrentMessageMask, kMessageMaskLeaving);
    EXPECT_TRUE(MachineMemory().m_SwapPending);
    AnimatorStateInfo info;
    // The second argument picks the state: 0 for the current one, 1 for the next and 2 for the one
    // just left.
    EXPECT_FALSE(m_Playable.GetLayerStateInfo(0, 1, info)) << "no next state outside a transition";
    ASSERT_TRUE(m_Playable.GetLayerStateInfo(0, 0, info));
    EXPECT_EQ(uint32_t(info.m_NameID), Hash("B"));
    ASSERT_TRUE(m_Playable.GetLayerStateInfo(0, 2, info));
    EXPECT_EQ(uint32_t(info.m_NameID), Hash("A"));
    EXPECT_EQ(info.m_NormalizedTime, 1.0f) << "the exit state reports time 1";
    // The exit state's length and speed are its own, not the current state's.
    MachineMemory().m_ExitStateDuration = 3.0f;
    MachineMemory().m_ExitStateSpeedModifier = 0.5f;
    ASSERT_TRUE(m_Playable.GetLayerStateInfo(0, 2, info));
    EXPECT_EQ(info.m_Length, 3.0f);
    EXPECT_EQ(info.m_SpeedMultiplier, 0.5f);

    // The following update moves B's mixer to input 0 and empties input 1. Until then SwapPending
    // tells that memory and playables are one step apart.
    Advance(0.1f);
    EXPECT_FALSE(MachineMemory().m_SwapPending);
    const Playable* current = motionSet->GetInput(0).playable;
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(static_cast<AnimationPlayable*>(current->GetInput(0).playable)->GetAsset(), m_Fall.object);
    EXPECT_EQ(motionSet->GetInput(1).playable, nullptr);
}

TEST_F(AnimatorControllerPlayableTest, ParameterCallsAnswerByKindAndValidity)
{
    int32_t integer = 7;
    float number = 7.0f;
    // Without a controller the getters still write their result, so the 7s turn into 0 instead of
    // staying as they were.
    EXPECT_EQ(m_Playable.GetInteger(Hash("Count"), integer), kParameterInvalidController);
    EXPECT_EQ(m_Playable.GetFloat(Hash("Speed"), number), kParameterInvalidController);
    EXPECT_EQ(integer, 0);
    EXPECT_EQ(number, 0.0f);

    Start();
    struct Case
    {
        const char* call;
        int result;
    };
    // The calls run in the order of the list, which matters because they change parameters: the 3
    // set for "Count" is read back below. Bools and triggers accept each other's setters, while a
    // number does not accept another kind.
    const Case cases[] = {
        {"SetBool Go", m_Playable.SetBool(Hash("Go"), true)},
        {"SetTrigger Flag", m_Playable.SetTrigger(Hash("Flag"))},
        {"ResetTrigger Flag", m_Playable.ResetTrigger(Hash("Flag"))},
        {"SetFloat Count", m_Playable.SetFloat(Hash("Count"), 1.0f)},
        {"SetInteger Speed", m_Playable.SetInteger(Hash("Speed"), 1)},
        {"SetBool Speed", m_Playable.SetBool(Hash("Speed"), true)},
        {"SetInteger Count", m_Playable.SetInteger(Hash("Count"), 3)},
        {"SetFloat Missing", m_Playable.SetFloat(Hash("Missing"), 1.0f)},
        {"SetFloat Driven", m_Playable.SetFloat(Hash("Driven"), 1.0f)},
    };
    // Matched to the cases by position, so an entry added to one list needs its partner at the
    // same place in the other.
    const int expected[] = {kParameterDone,         kParameterDone,         kParameterDone,
                            kParameterTypeMismatch, kParameterTypeMismatch, kParameterTypeMismatch,
                            kParameterDone,         kParameterNotFound,     kParameterControlledByCurve};
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].result, expected[i]) << cases[i].call;
    EXPECT_EQ(m_Playable.GetInteger(Hash("Count"), integer), kParameterDone);
    EXPECT_EQ(integer, 3);
    // On a mismatch the getter writes 0, and the 3 held by the integer parameter does not come
    // through.
    EXPECT_EQ(m_Playable.GetFloat(Hash("Count"), number), kParameterTypeMismatch);
    EXPECT_EQ(number, 0.0f);
    EXPECT_EQ(m_Playable.GetFloat(Hash("Driven"), number), kParameterDone);
    EXPECT_EQ(number, 0.0f) << "a refused setter changes nothing";

    // The base of every other animation playable answers done, or-ed over its inputs.
    AnimationMixerPlayable mixer;
    // This mixer has no inputs, so nothing contributes a failure to the combined answer.
    EXPECT_EQ(mixer.SetFloat(Hash("Speed"), 1.0f), kParameterDone);
}

TEST_F(AnimatorControllerPlayableTest, CurveDrivenParameterTakesTheEvaluatedValue)
{
    Start();
    Advance(0.5f);
    // The bindings belong to the controller, so only the defaults and the output made here are
    // destroyed at the end.
    AnimationSetBindings* bindings = m_Controller->GetAnimationSetBindings();
    const AnimationSetConstant& set = *bindings->m_Constant;
    CountingAllocator allocator;
    ValueArray* defaults = CreateValueArray(*set.m_ValueConstant, allocator);
    AnimationPlayableEvaluationConstant constant;
    constant.m_ValueConstant = set.m_ValueConstant;
    constant.m_DefaultValues = defaults;
    constant.m_Clips = set.m_Clips;
    constant.m_ClipCount = set.m_ClipCount;
    AvatarInput avatarInput;
    AnimationPlayableEvaluationInput input;
    input.m_AvatarInput = &avatarInput;
    AnimationOutput* output = CreateAnimationOutput(*set.m_ValueConstant, false, false, true, allocator);
    // The evaluation is run by hand in its usual order. Advancing alone does not sample curves, so
    // the parameter has its new value only after ProcessAnimation.
    AnimationPlayable::BindSubtree(m_Playable, constant);
    m_Playable.PreProcessAnimation(constant, nullptr);
    ClearAnimationOutput(constant, input, *output);
    m_Playable.ProcessAnimation(constant, input, *output);
    float driven = 0.0f;
    EXPECT_EQ(m_Playable.GetFloat(Hash("Driven"), driven), kParameterDone);
    EXPECT_NEAR(driven, 2.0f, 1e-4f);
    DestroyAnimationOutput(output, allocator);
    DestroyValueArray(defaults, allocator);
}

TEST_F(AnimatorControllerPlayableTest, GotoStateFindsItsLayerOrReportsWhyNot)
{
    Start();
    Advance(0.1f);
    LogCapture console;
    // Layer -1 means a search through the layers for the state. This ID is in none of them, so
    // both the state and the unresolved layer index are reported.
    EXPECT_FALSE(m_Playable.GotoState(-1, 12345, 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(console.Contains("Animator.GotoState: State could not be found"));
    EXPECT_TRUE(console.Contains("Invalid Layer Index '-1'"));

    // Minus infinity for the playing state asks for nothing.
    EXPECT_TRUE(m_Playable.GotoState(-1, Hash("A"), -std::numeric_limits<float>::infinity(), 0.0f, 0.0f));
    EXPECT_FALSE(MachineMemory().m_ActiveGotoState);
    // For another state it starts that state at time 0.
    EXPECT_TRUE(m_Playable.GotoState(-1, Hash("B"), -std::numeric_limits<float>::infinity(), 0.0f, 0.0f));
    EXPECT_TRUE(MachineMemory().m_ActiveGotoState);
    // The request is taken up in this step. The 0.1 s do not count towards B, whose time stays at
    // the requested 0.
    Advance(0.1f);
    EXPECT_FALSE(MachineMemory().m_ActiveGotoState);
    EXPECT_FALSE(MachineMemory().m_InTransition) << "a request of duration 0 completes at once";
    EXPECT_EQ(MachineMemory().m_CurrentStateIndex, 1u);
    EXPECT_EQ(MachineMemory().m_CurrentStatePreviousTime, 0.0f) << "the request starts the state at its time";

    // State ID 0 with layer -1 plays on layer 0; an ID no state has waits.
    EXPECT_TRUE(m_Playable.GotoState(-1, 0, 0.0f, 0.0f, 0.0f));
    // Replaces the request made just before. The layer is given, so the ID is not searched for and
    // the call succeeds. The update finds no such state, and the request stays active while B
    // plays on.
    EXPECT_TRUE(m_Playable.GotoState(0, 999, 0.0f, 0.0f, 0.0f));
    Advance(0.1f);
    EXPECT_TRUE(MachineMemory().m_ActiveGotoState);
    EXPECT_EQ(MachineMemory().m_CurrentStateIndex, 1u);
}

TEST_F(AnimatorControllerPlayableTest, GotoStateRefusesSynchronisedLayersAndBadIndices)
{
    // Three layers, two of which cannot take a request: one only follows another layer's machine,
    // and the other names a machine that does not exist. Index 3 is then just past the last layer.
    LayerConstant* synced = m_Build.New<LayerConstant>();
    synced->m_StateMachineMotionSetIndex = 1;
    LayerConstant* orphan = m_Build.New<LayerConstant>();
    orphan->m_StateMachineIndex = 7;
    m_Build.Point(m_Constant->m_LayerArray, {&Layer(0), synced, orphan});
    Machine().m_MotionSetCount = 2;
    Start();
    LogCapture console;
    EXPECT_FALSE(m_Playable.GotoState(1, Hash("A"), 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(console.Contains("Calling Animator.GotoState on Synchronize layer"));
    EXPECT_FALSE(m_Playable.GotoState(2, Hash("A"), 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(console.Contains("Animator.GotoState: Cannot find statemachine"));
    EXPECT_FALSE(m_Playable.GotoState(3, Hash("A"), 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(console.Contains("Invalid Layer Index '3'"));
}

TEST_F(AnimatorControllerPlayableTest, ExitNodeWhoseTransitionsFailLeadsToStateZero)
{
    // Not marked as an entry node, so passing through it counts as passing an exit. Its one
    // transition would lead to state 1, but "Flag" is never set.
    SelectorStateConstant* exit = m_Build.New<SelectorStateConstant>();
    SelectorTransitionConstant* blocked = m_Build.New<SelectorTransitionConstant>();
    blocked->m_Destination = 1;
    m_Build.Point(blocked->m_ConditionConstantArray, {Condition(kConditionIf, "Flag")});
    m_Build.Point(exit->m_TransitionConstantArray, {blocked});
    m_Build.Point(Machine().m_SelectorStateConstantArray, {exit});
    // Starting in B makes the fallback visible: with the exit's transition blocked the result is
    // state 0, neither the default state nor the blocked destination.
    Machine().m_DefaultState = 1;
    // Destinations from kSelectorStateBase on are selector nodes, so the base itself is the first
    // of them, the exit.
    TransitionConstant* out = Transition(kSelectorStateBase, {Condition(kConditionIf, "Go")});
    out->m_TransitionDuration = 0.5f;
    m_Build.Point(m_StateB->m_TransitionConstantArray, {out});
    Start();
    Advance(0.1f);
    m_Playable.SetTrigger(Hash("Go"));
    Advance(0.1f);
    EXPECT_TRUE(MachineMemory().m_InTransition);
    EXPECT_EQ(MachineMemory().m_NextStateIndex, 0u);
    EXPECT_EQ(MachineMemory().m_TransitionType, uint32_t(kTransitionFromList | kTransitionPassedExit));
}

TEST_F(AnimatorControllerPlayableTest, SelectorNodesThatLeadToEachOtherEndInStateZero)
{
    SelectorStateConstant* first = m_Build.New<SelectorStateConstant>();
    SelectorStateConstant* second = m_Build.New<SelectorStateConstant>();
    first->m_IsEntry = true;
    SelectorTransitionConstant* toSecond = m_Build.New<SelectorTransitionConstant>();
    // The two nodes form a ring with no condition on either side, so following them would never
    // reach a state. The resolving has to stop by itself.
    toSecond->m_Destination = kSelectorStateBase + 1;
    SelectorTransitionConstant* toFirst = m_Build.New<SelectorTransitionConstant>();
    toFirst->m_Destination = kSelectorStateBase;
    m_Build.Point(first->m_TransitionConstantArray, {toSecond});
    m_Build.Point(second->m_TransitionConstantArray, {toFirst});
    m_Build.Point(Machine().m_SelectorStateConstantArray, {first, second});
    Start();
    StateMachineInput input;
    input.m_Values = &Values();
    StateMachineMemory& memory = MachineMemory();
    // Set beforehand to show that resolving adds the entry and exit bits to the type and keeps
    // what was there.
    memory.m_TransitionType = kTransitionFromList;
    StateMachineWorkspace& workspace = *m_Playable.GetMemory().m_Workspace->m_StateMachineWorkspaces[0];
    EXPECT_EQ(ResolveDestination(Machine(), input, memory, workspace, kSelectorStateBase), 0u);
    EXPECT_EQ(memory.m_TransitionType, uint32_t(kTransitionFromList | kTransitionPassedEntry | kTransitionPassedExit));
    // Values below the base are state indices. With two states 1 is returned as it is, and 2, like
    // a node index past the two nodes or no destination at all, falls back to state 0.
    EXPECT_EQ(ResolveDestination(Machine(), input, memory, workspace, 1), 1u);
    EXPECT_EQ(ResolveDestination(Machine(), input, memory, workspace, 2), 0u) << "past the states";
    EXPECT_EQ(ResolveDestination(Machine(), input, memory, workspace, kSelectorStateBase + 5), 0u);
    EXPECT_EQ(ResolveDestination(Machine(), input, memory, workspace, kNoDestination), 0u);
}

TEST_F(AnimatorControllerPlayableTest, OrderedInterruptionTriesOnlyEarlierTransitionsAndTheAnyStateList)
{
    // A's list: 0 and 1 to C, 2 to B (the one in progress), 3 to C; the
    // any-state list to C; B's own list to C. Each parameter opens one.
    StateConstant* stateC = m_Build.State("C", {m_Build.Tree({m_Build.Leaf(0)})}, {0});
    m_Build.Point(Machine().m_StateConstantArray, {m_StateA, m_StateB, stateC});
    m_Build.Parameters(*m_Constant, {{"Go", kTriggerType},
                                     {"Early", kBoolType},
                                     {"Late", kBoolType},
                                     {"Any", kBoolType},
                                     {"FromB", kBoolType},
                                     {"Never", kBoolType}});
    TransitionConstant* toB = Transition(1, {Condition(kConditionIf, "Go")});
    // Long enough to be still in progress when the interruption is tried a step later.
    toB->m_TransitionDuration = 10.0f;
    // With the source alone allowed to interrupt, B's own list is not tried. The ordered flag then
    // limits A's list to the entries before this one, which are 0 and 1.
    toB->m_InterruptionSource = kInterruptionSource;
    toB->m_OrderedInterruption = true;
    m_Build.Point(m_StateA->m_TransitionConstantArray,
                  {Transition(2, {Condition(kConditionIf, "Never")}), Transition(2, {Condition(kConditionIf, "Early")}),
                   toB, Transition(2, {Condition(kConditionIf, "Late")})});
    m_Build.Point(Machine().m_AnyStateTransitionConstantArray, {Transition(2, {Condition(kConditionIf, "Any")})});
    m_Build.Point(m_StateB->m_TransitionConstantArray, {Transition(2, {Condition(kConditionIf, "FromB")})});
    // The other transitions get a length too, so an interruption can still be seen in progress
    // after the step that starts it.
    for (const auto* list : {&m_StateA->m_TransitionConstantArray, &Machine().m_AnyStateTransitionConstantArray,
                             &m_StateB->m_TransitionConstantArray})
    {
        for (uint32_t i = 0; i < list->size(); ++i)
        {
            if ((*list)[i].Get() != toB)
                (*list)[i].Get()->m_TransitionDuration = 1.0f;
        }
    }
    Start();

    struct Case
    {
        const char* parameter;
        bool interrupts;
    };
    for (const Case& c : {Case{"Late", false}, Case{"FromB", false}, Case{"Early", true}, Case{"Any", true}})
    {
        // The controller is taken off and set again so that each case starts in state A with fresh
        // parameters. A bool left on by the previous case would otherwise open its transition here
        // as well.
        m_Playable.SetController(nullptr);
        m_Playable.SetController(m_Controller.object);
        Advance(0.1f);
        m_Playable.SetTrigger(Hash("Go"));
        Advance(0.1f);
        ASSERT_EQ(MachineMemory().m_TransitionIndex, 2u);
        m_Playable.SetBool(Hash(c.parameter), true);
        Advance(0.1f);
        // State 2 is C, the destination of every interrupting transition, and state 1 is B, where
        // the undisturbed transition leads.
        EXPECT_EQ(MachineMemory().m_NextStateIndex, c.interrupts ? 2u : 1u) << c.parameter;
        EXPECT_EQ(MachineOutput().m_Interrupted, c.interrupts) << c.parameter;
        EXPECT_EQ(MachineMemory().m_InInterruptedTransition, c.interrupts) << c.parameter;
    }
}

TEST_F(AnimatorControllerPlayableTest, TransitionToThePlayingStateFiresOnlyAsAnInterruption)
{
    TransitionConstant* toSelf = Transition(0, {Condition(kConditionIf, "Flag")});
    toSelf->m_TransitionDuration = 1.0f;
    m_ToB->m_InterruptionSource = kInterruptionSource;
    // The transition to A itself comes first, so while its condition holds it is passed over
    // before the one to B can fire.
    m_Build.Point(m_StateA->m_TransitionConstantArray, {toSelf, m_ToB});
    Start();
    Advance(0.1f);
    m_Playable.SetBool(Hash("Flag"), true);
    Advance(0.1f);
    EXPECT_FALSE(m_Playable.IsInTransition(0)) << "the playing state is not its own destination";

    m_Playable.SetTrigger(Hash("Go"));
    // Starts the transition to B. The interruption is not tried in the same step, so B is still
    // the next state here.
    Advance(0.1f);
    ASSERT_EQ(MachineMemory().m_NextStateIndex, 1u);
    Advance(0.05f);
    // A is still the current state and now also the next one, which is allowed because a
    // transition away from it is in progress.
    EXPECT_EQ(MachineMemory().m_NextStateIndex, 0u) << "during A to B the transition back to A interrupts it";
    EXPECT_EQ(MachineMemory().m_TransitionIndex, 0u);
    EXPECT_TRUE(MachineMemory().m_InInterruptedTransition);
    EXPECT_TRUE(MachineOutput().m_Interrupted);
}

TEST_F(AnimatorControllerPlayableTest, OrderedAnyStateTransitionYieldsOnlyToEarlierAnyStateTransitions)
{
    // The any-state list: to C on "Early", to B on "Go" (the one in
    // progress, interrupted from source then destination), to C on "Late";
    // A and B each have a transition to C of their own.
    StateConstant* stateC = m_Build.State("C", {m_Build.Tree({m_Build.Leaf(0)})}, {0});
    m_Build.Point(Machine().m_StateConstantArray, {m_StateA, m_StateB, stateC});
    m_Build.Parameters(
        *m_Constant,
        {{"Go", kTriggerType}, {"Early", kBoolType}, {"Late", kBoolType}, {"FromA", kBoolType}, {"FromB", kBoolType}});
    TransitionConstant* anyToB = Transition(1, {Condition(kConditionIf, "Go")});
    anyToB->m_TransitionDuration = 10.0f;
    // On its own this setting would let the lists of A and B interrupt. For an ordered transition
    // from the any-state list neither is tried, which the two "From" cases show.
    anyToB->m_InterruptionSource = kInterruptionSourceThenDestination;
    anyToB->m_OrderedInterruption = true;
    TransitionConstant* early = Transition(2, {Condition(kConditionIf, "Early")});
    TransitionConstant* late = Transition(2, {Condition(kConditionIf, "Late")});
    TransitionConstant* fromA = Transition(2, {Condition(kConditionIf, "FromA")});
    TransitionConstant* fromB = Transition(2, {Condition(kConditionIf, "FromB")});
    for (TransitionConstant* transition : {early, late, fromA, fromB})
        transition->m_TransitionDuration = 1.0f;
    m_Build.Point(Machine().m_AnyStateTransitionConstantArray, {early, anyToB, late});
    m_Build.Point(m_StateA->m_TransitionConstantArray, {fromA});
    m_Build.Point(m_StateB->m_TransitionConstantArray, {fromB});
    Start();

    struct Case
    {
        const char* parameter;
        bool interrupts;
    };
    for (const Case& c : {Case{"Late", false}, Case{"FromA", false}, Case{"FromB", false}, Case{"Early", true}})
    {
        m_Playable.SetController(nullptr);
        m_Playable.SetController(m_Controller.object);
        Advance(0.1f);
        m_Playable.SetTrigger(Hash("Go"));
        Advance(0.1f);
        // A transition from the any-state list has no source state, so the index next to it counts
        // within that list: 1 is the one to B.
        ASSERT_EQ(MachineMemory().m_TransitionSourceStateIndex, kNoTransitionIndex);
        ASSERT_EQ(MachineMemory().m_TransitionIndex, 1u);
        m_Playable.SetBool(Hash(c.parameter), true);
        Advance(0.1f);
        EXPECT_EQ(MachineMemory().m_NextStateIndex, c.interrupts ? 2u : 1u) << c.parameter;
        EXPECT_EQ(MachineMemory().m_InInterruptedTransition, c.interrupts) << c.parameter;
        if (c.interrupts)
        {
            // The interrupted side stays where it was left.
            const float frozen = MachineMemory().m_CurrentStatePreviousTime;
            // A further step goes by without moving the interrupted state's time, because the
            // blend now starts from the pose at the interruption.
            Advance(0.1f);
            EXPECT_EQ(MachineMemory().m_CurrentStatePreviousTime, frozen);
        }
    }
}

TEST_F(AnimatorControllerPlayableTest, RestoredMemoryPlaysBackWithoutTheStatePlayables)
{
    Start();
    Advance(0.3f);
    motrix::memory::MotrixAllocator allocator(kMemAnimation);
    // Brings the memory into a single block of known size, so that it can be copied and written
    // back. The state time has to survive this unchanged.
    m_Playable.FlattenMemory(allocator);
    ASSERT_NE(m_Playable.GetMemory().m_MemorySize, 0u);
    EXPECT_NEAR(MachineMemory().m_CurrentStatePreviousTime, 0.3f, 1e-6f);
    // The recording holds the state at 0.3. The step after it takes the running memory further, so
    // the restore has a difference to undo.
    ControllerMemory* recorded = CopyControllerMemory(*m_Playable.GetMemory().m_Memory, allocator);
    Advance(0.3f);
    const ControllerMemory* block = m_Playable.GetMemory().m_Memory;
    // Copies the recording into the playable's own block, so the recording still belongs to the
    // test and is destroyed at the end. The restore also takes the state's playables off the
    // motion set.
    m_Playable.RestoreMemory(*recorded, allocator);
    EXPECT_EQ(m_Playable.GetMemory().m_Memory, block) << "an equal block is written in place";
    EXPECT_TRUE(m_Playable.GetMemory().m_Memory->m_InPlayback);
    const Playable* motionSet = m_Playable.GetLayerMixer()->GetInput(0).playable;
    EXPECT_EQ(motionSet->GetInput(0).playable, nullptr);
    // In playback an advance does not run the state machines, so the time stays at the restored
    // 0.3 instead of reaching 0.6.
    Advance(0.3f);
    EXPECT_NEAR(MachineMemory().m_CurrentStatePreviousTime, 0.3f, 1e-6f) << "playback leaves the machines alone";
    DestroyControllerMemory(recorded, allocator);
}
} // namespace
