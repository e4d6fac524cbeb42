/*
 * Tests that a controller constant survives writing and reading, that older stored layouts are
 * converted as they are read, and that the consistency check refuses indices leading out of range.
 * SampleController builds the constant that the round trip compares and that ConsistentAfter
 * rebuilds and damages for each case. The Stored types imitate older layouts by using the type and
 * field names of the real records; ReadOlder turns them into bytes plus a type tree and reads both
 * into a ControllerOwner. Many expectations and cases rely on the sample's array lengths and
 * positions, so a change to SampleController must be carried through to them.
 */
#include "Runtime/Motrix/Controller/ControllerConstant.h"
#include "Runtime/Motrix/Controller/Tests/ControllerTestSupport.h"
#include "Runtime/Motrix/Serialize/FlatTransfer.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace motrix
{
namespace
{
// A controller constant as its asset holds one: the stored size, the
// constant and the arena it lives in.
struct ControllerOwner
{
    // The records behind constant live in this arena, so a constant read into an owner must not be
    // used after the owner is gone.
    memory::ChainedAllocator arena{4096};
    // Null until a test sets it or a read creates the record. A null constant can still be
    // written, as the test of empty constants does.
    ControllerConstant* constant = nullptr;
    uint32_t size = 0;

    // StoredOwner gives the same type name, so that a stream written from it can be matched to
    // this type.
    static const char* GetTypeString() { return "ControllerOwner"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        // The size is an ordinary stored number to these tests: 2048 or 96 goes in and must come
        // back unchanged. It comes first in the stream, four bytes ahead of the constant.
        TransferConstantWithSize(constant, "m_Controller", size, "m_ControllerSize", arena, transfer);
    }
};

// Two clips; parameters Speed (float), Jump (bool), Mode (int), Wave
// (trigger); one layer with a skeleton mask; a machine of two states, the
// first playing a 1D tree over Speed with a direct node below it, the second
// a freeform 2D tree; transitions with conditions, an any-state transition
// and an entry node.
ControllerConstant* SampleController(test::ConstantBuilder& build, memory::ChainedAllocator& arena)
{
    // Node indices are positions in this list: node 0 blends nodes 1 and 2, and the direct node 2
    // blends nodes 3 and 4. A child stands after its parent, which the consistency check demands.
    // The null name stands for a child without a parameter and becomes kNoBlendParameter.
    BlendTreeConstant* walk =
        build.Tree({build.Blend1d("Speed", {1, 2}, {0.0f, 1.0f}), build.Leaf(0, 1.5f),
                    build.Direct({3, 4}, {"Speed", nullptr}, true), build.Leaf(1), build.Leaf(0)});
    // Root of the second state's tree. Speed is the sample's one float parameter and a blend
    // parameter of another kind is refused, so it serves for both axes.
    BlendTreeNodeConstant* planar = build.Node();
    planar->m_BlendType = kBlendTreeFreeformCartesian2d;
    planar->m_BlendEventID = HashName("Speed");
    planar->m_BlendEventYID = HashName("Speed");
    build.Fill(planar->m_ChildIndices, {1, 2});
    Blend2dDataConstant* data = planar->m_Blend2dData.Get();
    build.Fill(data->m_ChildPositionArray, {{0.0f, 0.0f}, {1.0f, 0.5f}});
    build.Fill(data->m_ChildMagnitudeArray, {0.0f, 1.25f});
    // One entry for each ordered pair of children, so 2 * 2 = 4, with pair (i, j) at i * 2 + j.
    // The vector is position i minus position j: entry 1 is (0, 0) - (1, 0.5) = (-1, -0.5), and
    // entry 2 is its opposite.
    build.Fill(data->m_ChildPairVectorArray, {{0, 0}, {-1, -0.5f}, {1, 0.5f}, {0, 0}});
    build.Fill(data->m_ChildPairAvgMagInvArray, {0.0f, 0.8f, 0.8f, 0.0f});
    // The two list records have to exist before their neighbour arrays can be filled. They come
    // from the arena passed in, which must be the one the builder uses, so that the whole constant
    // has one lifetime.
    memory::NewRecordArray(data->m_ChildNeighborListArray, 2, arena);
    build.Fill(data->m_ChildNeighborListArray[0].m_NeighborArray, {1});
    build.Fill(data->m_ChildNeighborListArray[1].m_NeighborArray, {0});
    // The leaves take places 1 and 2, the indices planar names as its children.
    BlendTreeConstant* turn = build.Tree({planar, build.Leaf(1), build.Leaf(0)});

    // The last argument gives one blend tree index per motion set; here a single set uses tree 0.
    StateConstant* idle = build.State("Idle", {walk}, {0});
    idle->m_SpeedParamID = HashName("Speed");
    idle->m_TagID = HashName("Ground");
    idle->m_Loop = true;
    StateConstant* turning = build.State("Turn", {turn}, {0});
    turning->m_Speed = -0.5f;
    turning->m_MirrorParamID = HashName("Jump");
    turning->m_IKOnFeet = false;

    ConditionConstant* faster = build.New<ConditionConstant>();
    faster->m_ConditionMode = kConditionGreater;
    faster->m_EventID = HashName("Speed");
    faster->m_EventThreshold = 0.5f;
    // The mode is left at its default, which ExpectSampleController expects to be kConditionIf.
    ConditionConstant* wave = build.New<ConditionConstant>();
    wave->m_EventID = HashName("Wave");
    TransitionConstant* toTurn = build.New<TransitionConstant>();
    // The order matters to the expectations, which look for the threshold in condition 0 and the
    // default mode in condition 1.
    build.Point(toTurn->m_ConditionConstantArray, {faster, wave});
    toTurn->m_DestinationState = 1;
    toTurn->m_TransitionDuration = 0.25f;
    toTurn->m_HasFixedDuration = true;
    toTurn->m_InterruptionSource = kInterruptionDestinationThenSource;
    build.Point(idle->m_TransitionConstantArray, {toTurn});
    TransitionConstant* anyToIdle = build.New<TransitionConstant>();
    // The destination is given relative to kSelectorStateBase and not as a plain state index such
    // as the 1 in toTurn.
    anyToIdle->m_DestinationState = kSelectorStateBase;
    anyToIdle->m_HasExitTime = true;
    anyToIdle->m_CanTransitionToSelf = true;

    SelectorTransitionConstant* entryToIdle = build.New<SelectorTransitionConstant>();
    entryToIdle->m_Destination = 0;
    // The same wave record is referenced here and from toTurn. Both references must read back as a
    // usable condition.
    build.Point(entryToIdle->m_ConditionConstantArray, {wave});
    SelectorStateConstant* entry = build.New<SelectorStateConstant>();
    build.Point(entry->m_TransitionConstantArray, {entryToIdle});
    entry->m_FullPathID = HashName("Base.Sub");
    entry->m_IsEntry = true;

    // The builder supplies one layer and one state machine around the two states; the lines below
    // change those records in place.
    ControllerConstant* constant = build.Controller({idle, turning});
    StateMachineConstant* machine = constant->m_StateMachineArray[0].Get();
    build.Point(machine->m_AnyStateTransitionConstantArray, {anyToIdle});
    build.Point(machine->m_SelectorStateConstantArray, {entry});
    // State 1 and not 0, so that a default state lost on the way would be noticed.
    machine->m_DefaultState = 1;
    LayerConstant* layer = constant->m_LayerArray[0].Get();
    build.Fill(layer->m_SkeletonMask.Get()->m_Data, {{HashName("Body"), 1.0f}, {HashName("Body/Head"), 0.5f}});
    layer->m_BodyMask = {1, 2, 3};
    layer->m_LayerBlendingMode = kLayerBlendingAdditive;
    layer->m_Binding = 7;
    // Each parameter gets an index within the values of its kind. Triggers share the bool values,
    // so Jump is bool 0 and Wave is bool 1, while Speed and Mode are each the first of their kind.
    build.Parameters(*constant,
                     {{"Speed", kFloatType}, {"Jump", kBoolType}, {"Mode", kIntType}, {"Wave", kTriggerType}}, {0.75f});
    ValueArray* defaults = constant->m_DefaultValues.Get();
    // Sets the default of Wave, not of Jump. The value arrays must already have their lengths from
    // build.Parameters, since this writes by index.
    defaults->m_BoolValues[1] = true;
    defaults->m_IntValues[0] = -3;
    return constant;
}

// Compares values that SampleController set and some it left at their defaults. A failed ASSERT
// leaves just this function, and the calling test goes on.
void ExpectSampleController(const ControllerConstant& constant)
{
    // Comes first because the lines below follow references and indices without testing them; an
    // inconsistent constant stops here.
    ASSERT_TRUE(IsControllerConstantConsistent(constant));
    const LayerConstant& layer = *constant.m_LayerArray[0].Get();
    EXPECT_EQ(layer.m_BodyMask, (HumanPoseMask{1, 2, 3}));
    EXPECT_EQ(layer.m_LayerBlendingMode, kLayerBlendingAdditive);
    EXPECT_EQ(layer.m_Binding, 7u);
    // SampleController does not set the weight, so this checks that a default survives the round
    // trip.
    EXPECT_EQ(layer.m_DefaultWeight, 1.0f);
    ASSERT_EQ(layer.m_SkeletonMask.Get()->m_Data.size(), 2u);
    EXPECT_EQ(layer.m_SkeletonMask.Get()->m_Data[1].m_Weight, 0.5f);

    const StateMachineConstant& machine = *constant.m_StateMachineArray[0].Get();
    EXPECT_EQ(machine.m_DefaultState, 1u);
    const StateConstant& idle = *machine.m_StateConstantArray[0].Get();
    EXPECT_EQ(idle.m_NameID, HashName("Idle"));
    EXPECT_TRUE(idle.m_Loop);
    EXPECT_EQ(idle.m_SpeedParamID, HashName("Speed"));
    const TransitionConstant& toTurn = *idle.m_TransitionConstantArray[0].Get();
    EXPECT_EQ(toTurn.m_DestinationState, 1u);
    // The exit time, like m_OrderedInterruption below, is a default that the sample leaves alone.
    EXPECT_EQ(toTurn.m_ExitTime, 0.9f);
    EXPECT_TRUE(toTurn.m_HasFixedDuration);
    EXPECT_TRUE(toTurn.m_OrderedInterruption);
    EXPECT_EQ(toTurn.m_InterruptionSource, kInterruptionDestinationThenSource);
    ASSERT_EQ(toTurn.m_ConditionConstantArray.size(), 2u);
    EXPECT_EQ(toTurn.m_ConditionConstantArray[0].Get()->m_EventThreshold, 0.5f);
    EXPECT_EQ(toTurn.m_ConditionConstantArray[1].Get()->m_ConditionMode, uint32_t(kConditionIf));
    EXPECT_TRUE(machine.m_AnyStateTransitionConstantArray[0].Get()->m_CanTransitionToSelf);
    const SelectorStateConstant& entry = *machine.m_SelectorStateConstantArray[0].Get();
    EXPECT_TRUE(entry.m_IsEntry);
    EXPECT_EQ(entry.m_TransitionConstantArray[0].Get()->m_ConditionConstantArray[0].Get()->m_EventID, HashName("Wave"));

    const BlendTreeConstant& walk = *idle.m_BlendTreeConstantArray[0].Get();
    ASSERT_EQ(walk.m_NodeArray.size(), 5u);
    EXPECT_EQ(walk.m_NodeArray[0].Get()->m_Blend1dData.Get()->m_ChildThresholdArray[1], 1.0f);
    EXPECT_EQ(walk.m_NodeArray[1].Get()->m_Duration, 1.5f);
    const BlendDirectDataConstant& direct = *walk.m_NodeArray[2].Get()->m_BlendDirectData.Get();
    EXPECT_TRUE(direct.m_NormalizedBlendValues);
    // The child given as a null name in SampleController.
    EXPECT_EQ(direct.m_ChildBlendEventIDArray[1], kNoBlendParameter);
    const StateConstant& turning = *machine.m_StateConstantArray[1].Get();
    EXPECT_EQ(turning.m_Speed, -0.5f);
    EXPECT_FALSE(turning.m_IKOnFeet);
    const Blend2dDataConstant& planar =
        *turning.m_BlendTreeConstantArray[0].Get()->m_NodeArray[0].Get()->m_Blend2dData.Get();
    EXPECT_EQ(planar.m_ChildPositionArray[1].y, 0.5f);
    // Entry 2 is the pair (1, 0), by the same i * 2 + j layout as the pair vectors.
    EXPECT_EQ(planar.m_ChildPairAvgMagInvArray[2], 0.8f);
    EXPECT_EQ(planar.m_ChildNeighborListArray[1].m_NeighborArray[0], 0u);

    const ValueArrayConstant& values = *constant.m_Values.Get();
    ASSERT_EQ(values.m_ValueArray.size(), 4u);
    EXPECT_EQ(values.m_ValueArray[3].m_Type, uint32_t(kTriggerType));
    // Wave is the second parameter kept among the bools, after Jump, hence index 1 although it is
    // the fourth parameter.
    EXPECT_EQ(values.m_ValueArray[3].m_Index, 1u);
    const ValueArray& defaults = *constant.m_DefaultValues.Get();
    EXPECT_EQ(defaults.m_FloatValues[0], 0.75f);
    EXPECT_TRUE(defaults.m_BoolValues[1]);
    EXPECT_EQ(defaults.m_IntValues[0], -3);
}

// Stored records of older layouts, with only the fields a test needs.
template<class T>
struct StoredPointer
{
    // Holds the record by value where the real type refers to one in an arena. With the type name
    // "OffsetPtr" and the field name "data" it still has the same shape in the type tree.
    T data;
    static const char* GetTypeString() { return "OffsetPtr"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(data, "data");
    }
};

// A node that kept its thresholds itself.
struct StoredNodeVersion1
{
    // The default leaves a node without a clip, which is what the root built by OlderController
    // needs.
    uint32_t clipID = kNoClipID;
    dynamic_array<uint32_t> children{kMemTempAlloc};
    dynamic_array<float> thresholds{kMemTempAlloc};

    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        // Declares the layout version in the type tree, which lets the reader know that the
        // thresholds have to be moved into a 1D data record.
        transfer.SetVersion(1);
        transfer.Transfer(children, "m_ChildIndices");
        transfer.Transfer(thresholds, "m_ChildThresholdArray");
        transfer.Transfer(clipID, "m_ClipID");
    }
};

// Keeps the real type's name and its m_NodeArray field; other fields are simply not stored and
// keep their defaults when read.
struct StoredTree
{
    dynamic_array<StoredPointer<StoredNodeVersion1>> nodes{kMemTempAlloc};
    static const char* GetTypeString() { return "BlendTreeConstant"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(nodes, "m_NodeArray");
    }
};

// Maps stored leaf IDs to clip indices: an ID at position p of ids becomes p + indexOffset.
struct StoredLeafInfo
{
    dynamic_array<uint32_t> ids{kMemTempAlloc};
    uint32_t indexOffset = 0;
    static const char* GetTypeString() { return "LeafInfoConstant"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(ids, "m_IDArray");
        transfer.Transfer(indexOffset, "m_IndexOffset");
    }
};

// A state of layout version 2 (leaf infos, path ID stored as "m_ID") or 1
// (neither leaf infos nor a cycle offset of its own); the version is given
// to the type tree, which describes default elements.
struct StoredState
{
    uint32_t pathID = 0;
    // Written whatever version the tree later claims. Read as version 2 it comes back as 0.5, read
    // as version 1 it ends up as 0.
    float cycleOffset = 0.5f;
    dynamic_array<int32_t> treeIndices{kMemTempAlloc};
    dynamic_array<StoredLeafInfo> leafInfos{kMemTempAlloc};
    dynamic_array<StoredPointer<StoredTree>> trees{kMemTempAlloc};

    static const char* GetTypeString() { return "StateConstant"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(treeIndices, "m_BlendTreeConstantIndexArray");
        transfer.Transfer(leafInfos, "m_LeafInfoArray");
        transfer.Transfer(trees, "m_BlendTreeConstantArray");
        // The older name of the path ID; the reader has to place it in m_PathID.
        transfer.Transfer(pathID, "m_ID");
        transfer.Transfer(cycleOffset, "m_CycleOffset");
    }
};

struct StoredMachine
{
    dynamic_array<StoredPointer<StoredState>> states{kMemTempAlloc};
    // Limits how many leaf infos of a state are used: with one motion set a second leaf info is
    // ignored.
    uint32_t motionSets = 1;
    static const char* GetTypeString() { return "StateMachineConstant"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(states, "m_StateConstantArray");
        transfer.Transfer(motionSets, "m_MotionSetCount");
    }
};

struct StoredLayer
{
    // The stored field name decides where the value goes: it arrives in the layer's m_Binding.
    uint32_t weightBits = 0;
    static const char* GetTypeString() { return "LayerConstant"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(weightBits, "m_Binding");
    }
};

// The constant of an older layout, its layers under their old name.
struct StoredController
{
    dynamic_array<StoredPointer<StoredLayer>> layers{kMemTempAlloc};
    dynamic_array<StoredPointer<StoredMachine>> machines{kMemTempAlloc};
    static const char* GetTypeString() { return "ControllerConstant"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        // The old name of the layer array; its elements have to arrive in m_LayerArray.
        transfer.Transfer(layers, "m_HumanLayerArray");
        transfer.Transfer(machines, "m_StateMachineArray");
    }
};

struct StoredOwner
{
    // An arbitrary value that is expected back in ControllerOwner::size.
    uint32_t size = 96;
    StoredController controller;
    static const char* GetTypeString() { return "ControllerOwner"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        // The size precedes the constant, as in the stream a ControllerOwner writes.
        transfer.Transfer(size, "m_ControllerSize");
        transfer.Transfer(controller, "m_Controller");
    }
};

// One state holding one tree of an inner node and leaves with the given
// stored clip IDs, the inner node's thresholds 2, 3, ...
StoredOwner OlderController(std::initializer_list<uint32_t> leafClipIDs)
{
    // Builds the nested elements from the outside in and keeps references to the inner ones. An
    // outer array must not grow while such a reference is in use.
    StoredOwner owner;
    owner.controller.layers.emplace_back().data.weightBits = 5;
    StoredState& state = owner.controller.machines.emplace_back().data.states.emplace_back().data;
    state.pathID = 1234;
    state.treeIndices.push_back(0);
    StoredTree& tree = state.trees.emplace_back().data;
    StoredNodeVersion1 root;
    uint32_t child = 1;
    for (uint32_t clipID : leafClipIDs)
    {
        (void)clipID;
        // Leaves follow the root, so their indices start at 1. The increment happens before the
        // threshold is taken, so each threshold is one more than its child index: three leaves
        // give children 1, 2, 3 and thresholds 2, 3, 4.
        root.children.push_back(child++);
        root.thresholds.push_back(float(child));
    }
    tree.nodes.emplace_back().data = root;
    for (uint32_t clipID : leafClipIDs)
        tree.nodes.emplace_back().data.clipID = clipID;
    return owner;
}

// Reads the older layout with its states stored under the given version.
void ReadOlder(StoredOwner& stored, int stateVersion, ControllerOwner& owner)
{
    // StoredState sets no version itself, so one struct can stand for several layouts: the tree is
    // built first and its StateConstant nodes are then given the version under test.
    TypeTree tree;
    BuildTypeTree(stored, tree);
    for (size_t i = 0; i < tree.NodeCount(); ++i)
    {
        if (strcmp(TypeTreeIterator(&tree, i).Type(), "StateConstant") == 0)
            tree.GetNode(i).m_Version = int16_t(stateVersion);
    }
    // The bytes do not depend on stateVersion. Differences between the versions therefore come
    // from how the reader treats the same fields.
    ReadMatching(tree, WriteToBytes(stored), owner);
}
} // namespace

