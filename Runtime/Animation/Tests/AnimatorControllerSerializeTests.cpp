#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Motrix/Clip/Tests/StoredClipBytes.h"
#include "Runtime/Motrix/Controller/ControllerConstant.h"
#include "Runtime/Motrix/Values/NameHash.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
using motrix::test::StoredBytes;

std::vector<std::pair<uint32_t, std::string>> SortedNames(std::initializer_list<const char*> names)
{
    std::vector<std::pair<uint32_t, std::string>> sorted;
    for (const char* name : names)
        sorted.emplace_back(motrix::HashName(name), name);
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// What the hand-written controller holds; everything else is fixed.
struct StoredAnimatorController
{
    uint32_t clipID = 0;
    uint32_t stateMachineIndex = 0;
    uint32_t defaultState = 0;
    int32_t blendTreeIndex = 0;
    uint32_t mirrorParameter = 0;
    // In key order, as the writer writes them.
    std::vector<std::pair<uint32_t, std::string>> names = SortedNames({"Speed", "Base.Idle"});
    // (state ID, layer, start, count)
    std::vector<std::vector<uint32_t>> ranges = {{motrix::HashName("Base.Idle"), 0, 0, 1}};
};

constexpr InstanceID kStoredClip = -4242;
constexpr InstanceID kStoredBehaviour = -77;

// "Walker": one layer over one state machine of one state "Idle", whose
// blend tree is a single leaf; a transition from it with one condition on
// the float parameter "Speed" (default 0.5); one clip; one behaviour on the
// state. Laid out field by field as the file stores it.
std::vector<uint8_t> ControllerBytes(const StoredAnimatorController& stored, bool swapped)
{
    StoredBytes out(swapped);
    out.String("Walker");
    out.U32(1536);
    // m_LayerArray: state machine, motion set, body mask, skeleton mask of one
    // entry, binding, blending mode, default weight, IK pass, synced timing.
    out.I32(1).U32(stored.stateMachineIndex).U32(0).U32(0).U32(7).U32(0);
    out.I32(1).U32(motrix::HashName("Body")).F32(1.0f);
    out.U32(3).I32(1).F32(1.0f).U8(1).U8(0).Align();
    // m_StateMachineArray: one machine of one state.
    out.I32(1).I32(1);
    // The state's transitions: one, of one Greater condition.
    out.I32(1).I32(1).U32(3).U32(motrix::HashName("Speed")).F32(0.25f).F32(0.0f);
    out.U32(0).U32(11).U32(12).U32(13).F32(0.1f).F32(0.0f).F32(0.75f).U8(1).U8(0).Align();
    out.I32(2).U8(1).U8(0).Align();
    // Blend tree index per motion set; one blend tree of one leaf node.
    out.I32(1).I32(stored.blendTreeIndex);
    out.I32(1).I32(1);
    out.U32(0).U32(0xFFFFFFFF).U32(0xFFFFFFFF).I32(0);
    out.I32(0);
    out.I32(0).I32(0).I32(0).I32(0).I32(0);
    out.I32(0).U8(0).Align();
    out.U32(stored.clipID).F32(2.0f).F32(0.25f).U8(1).Align();
    // IDs, parameters of speed, mirror and cycle offset, speed, cycle offset, four flags.
    out.U32(motrix::HashName("Idle")).U32(motrix::HashName("Base.Idle")).U32(motrix::HashName("Base.Idle")).U32(0);
    out.U32(motrix::HashName("Speed"))
        .U32(stored.mirrorParameter)
        .U32(0)
        .F32(1.5f)
        .F32(0.0f)
        .U8(1)
        .U8(1)
        .U8(1)
        .U8(0)
        .Align();
    // Any-state transitions, entry and exit nodes, default state, motion sets.
    out.I32(0).I32(0).U32(stored.defaultState).U32(1);
    // m_Values: "Speed", a float at 0; m_DefaultValues.
    out.I32(1).U32(motrix::HashName("Speed")).U32(0).U32(1).U32(0);
    out.I32(0).Align().I32(0).I32(1).F32(0.5f).I32(0).I32(0).I32(0);
    // m_TOS, m_AnimationClips (file ID, path ID), the behaviour description, the behaviours.
    out.I32(int32_t(stored.names.size()));
    for (const auto& [id, name] : stored.names)
        out.U32(id).String(name);
    out.I32(1).I32(kStoredClip).I64(0);
    out.I32(int32_t(stored.ranges.size()));
    for (const std::vector<uint32_t>& range : stored.ranges)
        out.U32(range[0]).I32(int32_t(range[1])).U32(range[2]).U32(range[3]);
    out.I32(1).U32(0);
    out.I32(1).I32(kStoredBehaviour).I64(0).Align();
    return out.Bytes();
}

void ExpectStoredController(AnimatorController& controller)
{
    EXPECT_STREQ(controller.GetName(), "Walker");
    const motrix::ControllerConstant* constant = controller.GetAsset();
    ASSERT_NE(constant, nullptr);
    ASSERT_EQ(constant->m_LayerArray.size(), 1u);
    const motrix::LayerConstant& layer = *constant->m_LayerArray[0].Get();
    EXPECT_EQ(layer.m_BodyMask.word1, 7u);
    EXPECT_EQ(layer.m_SkeletonMask.Get()->m_Data[0].m_PathHash, motrix::HashName("Body"));
    EXPECT_EQ(layer.m_Binding, 3u);
    EXPECT_EQ(layer.m_LayerBlendingMode, motrix::kLayerBlendingAdditive);
    EXPECT_TRUE(layer.m_IKPass);
    const motrix::StateMachineConstant& machine = *constant->m_StateMachineArray[0].Get();
    EXPECT_EQ(machine.m_MotionSetCount, 1u);
    const motrix::StateConstant& idle = *machine.m_StateConstantArray[0].Get();
    EXPECT_EQ(idle.m_NameID, motrix::HashName("Idle"));
    EXPECT_EQ(idle.m_Speed, 1.5f);
    EXPECT_FALSE(idle.m_Mirror);
    EXPECT_TRUE(idle.m_Loop);
    const motrix::TransitionConstant& transition = *idle.m_TransitionConstantArray[0].Get();
    EXPECT_EQ(transition.m_ExitTime, 0.75f);
    EXPECT_TRUE(transition.m_HasExitTime);
    EXPECT_EQ(transition.m_InterruptionSource, motrix::kInterruptionDestination);
    EXPECT_EQ(transition.m_ConditionConstantArray[0].Get()->m_EventThreshold, 0.25f);
    const motrix::BlendTreeNodeConstant& leaf = *idle.m_BlendTreeConstantArray[0].Get()->m_NodeArray[0].Get();
    EXPECT_EQ(leaf.m_Duration, 2.0f);
    EXPECT_EQ(leaf.m_CycleOffset, 0.25f);
    EXPECT_TRUE(leaf.m_Mirror);
    EXPECT_EQ(constant->m_DefaultValues.Get()->m_FloatValues[0], 0.5f);

    EXPECT_EQ(controller.StringFromID(motrix::HashName("Base.Idle")), "Base.Idle");
    ASSERT_EQ(controller.GetAnimationClips().size(), 1u);
    EXPECT_EQ(controller.GetAnimationClips()[0].GetInstanceID(), kStoredClip);
    ASSERT_EQ(controller.GetStateMachineBehaviours().size(), 1u);
    EXPECT_EQ(controller.GetStateMachineBehaviours()[0].GetInstanceID(), kStoredBehaviour);
    const StateRange* range =
        controller.GetStateMachineBehaviourDescription().FindRange({motrix::HashName("Base.Idle"), 0});
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->m_Count, 1u);
}

