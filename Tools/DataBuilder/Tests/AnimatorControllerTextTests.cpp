/*
 * Builds AnimatorController objects from line-based texts and checks the constant data that
 * results. A fixture supplies two clips and a finder for them, so motions resolve without files.
 * The first test compares a two-layer controller with its text and sends it through the object
 * writer and reader. The second checks the size recorded in the written bytes, and the third
 * matches the errors of faulty texts and expects the controller to stay empty.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Motrix/Controller/ControllerConstant.h"
#include "Runtime/Motrix/Values/NameHash.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "Tools/DataBuilder/AnimatorControllerText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace
{
// The clips "Walk" and "Run" a controller text may name.
class ControllerTextTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Walk->SetName("Walk");
        m_Run->SetName("Run");
    }

    bool Build(const std::string& text, AnimatorController& controller, std::string& error)
    {
        return BuildAnimatorController(
            text,
            [&](const std::string& name) -> AnimationClip* {
                // Null is how the finder says it has no such clip; 'motion Jog' then fails with
                // "unknown clip 'Jog'".
                return name == "Walk" ? m_Walk.object : name == "Run" ? m_Run.object : nullptr;
            },
            controller, error);
    }

    // The controllers in the tests refer to these clips. The fixture object outlives the locals of
    // its test body, so the clips are still there when a controller is destroyed.
    ScopedObject<AnimationClip> m_Walk;
    ScopedObject<AnimationClip> m_Run;
};

// Takes the layer's number as the number of its state machine, which holds while layer n uses
// machine n; the first test checks this for layer 1. Both numbers must be in range.
const motrix::StateConstant& StateAt(const motrix::ControllerConstant& constant, uint32_t layer, uint32_t state)
{
    return *constant.m_StateMachineArray[layer].Get()->m_StateConstantArray[state].Get();
}

// Node 0 is the root of the state's first blend tree, and a blend's children follow it in text
// order as nodes 1, 2 and so on. The state must have a motion, as one without has no tree to look
// in.
const motrix::BlendTreeNodeConstant& NodeOf(const motrix::StateConstant& state, uint32_t node)
{
    return *state.m_BlendTreeConstantArray[0].Get()->m_NodeArray[node].Get();
}
} // namespace

TEST_F(ControllerTextTest, BuildsLayersStatesMotionsTransitionsAndParameters)
{
    // The order of the lines matters to the checks below. Idle names Move before Move appears, so
    // its destination can only be resolved later. Run is named before Walk, which fixes the clip
    // numbers, and Move is marked default though it comes second.
    const std::string text = "# a walker\n"
                             "parameter float Speed 0.5\n"
                             "parameter int Mode -2\n"
                             "parameter bool Grounded true\n"
                             "parameter trigger Wave\n"
                             "parameter float Lean\n"
                             "\n"
                             "layer Base\n"
                             "state Idle\n"
                             "motion Run\n"
                             "loop\n"
                             "tag Calm\n"
                             "transition Move exitTime 0.75 duration 0.25 fixed offset 0.1 interruption "
                             "destinationThenSource unordered\n"
                             "when Speed greater 0.1\n"
                             "when Grounded if\n"
                             "state Move default\n"
                             "blend1d Speed\n"
                             "child Walk 0\n"
                             "child Run 1.5\n"
                             "speed -2\n"
                             "speedParameter Lean\n"
                             "mirrorParameter Grounded\n"
                             "cycleOffset 0.25\n"
                             "footIK off\n"
                             "writeDefaults off\n"
                             "anyTransition Idle toSelf\n"
                             "when Wave if\n"
                             "when Mode notEqual 3\n"
                             "\n"
                             "layer Arms weight 0.5 additive\n"
                             "mask Body/Arm\n"
                             "mask Body/Head 0\n"
                             "state Wave\n"
                             "direct normalized\n"
                             "child Walk Speed\n"
                             "child Walk Lean\n"
                             "state Still\n"
                             "mirror\n";
    ScopedObject<AnimatorController> controller;
    std::string error;
    ASSERT_TRUE(Build(text, *controller, error)) << error;
    const motrix::ControllerConstant* constant = controller->GetAsset();
    ASSERT_NE(constant, nullptr);
    // The clips in the order the text first names them.
    ASSERT_EQ(controller->GetAnimationClips().size(), 2u);
    // Idle's motion names Run, so Run is clip 0; Walk, first met as a child of Move, is clip 1.
    EXPECT_EQ(controller->GetAnimationClips()[0].GetInstanceID(), m_Run->GetInstanceID());
    EXPECT_TRUE(motrix::IsControllerConstantConsistent(*constant));

    // Parameters, each at the next index of its kind.
    const motrix::ValueArrayConstant& values = *constant->m_Values.Get();
    ASSERT_EQ(values.m_ValueArray.size(), 5u);
    EXPECT_EQ(values.m_ValueArray[3].m_ID, motrix::HashName("Wave"));
    EXPECT_EQ(values.m_ValueArray[3].m_Type, uint32_t(motrix::kTriggerType));
    // Indices count within a kind, and triggers share the bool values: Grounded has bool 0 and
    // Wave bool 1. Lean is float 1, after Speed, though it is the fifth parameter of the text.
    EXPECT_EQ(values.m_ValueArray[3].m_Index, 1u);
    EXPECT_EQ(values.m_ValueArray[4].m_Index, 1u);
    const motrix::ValueArray& defaults = *constant->m_DefaultValues.Get();
    EXPECT_EQ(defaults.m_FloatValues[0], 0.5f);
    EXPECT_EQ(defaults.m_IntValues[0], -2);
    EXPECT_TRUE(defaults.m_BoolValues[0]);
    EXPECT_FALSE(defaults.m_BoolValues[1]);

    ASSERT_EQ(constant->m_LayerArray.size(), 2u);
    const motrix::LayerConstant& arms = *constant->m_LayerArray[1].Get();
    EXPECT_EQ(arms.m_StateMachineIndex, 1u);
    EXPECT_EQ(arms.m_DefaultWeight, 0.5f);
    EXPECT_EQ(arms.m_LayerBlendingMode, motrix::kLayerBlendingAdditive);
    ASSERT_EQ(arms.m_SkeletonMask.Get()->m_Data.size(), 2u);
    EXPECT_EQ(arms.m_SkeletonMask.Get()->m_Data[0].m_PathHash, motrix::HashName("Body/Arm"));
    // A mask line without a weight gets 1, as does a layer without one.
    EXPECT_EQ(arms.m_SkeletonMask.Get()->m_Data[0].m_Weight, 1.0f);
    EXPECT_EQ(arms.m_SkeletonMask.Get()->m_Data[1].m_Weight, 0.0f);
    EXPECT_EQ(constant->m_LayerArray[0].Get()->m_DefaultWeight, 1.0f);
    EXPECT_EQ(constant->m_StateMachineArray[0].Get()->m_DefaultState, 1u);
    EXPECT_EQ(constant->m_StateMachineArray[1].Get()->m_DefaultState, 0u) << "the first state by default";

    const motrix::StateConstant& idle = StateAt(*constant, 0, 0);
    EXPECT_EQ(idle.m_NameID, motrix::HashName("Idle"));
    // The full path joins layer and state with a dot, which tells states of the same name in two
    // layers apart.
    EXPECT_EQ(idle.m_FullPathID, motrix::HashName("Base.Idle"));
    EXPECT_EQ(idle.m_TagID, motrix::HashName("Calm"));
    EXPECT_TRUE(idle.m_Loop);
    // Clip IDs are positions in the controller's clip list, so 0 means Run here.
    EXPECT_EQ(NodeOf(idle, 0).m_ClipID, 0u);
    EXPECT_EQ(NodeOf(idle, 0).m_Duration, 1.0f);
    const motrix::TransitionConstant& toMove = *idle.m_TransitionConstantArray[0].Get();
    EXPECT_EQ(toMove.m_DestinationState, 1u);
    // Giving exitTime sets this flag as well as the value; the any-state transition below has no
    // exitTime, and its flag stays false.
    EXPECT_TRUE(toMove.m_HasExitTime);
    EXPECT_EQ(toMove.m_ExitTime, 0.75f);
    EXPECT_EQ(toMove.m_TransitionDuration, 0.25f);
    EXPECT_TRUE(toMove.m_HasFixedDuration);
    EXPECT_EQ(toMove.m_TransitionOffset, 0.1f);
    EXPECT_EQ(toMove.m_InterruptionSource, motrix::kInterruptionDestinationThenSource);
    EXPECT_FALSE(toMove.m_OrderedInterruption);
    // A transition is named by the full paths of its two ends, joined by an arrow between spaces.
    EXPECT_EQ(toMove.m_FullPathID, motrix::HashName("Base.Idle -> Base.Move"));
    ASSERT_EQ(toMove.m_ConditionConstantArray.size(), 2u);
    const motrix::ConditionConstant& faster = *toMove.m_ConditionConstantArray[0].Get();
    EXPECT_EQ(faster.m_ConditionMode, uint32_t(motrix::kConditionGreater));
    EXPECT_EQ(faster.m_EventThreshold, 0.1f);
    EXPECT_EQ(toMove.m_ConditionConstantArray[1].Get()->m_ConditionMode, uint32_t(motrix::kConditionIf));

    const motrix::StateConstant& move = StateAt(*constant, 0, 1);
    EXPECT_EQ(move.m_Speed, -2.0f);
    EXPECT_EQ(move.m_SpeedParamID, motrix::HashName("Lean"));
    EXPECT_EQ(move.m_MirrorParamID, motrix::HashName("Grounded"));
    EXPECT_EQ(move.m_CycleOffset, 0.25f);
    EXPECT_FALSE(move.m_IKOnFeet);
    EXPECT_FALSE(move.m_WriteDefaultValues);
    const motrix::BlendTreeNodeConstant& blend = NodeOf(move, 0);
    EXPECT_EQ(blend.m_BlendType, uint32_t(motrix::kBlendTree1d));
    EXPECT_EQ(blend.m_BlendEventID, motrix::HashName("Speed"));
    EXPECT_EQ(blend.m_Blend1dData.Get()->m_ChildThresholdArray[1], 1.5f);
    // Nodes follow the child lines, Walk then Run, while clip numbers follow first mention, so
    // node 1 holds clip 1 and node 2 holds clip 0.
    EXPECT_EQ(NodeOf(move, 1).m_ClipID, 1u);
    EXPECT_EQ(NodeOf(move, 2).m_ClipID, 0u);
    // The anyTransition line stands among the lines of Move but is stored with the layer's state
    // machine, not with that state.
    const motrix::TransitionConstant& any =
        *constant->m_StateMachineArray[0].Get()->m_AnyStateTransitionConstantArray[0].Get();
    EXPECT_EQ(any.m_DestinationState, 0u);
    EXPECT_TRUE(any.m_CanTransitionToSelf);
    EXPECT_FALSE(any.m_HasExitTime);
    EXPECT_EQ(any.m_ConditionConstantArray[1].Get()->m_ConditionMode, uint32_t(motrix::kConditionNotEqual));

    const motrix::StateConstant& wave = StateAt(*constant, 1, 0);
    const motrix::BlendDirectDataConstant& direct = *NodeOf(wave, 0).m_BlendDirectData.Get();
    EXPECT_TRUE(direct.m_NormalizedBlendValues);
    // In a direct blend each child names a float parameter of its own in place of a threshold:
    // Speed for child 0 and Lean for child 1.
    EXPECT_EQ(direct.m_ChildBlendEventIDArray[1], motrix::HashName("Lean"));
    const motrix::StateConstant& still = StateAt(*constant, 1, 1);
    EXPECT_TRUE(still.m_Mirror);
    // The index array keeps an entry even for a state without a tree, and -1 marks it. NodeOf must
    // not be called for such a state.
    EXPECT_EQ(still.m_BlendTreeConstantIndexArray[0], -1) << "no motion";
    EXPECT_EQ(still.m_BlendTreeConstantArray.size(), 0u);

    // The names of the IDs, and the constant through the engine's writer and reader.
    EXPECT_EQ(controller->StringFromID(motrix::HashName("Arms.Wave")), "Arms.Wave");
    EXPECT_EQ(controller->StringFromID(motrix::HashName("Mode")), "Mode");
    ScopedObject<AnimatorController> read;
    const std::vector<uint8_t> bytes = WriteObjectToBytes(*controller);
    // The reader must use up exactly the bytes written, and writing the copy again must give the
    // same bytes, so a written value that the reader dropped or altered would show as a
    // difference.
    EXPECT_EQ(ReadObjectFromBytes(bytes, *read), bytes.size());
    ASSERT_NE(read->GetAsset(), nullptr);
    EXPECT_EQ(WriteObjectToBytes(*read), bytes);
}

TEST_F(ControllerTextTest, TheRecordedSizeHoldsTheWholeConstantInOneBlock)
{
    ScopedObject<AnimatorController> controller;
    std::string error;
    ASSERT_TRUE(Build("parameter float Speed\nlayer Base\nstate A\nblend1d Speed\nchild Walk 0\nchild Run 1\n"
                      "transition A\nwhen Speed less 2\n",
                      *controller, error))
        << error;
    const std::vector<uint8_t> bytes = WriteObjectToBytes(*controller);
    uint32_t size;
    // The size lies four bytes into the written object. It is copied out because a byte buffer
    // promises no uint32_t at that place to read directly.
    memcpy(&size, bytes.data() + 4, sizeof(size));
    // A fresh arena whose blocks are far too small: the reserved block holds everything.
    ScopedObject<AnimatorController> read;
    // Must come before the read, since reading is what fills the arena.
    read->GetArena().SetDefaultBlockSize(16);
    ReadObjectFromBytes(bytes, *read);
    ASSERT_NE(read->GetAsset(), nullptr);
    const uintptr_t start = reinterpret_cast<uintptr_t>(read->GetAsset());
    // The default float values stand in for the constant's nested data. The Speed parameter gives
    // them one element, so data() has something to point at.
    const uintptr_t values = reinterpret_cast<uintptr_t>(read->GetAsset()->m_DefaultValues.Get()->m_FloatValues.data());
    EXPECT_GT(size, 0u);
    // The subtraction is unsigned: values placed before the start wrap to a huge number and fail
    // the check, just as values past the end do.
    EXPECT_LT(values - start, uintptr_t(size));
}

TEST_F(ControllerTextTest, NamesTheLineItDoesNotUnderstand)
{
    // A missing destination is reported at the line of its transition, although a state may also
    // be defined further down, and a threshold out of order at the later child. A condition must
    // suit its parameter's type: a bool takes 'if' without a threshold and refuses 'greater'.
    const std::pair<const char*, const char*> cases[] = {
        {"layer Base\nstate A\nbounce\n", "line 3: unknown entry 'bounce'"},
        {"parameter colour Tint\n", "line 1: a parameter is a float, int, bool or trigger"},
        {"parameter float\n", "line 1: a parameter needs a name"},
        {"parameter float Speed\nparameter int Speed\n", "line 2: parameter 'Speed' is given twice"},
        {"parameter int Mode 1.5\n", "line 1: '1.5' is no int value"},
        {"parameter bool On 1\n", "line 1: '1' is no bool value"},
        {"state A\n", "line 1: a state needs a layer above it"},
        {"layer Base\nlayer Base\n", "line 2: layer 'Base' is given twice"},
        {"layer Base speed 2\n", "line 1: a layer takes 'weight <w>' and 'additive'"},
        {"layer Base\nstate A\nstate A\n", "line 3: state 'A' is given twice"},
        {"layer Base\nstate A later\n", "line 2: a state takes a name and 'default'"},
        {"mask Body\n", "line 1: a mask needs a layer above it"},
        {"layer Base\nmask Body heavy\n", "line 2: a mask weight is a number"},
        {"layer Base\nloop\n", "line 2: 'loop' needs a state above it"},
        {"layer Base\nstate A\nmotion Jog\n", "line 3: unknown clip 'Jog'"},
        {"layer Base\nstate A\nmotion Walk\nmotion Run\n", "line 4: the state has a motion already"},
        {"layer Base\nstate A\nchild Walk 0\n", "line 3: a child needs a blend1d or direct motion above it"},
        {"parameter float S\nlayer Base\nstate A\nblend1d S\nchild Walk 1\nchild Run 0\n",
         "line 6: thresholds must ascend"},
        {"parameter int S\nlayer Base\nstate A\nblend1d S\n", "line 4: 'S' is not a float parameter"},
        {"layer Base\nstate A\nspeedParameter Fast\n", "line 3: unknown parameter 'Fast'"},
        {"layer Base\nstate A\nfootIK maybe\n", "line 3: 'footIK' is on or off"},
        {"layer Base\nstate A\ndirect weighted\n", "line 3: 'direct' takes 'normalized'"},
        {"layer Base\nstate A\ntransition B\n", "line 3: layer 'Base' has no state 'B'"},
        {"layer Base\ntransition A\n", "line 2: a transition needs a state above it"},
        {"layer Base\nstate A\ntransition A interruption sideways\n", "line 3: unknown interruption 'sideways'"},
        {"layer Base\nstate A\ntransition A slowly\n", "line 3: unknown transition option 'slowly'"},
        {"parameter bool On\nlayer Base\nstate A\nwhen On if\n", "line 4: a condition needs a transition above it"},
        {"parameter bool On\nlayer Base\nstate A\ntransition A\nwhen On greater 1\n",
         "line 5: 'greater' does not test parameter 'On'"},
        {"parameter float S\nlayer Base\nstate A\ntransition A\nwhen S less\n", "line 5: 'less' needs a threshold"},
        {"parameter bool On\nlayer Base\nstate A\ntransition A\nwhen On if 1\n", "line 5: 'if' takes no threshold"},
        {"parameter int M\nlayer Base\nstate A\ntransition A\nwhen M above 1\n", "line 5: unknown condition 'above'"},
    };
    for (const auto& [text, expected] : cases)
    {
        ScopedObject<AnimatorController> controller;
        std::string error;
        EXPECT_FALSE(Build(text, *controller, error)) << text;
        EXPECT_EQ(error, expected) << text;
        EXPECT_EQ(controller->GetAsset(), nullptr) << text;
        // This also holds where a clip was found before the fault, as in 'motion Walk' followed by
        // 'motion Run'.
        EXPECT_TRUE(controller->GetAnimationClips().empty()) << text;
    }
}