// Takes one stream through both readers. The return value equal to the stream's length shows that
// the reader consumed all of it, and writing the result again must give identical bytes, which
// also covers fields that ExpectSampleController does not look at.
TEST(ControllerConstantTransfer, WritesAndReadsEveryPartInEachBackEnd)
{
    ControllerOwner source;
    test::ConstantBuilder build(source.arena);
    source.constant = SampleController(build, source.arena);
    source.size = 2048;
    // Checks the sample before it is written, so that a mistake in building it is not taken for
    // one in the transfer.
    ExpectSampleController(*source.constant);
    const std::vector<uint8_t> bytes = WriteToBytes(source);

    ControllerOwner native;
    EXPECT_EQ(ReadFromBytes<BinaryObjectReader>(bytes, native), bytes.size());
    ASSERT_NE(native.constant, nullptr);
    EXPECT_EQ(native.size, 2048u);
    ExpectSampleController(*native.constant);
    EXPECT_EQ(WriteToBytes(native), bytes);

    // The tree describes the current layout, so this read has to give the same result as the
    // binary one without any conversion.
    TypeTree tree;
    BuildTypeTree(source, tree);
    ControllerOwner matched;
    EXPECT_EQ(ReadMatching(tree, bytes, matched), bytes.size());
    ASSERT_NE(matched.constant, nullptr);
    ExpectSampleController(*matched.constant);
    EXPECT_EQ(WriteToBytes(matched), bytes);
}