// Adds 1000 to every instance ID it visits and counts them.
class ShiftingFunctor final : public GenerateIDFunctor
{
public:
    InstanceID GenerateInstanceID(InstanceID oldInstanceID, uint32_t) override
    {
        ++visited;
        return oldInstanceID + 1000;
    }
    int visited = 0;
};
} // namespace

TEST(AnimatorControllerTransfer, ReadsAHandWrittenControllerInEitherByteOrderAndWritesTheSameBytes)
{
    const StoredAnimatorController stored;
    const std::vector<uint8_t> native = ControllerBytes(stored, false);
    ScopedObject<AnimatorController> controller;
    EXPECT_EQ(ReadObjectFromBytes(native, *controller), native.size());
    ExpectStoredController(*controller);
    EXPECT_EQ(WriteObjectToBytes(*controller), native);

    const std::vector<uint8_t> swapped = ControllerBytes(stored, true);
    ScopedObject<AnimatorController> swappedController;
    EXPECT_EQ(ReadObjectFromBytes<SwappedBinaryObjectReader>(swapped, *swappedController, kSerializeSwapBytes),
              swapped.size());
    ExpectStoredController(*swappedController);

    // The converting reader against the class's own layout.
    TypeTree tree;
    BuildObjectTypeTree(*controller, sizeof(AnimatorController), tree);
    ScopedObject<AnimatorController> converted;
    ReadObjectMatching(tree, native, *converted);
    ExpectStoredController(*converted);
}