// Pins the stored layout, on which reading existing data depends. Expected lines that begin with a
// number fix the depth of the node; those that begin with a space match at whatever depth the
// field occurs.
TEST(ControllerConstantTransfer, TheTypeTreeGivesVersionsAlignmentAndVectorFlags)
{
    ControllerOwner owner;
    TypeTree tree;
    BuildTypeTree(owner, tree);
    // Building the tree must work from the types alone, with no constant present.
    EXPECT_EQ(owner.constant, nullptr) << "the builder allocates nothing";
    const std::string dump = DumpTypeTree(tree, 64);
    for (const char* line : {
             "1 ControllerConstant m_Controller -1 0x8000\n",
             "2 vector m_LayerArray -1 0x8000\n",
             "4 OffsetPtr data -1 0x8000\n",
             "5 LayerConstant data -1 0x8000\n",
             "6 HumanPoseMask m_BodyMask 12 0x0\n",
             "6 int (int&)m_LayerBlendingMode 4 0x0\n",
             "6 bool m_SyncedLayerAffectsTiming 1 0x4000\n",
             " bool m_HasFixedDuration 1 0x4000\n",
             " bool m_CanTransitionToSelf 1 0x4000\n",
             " bool m_Mirror 1 0x4000\n",
             " bool m_IsEntry 1 0x4000\n",
             " bool m_NormalizedBlendValues 1 0x4000\n",
             " Vector2f data 8 0x200000\n",
             " float y 4 0x200000\n",
             "2 OffsetPtr m_DefaultValues -1 0x8000\n",
             "3 ValueArray data -1 0x8000\n",
             "4 vector m_BoolValues -1 0xc000\n",
             "5 Array Array -1 0x4000\n",
         })
        EXPECT_NE(dump.find(line), std::string::npos) << line << dump;
    // Visits each node, so giving a further type a version of its own needs a case here.
    for (size_t i = 0; i < tree.NodeCount(); ++i)
    {
        const TypeTreeIterator node(&tree, i);
        const int expected = strcmp(node.Type(), "StateConstant") == 0           ? 3
                             : strcmp(node.Type(), "BlendTreeNodeConstant") == 0 ? 2
                                                                                 : 1;
        EXPECT_EQ(node.Node().m_Version, expected) << node.Type() << " " << node.Name();
    }
}

// Leaf IDs are looked up in the leaf info of the motion set and replaced by position plus offset.
// An ID that is not found stays as it was stored.
TEST(ControllerConstantTransfer, AVersionTwoStateMapsItsLeavesThroughItsLeafInfos)
{
    StoredOwner stored = OlderController({0x1234, 0x5678, 0x9999});
    StoredLeafInfo& info = stored.controller.machines[0].data.states[0].data.leafInfos.emplace_back();
    info.ids.push_back(0x1234);
    info.ids.push_back(0x5678);
    // With this offset 0x1234 at position 0 becomes clip 3, and 0x5678 at position 1 becomes clip
    // 4.
    info.indexOffset = 3;
    // A second leaf info is past the state's motion sets: not used.
    StoredLeafInfo& unused = stored.controller.machines[0].data.states[0].data.leafInfos.emplace_back();
    // Were this leaf info used, 0x9999 would become 0, from position 0 and offset 0; the
    // expectation below is that it stays 0x9999.
    unused.ids.push_back(0x9999);
    ControllerOwner owner;
    ReadOlder(stored, 2, owner);
    ASSERT_NE(owner.constant, nullptr);
    EXPECT_EQ(owner.size, 96u);
    const StateConstant& state = *owner.constant->m_StateMachineArray[0].Get()->m_StateConstantArray[0].Get();
    const BlendTreeConstant& tree = *state.m_BlendTreeConstantArray[0].Get();
    // The inner node has no clip and must not be given one by the mapping.
    EXPECT_EQ(tree.m_NodeArray[0].Get()->m_ClipID, kNoClipID);
    EXPECT_EQ(tree.m_NodeArray[1].Get()->m_ClipID, 3u);
    EXPECT_EQ(tree.m_NodeArray[2].Get()->m_ClipID, 4u);
    EXPECT_EQ(tree.m_NodeArray[3].Get()->m_ClipID, 0x9999u);
    // The older names and layouts of the same version.
    EXPECT_EQ(state.m_PathID, 1234u) << "stored as m_ID";
    EXPECT_EQ(state.m_CycleOffset, 0.5f);
    ASSERT_EQ(owner.constant->m_LayerArray.size(), 1u) << "stored as m_HumanLayerArray";
    EXPECT_EQ(owner.constant->m_LayerArray[0].Get()->m_Binding, 5u);
    const Blend1dDataConstant* thresholds = tree.m_NodeArray[0].Get()->m_Blend1dData.Get();
    ASSERT_NE(thresholds, nullptr) << "a node of version 1 keeps its thresholds in the node";
    EXPECT_EQ(thresholds->m_ChildThresholdArray.size(), 3u);
    // The third threshold written by OlderController, see there: child 3 has threshold 4.
    EXPECT_EQ(thresholds->m_ChildThresholdArray[2], 4.0f);

    // The last match wins; a state of version 3 has no leaf infos to read.
    StoredOwner twice = OlderController({0x5678});
    StoredLeafInfo& both = twice.controller.machines[0].data.states[0].data.leafInfos.emplace_back();
    // The ID stands at positions 0 and 2 and the offset is 0, so the last match gives clip 2.
    for (uint32_t id : {0x5678u, 0x1u, 0x5678u})
        both.ids.push_back(id);
    ControllerOwner last;
    ReadOlder(twice, 2, last);
    const StateConstant& lastState = *last.constant->m_StateMachineArray[0].Get()->m_StateConstantArray[0].Get();
    EXPECT_EQ(lastState.m_BlendTreeConstantArray[0].Get()->m_NodeArray[1].Get()->m_ClipID, 2u);
    StoredOwner current = OlderController({0x5678});
    current.controller.machines[0].data.states[0].data.leafInfos.emplace_back().ids.push_back(0x5678);
    ControllerOwner kept;
    // The same kind of leaf info is in the bytes, but as version 3 the clip ID is taken to be
    // final and stays 0x5678.
    ReadOlder(current, 3, kept);
    const StateConstant& keptState = *kept.constant->m_StateMachineArray[0].Get()->m_StateConstantArray[0].Get();
    EXPECT_EQ(keptState.m_BlendTreeConstantArray[0].Get()->m_NodeArray[1].Get()->m_ClipID, 0x5678u);
}