TEST(AnimatorControllerTransfer, TheNameTableKeepsTheFirstTextOfAnIDAndTheRangesTheirOrder)
{
    StoredAnimatorController stored;
    stored.names = {{5, "first"}, {5, "second"}, {9, "nine"}};
    // Stored out of order and twice: held in key order, the first of a key kept.
    stored.ranges = {{motrix::HashName("Base.Idle"), 0, 0, 1}, {4, 1, 2, 3}, {4, uint32_t(-1), 5, 6}, {4, 1, 9, 9}};
    const std::vector<uint8_t> bytes = ControllerBytes(stored, false);
    ScopedObject<AnimatorController> controller;
    controller->GetTOS()[1] = "dropped when read";
    ReadObjectFromBytes(bytes, *controller);
    EXPECT_EQ(controller->StringFromID(5), "first");
    EXPECT_EQ(controller->StringFromID(9), "nine");
    EXPECT_EQ(controller->StringFromID(1), "");
    const StateMachineBehaviourVectorDescription& description = controller->GetStateMachineBehaviourDescription();
    ASSERT_EQ(description.m_StateMachineBehaviourRanges.size(), 3u);
    EXPECT_EQ(description.m_StateMachineBehaviourRanges[0].first, (StateKey{4, -1}));
    EXPECT_EQ(description.m_StateMachineBehaviourRanges[1].first, (StateKey{4, 1}));
    EXPECT_EQ(description.FindRange({4, 1})->m_StartIndex, 2u);
    EXPECT_EQ(description.FindRange({4, 0}), nullptr);
    EXPECT_EQ(description.FindRange({3, 1}), nullptr);
}

// A layer without a state machine, a leaf past the clip list, a blend tree
// index past the state's trees and a mirror parameter that is a float are
// played around; a default state past the states would be read out of bounds.
TEST(AnimatorControllerTransfer, AConstantThatCannotBeEvaluatedIsDroppedWithAnError)
{
    StoredAnimatorController kept[4];
    kept[0].stateMachineIndex = 0xFFFFFFFFu;
    kept[1].clipID = 1;
    kept[2].blendTreeIndex = 3;
    kept[3].mirrorParameter = motrix::HashName("Speed");
    for (const StoredAnimatorController& stored : kept)
    {
        ScopedObject<AnimatorController> controller;
        LogCapture console;
        ReadObjectFromBytes(ControllerBytes(stored, false), *controller);
        EXPECT_NE(controller->GetAsset(), nullptr) << &stored - kept;
        EXPECT_EQ(console.Count("holds controller data that cannot be evaluated"), 0);
    }

    StoredAnimatorController stored;
    stored.defaultState = 1;
    const std::vector<uint8_t> bytes = ControllerBytes(stored, false);
    ScopedObject<AnimatorController> controller;
    LogCapture console;
    EXPECT_EQ(ReadObjectFromBytes(bytes, *controller), bytes.size());
    EXPECT_EQ(controller->GetAsset(), nullptr);
    EXPECT_EQ(console.Count("AnimatorController 'Walker' holds controller data that cannot be evaluated"), 1)
        << console.Text();
    // The rest reads on; an awake builds nothing.
    EXPECT_EQ(controller->StringFromID(motrix::HashName("Speed")), "Speed");
    controller->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(controller->GetAnimationSetBindings(), nullptr);
}

TEST(AnimatorControllerTransfer, TheTypeTreeWrapsTheControllerDataInItsClassAtVersionFive)
{
    ScopedObject<AnimatorController> controller;
    TypeTree tree;
    BuildObjectTypeTree(*controller, sizeof(AnimatorController), tree);
    EXPECT_STREQ(tree.Root().Type(), "AnimatorController");
    EXPECT_EQ(tree.GetNode(0).m_Version, 5);
    EXPECT_EQ(controller->GetAsset(), nullptr) << "the builder allocates nothing";
    std::string top;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsEnd(); child = child.NextSibling())
        top += std::string(child.Type()) + " " + child.Name() + "\n";
    EXPECT_EQ(top, "string m_Name\n"
                   "unsigned int m_ControllerSize\n"
                   "ControllerConstant m_Controller\n"
                   "map m_TOS\n"
                   "vector m_AnimationClips\n"
                   "StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription\n"
                   "vector m_StateMachineBehaviours\n");
    const std::string dump = DumpTypeTree(tree, 5);
    for (const char* line :
         {"1 vector m_StateMachineBehaviours -1 0x4000\n", "3 pair data -1 0x8000\n", "4 string second -1 0x8000\n",
          "3 PPtr<AnimationClip> data 12 0x0\n", "4 SInt64 m_PathID 8 0x1\n", "3 PPtr<MoxtarBehaviour> data 12 0x0\n",
          "2 map m_StateMachineBehaviourRanges -1 0x0\n", "5 StateKey first 8 0x0\n"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << dump;
}

TEST(AnimatorControllerTransfer, TheReferenceWalkVisitsOnlyTheClipsAndTheBehaviours)
{
    const std::vector<uint8_t> bytes = ControllerBytes(StoredAnimatorController(), false);
    ScopedObject<AnimatorController> controller;
    ReadObjectFromBytes(bytes, *controller);
    PPtrRemapper remapper(kSerializeClone, false);
    ShiftingFunctor functor;
    remapper.SetGenerateIDFunctor(&functor);
    controller->VirtualSerialize(remapper);
    EXPECT_EQ(functor.visited, 2);
    EXPECT_EQ(controller->GetAnimationClips()[0].GetInstanceID(), kStoredClip + 1000);
    EXPECT_EQ(controller->GetStateMachineBehaviours()[0].GetInstanceID(), kStoredBehaviour + 1000);
    EXPECT_EQ(controller->StringFromID(motrix::HashName("Speed")), "Speed");
}