TEST(ControllerConstantTransfer, AVersionOneStateHasNoCycleOffset)
{
    StoredOwner stored = OlderController({0});
    ControllerOwner owner;
    ReadOlder(stored, 1, owner);
    const StateConstant& state = *owner.constant->m_StateMachineArray[0].Get()->m_StateConstantArray[0].Get();
    // The bytes do hold 0.5 under m_CycleOffset; for a state of version 1 the result is 0
    // nevertheless.
    EXPECT_EQ(state.m_CycleOffset, 0.0f);
    EXPECT_EQ(state.m_Speed, 1.0f) << "fields not stored keep their defaults";
    EXPECT_TRUE(state.m_WriteDefaultValues);
}

TEST(ControllerConstantTransfer, EmptyAndIncompleteConstantsAreCompletedAndWrittenEmpty)
{
    // No layers, no machines, empty values: every reference gets its record.
    ControllerOwner empty;
    const std::vector<uint8_t> bytes = WriteToBytes(empty);
    // Forty zero bytes: 4 for the stored size, 8 for the counts of layers and machines, 4 for the
    // count of parameters, and 4 for each of the six counts in the default values.
    EXPECT_EQ(bytes, std::vector<uint8_t>(4 + 8 + 4 + 6 * 4, 0));
    ControllerOwner read;
    ReadFromBytes<BinaryObjectReader>(bytes, read);
    ASSERT_NE(read.constant, nullptr);
    EXPECT_EQ(read.constant->m_LayerArray.size(), 0u);
    ASSERT_NE(read.constant->m_Values.Get(), nullptr);
    ASSERT_NE(read.constant->m_DefaultValues.Get(), nullptr);
    EXPECT_EQ(read.constant->m_DefaultValues.Get()->m_FloatValues.size(), 0u);
    EXPECT_TRUE(IsControllerConstantConsistent(*read.constant));

    // A constant without default values writes an empty table and keeps it.
    ControllerOwner partial;
    test::ConstantBuilder build(partial.arena);
    // A state without blend trees; its one motion set has the index -1 and so names no tree.
    partial.constant = build.Controller({build.State("Idle", {}, {-1})});
    // Takes away the record that the builder made. Writing has to put an empty one in its place.
    partial.constant->m_DefaultValues.Set(nullptr);
    const std::vector<uint8_t> written = WriteToBytes(partial);
    ASSERT_NE(partial.constant->m_DefaultValues.Get(), nullptr);
    // The first write has already stored the empty table, so the completed constant gives the same
    // bytes the second time.
    EXPECT_EQ(WriteToBytes(partial), written);
    EXPECT_TRUE(IsControllerConstantConsistent(*partial.constant));
}

TEST(ControllerConstantTransfer, CountsBeyondTheBytesReadNothingAndATruncatedArrayKeepsWhatItRead)
{
    ControllerOwner source;
    test::ConstantBuilder build(source.arena);
    source.constant = SampleController(build, source.arena);
    std::vector<uint8_t> bytes = WriteToBytes(source);
    // The layer count, after the stored size, claims more layers than there are bytes.
    std::vector<uint8_t> claiming = bytes;
    const uint32_t huge = 0x7FFFFFFF;
    // Overwrites the four bytes after the stored size, which hold the layer count. The reader must
    // give up the array rather than make room for that many elements.
    memcpy(claiming.data() + 4, &huge, 4);
    ControllerOwner overlong;
    ReadFromBytes<BinaryObjectReader>(claiming, overlong);
    ASSERT_NE(overlong.constant, nullptr);
    EXPECT_EQ(overlong.constant->m_LayerArray.size(), 0u);

    // Every cut of the stream reads without a fault; what the arrays keep has records.
    for (size_t cut = 0; cut < bytes.size(); cut += 7)
    {
        std::vector<uint8_t> truncated(bytes.begin(), bytes.begin() + long(cut));
        ControllerOwner owner;
        ReadFromBytes<BinaryObjectReader>(truncated, owner);
        ASSERT_NE(owner.constant, nullptr);
        for (uint32_t i = 0; i < owner.constant->m_StateMachineArray.size(); ++i)
        {
            const StateMachineConstant* machine = owner.constant->m_StateMachineArray[i].Get();
            // Arrays may end up shorter, but an element they keep must refer to a record, since
            // code that walks them does not expect null.
            ASSERT_NE(machine, nullptr) << cut;
            for (uint32_t s = 0; s < machine->m_StateConstantArray.size(); ++s)
                EXPECT_NE(machine->m_StateConstantArray[s].Get(), nullptr) << cut;
        }
    }
}

using ConstantChange = std::function<void(ControllerConstant&, test::ConstantBuilder&)>;

// Whether the sample controller can still be evaluated after the change.
bool ConsistentAfter(const ConstantChange& change)
{
    // A new arena and a new sample for each call keep one change from affecting the next. The
    // change gets the builder too, so that arrays it replaces are filled from the same arena.
    memory::ChainedAllocator arena(4096);
    test::ConstantBuilder build(arena);
    ControllerConstant* constant = SampleController(build, arena);
    change(*constant, build);
    return IsControllerConstantConsistent(*constant);
}

// Each case damages one part of an otherwise consistent sample. Indices are chosen just past the
// end where possible: default state 2 of states 0 and 1, or int value 1 where Mode is the single
// int.
TEST(ControllerConstantConsistency, RefusesEveryIndexTheEvaluationWouldFollowOutOfItsRange)
{
    struct Case
    {
        const char* what;
        ConstantChange damage;
    } cases[] = {
        {"no damage", [](ControllerConstant&, test::ConstantBuilder&) {}},
        {"default state past the states",
         [](ControllerConstant& c, test::ConstantBuilder&) { c.m_StateMachineArray[0].Get()->m_DefaultState = 2; }},
        {"child before its parent",
         [](ControllerConstant& c, test::ConstantBuilder& b) {
             // Node 2 names node 1, which lies before it. As children must come after their
             // parents, a walk down a tree cannot run in a circle.
             b.Fill(c.m_StateMachineArray[0]
                        .Get()
                        ->m_StateConstantArray[0]
                        .Get()
                        ->m_BlendTreeConstantArray[0]
                        .Get()
                        ->m_NodeArray[2]
                        .Get()
                        ->m_ChildIndices,
                    {1});
         }},
        {"child past the nodes",
         [](ControllerConstant& c, test::ConstantBuilder& b) {
             // The tree has nodes 0 to 4, so 5 is the first index past them; 3 is still valid.
             b.Fill(c.m_StateMachineArray[0]
                        .Get()
                        ->m_StateConstantArray[0]
                        .Get()
                        ->m_BlendTreeConstantArray[0]
                        .Get()
                        ->m_NodeArray[2]
                        .Get()
                        ->m_ChildIndices,
                    {3, 5});
         }},
        {"a node with two parents",
         [](ControllerConstant& c, test::ConstantBuilder& b) {
             // Both indices are in range and after the parent, and the number of children still
             // matches the direct parameters. The fault is that node 3 is named twice.
             b.Fill(c.m_StateMachineArray[0]
                        .Get()
                        ->m_StateConstantArray[0]
                        .Get()
                        ->m_BlendTreeConstantArray[0]
                        .Get()
                        ->m_NodeArray[2]
                        .Get()
                        ->m_ChildIndices,
                    {3, 3});
         }},
        {"fewer thresholds than children",
         [](ControllerConstant& c, test::ConstantBuilder& b) {
             // The root has two children and needs a threshold for each.
             b.Fill(c.m_StateMachineArray[0]
                        .Get()
                        ->m_StateConstantArray[0]
                        .Get()
                        ->m_BlendTreeConstantArray[0]
                        .Get()
                        ->m_NodeArray[0]
                        .Get()
                        ->m_Blend1dData.Get()
                        ->m_ChildThresholdArray,
                    {0.0f});
         }},
        {"no 1D data",
         [](ControllerConstant& c, test::ConstantBuilder&) {
             // The root is still a 1D blend, and its thresholds are now missing altogether.
             c.m_StateMachineArray[0]
                 .Get()
                 ->m_StateConstantArray[0]
                 .Get()
                 ->m_BlendTreeConstantArray[0]
                 .Get()
                 ->m_NodeArray[0]
                 .Get()
                 ->m_Blend1dData.Set(nullptr);
         }},
        {"fewer direct parameters than children",
         [](ControllerConstant& c, test::ConstantBuilder& b) {
             // kNoBlendParameter is a valid entry, as the sample shows; what is refused is one
             // entry for two children.
             b.Fill(c.m_StateMachineArray[0]
                        .Get()
                        ->m_StateConstantArray[0]
                        .Get()
                        ->m_BlendTreeConstantArray[0]
                        .Get()
                        ->m_NodeArray[2]
                        .Get()
                        ->m_BlendDirectData.Get()
                        ->m_ChildBlendEventIDArray,
                    {kNoBlendParameter});
         }},
        {"fewer pair vectors than pairs",
         [](ControllerConstant& c, test::ConstantBuilder& b) {
             // Two children need 2 * 2 = 4 pair vectors, and this leaves three.
             b.Fill(c.m_StateMachineArray[0]
                        .Get()
                        ->m_StateConstantArray[1]
                        .Get()
                        ->m_BlendTreeConstantArray[0]
                        .Get()
                        ->m_NodeArray[0]
                        .Get()
                        ->m_Blend2dData.Get()
                        ->m_ChildPairVectorArray,
                    {{0, 0}, {1, 1}, {0, 0}});
         }},
        {"neighbour past the children",
         [](ControllerConstant& c, test::ConstantBuilder& b) {
             // The node has children 0 and 1, and a neighbour is a position among these, not a
             // node index of the tree.
             b.Fill(c.m_StateMachineArray[0]
                        .Get()
                        ->m_StateConstantArray[1]
                        .Get()
                        ->m_BlendTreeConstantArray[0]
                        .Get()
                        ->m_NodeArray[0]
                        .Get()
                        ->m_Blend2dData.Get()
                        ->m_ChildNeighborListArray[0]
                        .m_NeighborArray,
                    {2});
         }},
        {"blend parameter that is not a float",
         [](ControllerConstant& c, test::ConstantBuilder&) {
             // Jump is a bool. A blend parameter of the wrong kind is refused, unlike a state's
             // own parameters, which the next test shows to be accepted.
             c.m_StateMachineArray[0]
                 .Get()
                 ->m_StateConstantArray[0]
                 .Get()
                 ->m_BlendTreeConstantArray[0]
                 .Get()
                 ->m_NodeArray[0]
                 .Get()
                 ->m_BlendEventID = HashName("Jump");
         }},
        {"value index past its kind",
         [](ControllerConstant& c, test::ConstantBuilder&) { c.m_Values.Get()->m_ValueArray[2].m_Index = 1; }},
        {"value index past the default values",
         [](ControllerConstant& c, test::ConstantBuilder& b) {
             // Leaves one bool value, for Jump at index 0, while Wave still refers to index 1.
             b.Fill(c.m_DefaultValues.Get()->m_BoolValues, {false});
         }},
        {"no default values", [](ControllerConstant& c, test::ConstantBuilder&) { c.m_DefaultValues.Set(nullptr); }},
        {"a missing condition",
         [](ControllerConstant& c, test::ConstantBuilder&) {
             // The array keeps its length of two; its second element now refers to nothing.
             c.m_StateMachineArray[0]
                 .Get()
                 ->m_StateConstantArray[0]
                 .Get()
                 ->m_TransitionConstantArray[0]
                 .Get()
                 ->m_ConditionConstantArray[1]
                 .Set(nullptr);
         }},
        {"a missing selector transition",
         [](ControllerConstant& c, test::ConstantBuilder&) {
             c.m_StateMachineArray[0].Get()->m_SelectorStateConstantArray[0].Get()->m_TransitionConstantArray[0].Set(
                 nullptr);
         }},
    };
    // The first case must stay the undamaged one: it alone is expected to be consistent, and it is
    // recognised by its address. The loop therefore has to take the cases by reference, since a
    // copy would have another address.
    for (const Case& c : cases)
        EXPECT_EQ(ConsistentAfter(c.damage), &c == &cases[0]) << c.what;
}

// What the evaluation tests before it reads is no reason to refuse a
// constant: a layer naming no state machine or a motion set its machine
// lacks, a state's blend tree index array of another length or with indices
// past its trees, a state's parameters of another kind, a leaf naming a clip
// past the controller's list.
TEST(ControllerConstantConsistency, ValuesTheEvaluationTestsBeforeReadingAreAccepted)
{
    const ConstantChange changes[] = {
        [](ControllerConstant& c, test::ConstantBuilder&) {
            // No state machine at all; the next change names machine 1, just past the single one.
            c.m_LayerArray[0].Get()->m_StateMachineIndex = 0xFFFFFFFF;
        },
        [](ControllerConstant& c, test::ConstantBuilder&) { c.m_LayerArray[0].Get()->m_StateMachineIndex = 1; },
        [](ControllerConstant& c, test::ConstantBuilder&) {
            // The machine has one motion set, so 1 is the first it lacks.
            c.m_LayerArray[0].Get()->m_StateMachineMotionSetIndex = 1;
        },
        [](ControllerConstant& c, test::ConstantBuilder&) {
            c.m_StateMachineArray[0]
                .Get()
                ->m_StateConstantArray[0]
                .Get()
                ->m_BlendTreeConstantArray[0]
                .Get()
                ->m_NodeArray[1]
                .Get()
                ->m_ClipID = 7;
        },
        [](ControllerConstant& c, test::ConstantBuilder&) { c.m_StateMachineArray[0].Get()->m_MotionSetCount = 2; },
        [](ControllerConstant& c, test::ConstantBuilder&) {
            // Idle has a single tree, at index 0. The next change tries a negative index other
            // than the -1 used for a state without trees.
            c.m_StateMachineArray[0].Get()->m_StateConstantArray[0].Get()->m_BlendTreeConstantIndexArray[0] = 1;
        },
        [](ControllerConstant& c, test::ConstantBuilder&) {
            c.m_StateMachineArray[0].Get()->m_StateConstantArray[0].Get()->m_BlendTreeConstantIndexArray[0] = -2;
        },
        [](ControllerConstant& c, test::ConstantBuilder&) {
            // Mode is an int where the speed needs a float; the last change gives the mirror flag
            // a float in the same way.
            c.m_StateMachineArray[0].Get()->m_StateConstantArray[0].Get()->m_SpeedParamID = HashName("Mode");
        },
        [](ControllerConstant& c, test::ConstantBuilder&) {
            c.m_StateMachineArray[0].Get()->m_StateConstantArray[1].Get()->m_MirrorParamID = HashName("Speed");
        },
    };
    for (const ConstantChange& change : changes)
        EXPECT_TRUE(ConsistentAfter(change));
}

// With no states there is no index to follow, so 7 is accepted here, although with two states a
// default state of 2 is refused.
TEST(ControllerConstantConsistency, AStateMachineWithoutStatesMayNameAnyDefaultState)
{
    memory::ChainedAllocator arena(4096);
    test::ConstantBuilder build(arena);
    ControllerConstant* constant = build.Controller({});
    constant->m_StateMachineArray[0].Get()->m_DefaultState = 7;
    EXPECT_TRUE(IsControllerConstantConsistent(*constant));
}
} // namespace motrix
