/*
 * Moves a controller constant between its flat form in memory and a transfer, with one set of
 * functions for reading, writing and describing the type. ControllerConstant::Serialize starts the
 * descent, and each nested record is handled by its SerializeTraits specialisation. The order and
 * the name strings of the Transfer calls define the stored form, so changing either changes the
 * format. Data of older versions is upgraded at the end of the record concerned, once its current
 * fields have been read. While reading, neighbour lists and upgraded threshold records take their
 * memory from the transfer's allocator.
 */
#include "Runtime/Motrix/Controller/ControllerConstant.h"
#include "Runtime/Motrix/Serialize/FlatTransfer.h"
#include "Runtime/Motrix/Serialize/ValueArrayTransfer.h"
#include "Runtime/Serialize/SerializeMacros.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <algorithm>

namespace motrix
{
namespace
{
// Passed to SetVersion at the start of each state. The two constants below mark which older states
// need an upgrade step: version 1 takes both, version 2 only the leaf info step, version 3
// neither.
constexpr int kStateConstantVersion = 3;
// Stored states of this version had no cycle offset of their own.
constexpr int kLastStateVersionWithoutCycleOffset = 1;
// Stored states up to this version kept their leaves' clip IDs in leaf
// infos, which map them to positions in the clip list.
constexpr int kLastStateVersionWithLeafInfo = 2;
// Counted separately from the state version, because nodes and states each announce their own.
constexpr int kBlendTreeNodeVersion = 2;
// Stored nodes of this version kept their thresholds in the node itself.
constexpr int kLastNodeVersionWithThresholds = 1;

// How an older state mapped its leaves' stored clip IDs to the clip list:
// the ID at position p of m_IDArray is clip m_IndexOffset + p.
struct LeafInfoConstant
{
    // Temporary memory is enough, as the mapping is used up within the read of a single state.
    dynamic_array<uint32_t> m_IDArray{kMemTempAlloc};
    uint32_t m_IndexOffset = 0;

    static const char* GetTypeString() { return "LeafInfoConstant"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_IDArray, "m_IDArray");
        transfer.Transfer(m_IndexOffset, "m_IndexOffset");
    }
};

// A node's stored clip ID becomes the clip position its leaf info gives,
// the last match winning. Leaf infos past the motion sets of the state are
// not used.
void RemapLeafClipIDs(StateConstant& state, const dynamic_array<LeafInfoConstant>& leafInfos)
{
    // With three leaf infos and two motion sets, only the first two infos are searched.
    const size_t usable = std::min<size_t>(leafInfos.size(), state.m_BlendTreeConstantIndexArray.size());
    // Every tree is matched against all usable leaf infos, not just the one at its own position. A
    // null tree is skipped by the inner loop's condition.
    for (uint32_t tree = 0; tree < state.m_BlendTreeConstantArray.size(); ++tree)
    {
        const BlendTreeConstant* blendTree = state.m_BlendTreeConstantArray[tree].Get();
        for (uint32_t node = 0; blendTree != nullptr && node < blendTree->m_NodeArray.size(); ++node)
        {
            BlendTreeNodeConstant* record = blendTree->m_NodeArray[node].Get();
            // The ID is copied before the search because the record is overwritten during it.
            // Comparing with the changed field could map a clip position a second time.
            const uint32_t stored = record->m_ClipID;
            for (size_t k = 0; k < usable; ++k)
            {
                const dynamic_array<uint32_t>& ids = leafInfos[k].m_IDArray;
                for (size_t position = 0; position < ids.size(); ++position)
                {
                    // With an offset of 4 and IDs {7, 9}, a stored 9 is found at position 1 and
                    // becomes clip 5. The loops run on after a match, so a later list that also
                    // holds 9 replaces the 5. An ID in none of the lists stays as it was.
                    if (ids[position] == stored)
                        record->m_ClipID = leafInfos[k].m_IndexOffset + uint32_t(position);
                }
            }
        }
    }
}

// Whether the transfer reads stored data of this version or an older one.
template<class TransferFunction>
bool IsStoredAtMost(TransferFunction& transfer, int version)
{
    // The test is made at compile time: a transfer type without the method yields false. Callers
    // use the result in a plain if, so their upgrade branches must still compile for every
    // transfer type.
    if constexpr (requires { transfer.IsStoredVersionAtMost(version); })
        return transfer.IsStoredVersionAtMost(version);
    else
        return false;
}

// A neighbour list moves through a plain array of its own: its record holds
// a self-relative array, so it is built in place after reading.
struct StoredNeighborList
{
    dynamic_array<uint32_t> m_NeighborArray{kMemTempAlloc};

    // Reports the name of the in-memory record, so the helper type does not show up in the stored
    // type description.
    static const char* GetTypeString() { return "MotionNeighborList"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_NeighborArray, "m_NeighborArray");
    }
};

// When not reading, the lists are copied to the scratch array and transferred from there. When
// reading, the scratch array is filled first and the flat records are built from it.
template<class TransferFunction>
void TransferNeighborLists(OffsetArray<MotionNeighborList>& lists, const char* name, TransferFunction& transfer)
{
    dynamic_array<StoredNeighborList> scratch(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
    {
        scratch.resize(lists.size());
        for (uint32_t i = 0; i < lists.size(); ++i)
        {
            const OffsetArray<uint32_t>& neighbors = lists[i].m_NeighborArray;
            scratch[i].m_NeighborArray.assign(neighbors.data(), neighbors.data() + neighbors.size());
        }
    }
    // If the transfer reports false, the lists keep what they held. A transfer that is not reading
    // is done here, since its source was never changed.
    if (!TransferStoredField(transfer, scratch, name) || !TransferFunction::IsReading())
        return;
    memory::Allocator* allocator = transfer.GetAllocator();
    // Cleared before the allocator is tested, so that a read without an allocator ends with an
    // empty array and not with earlier contents.
    lists.m_Count = 0;
    lists.m_Data.Set(nullptr);
    if (allocator == nullptr || !memory::NewRecordArray(lists, uint32_t(scratch.size()), *allocator))
        return;
    for (uint32_t i = 0; i < lists.size(); ++i)
    {
        const dynamic_array<uint32_t>& neighbors = scratch[i].m_NeighborArray;
        // Taken by reference and filled where it will stay. A self-relative pointer counts from
        // its own address, so the outer array has to be allocated before any inner one.
        OffsetArray<uint32_t>& stored = lists[i].m_NeighborArray;
        // If one list gets no memory, its copy is skipped and the loop goes on with the next
        // child.
        if (memory::NewRecordArray(stored, uint32_t(neighbors.size()), *allocator))
            std::copy(neighbors.begin(), neighbors.end(), stored.data());
    }
}
} // namespace
} // namespace motrix

// The stored type name is Vector2f although the type in memory is float2; the name belongs to the
// format.
template<>
struct SerializeTraits<motrix::float2>
{
    static constexpr size_t kPlainUnit = 4;
    static const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction>
    static void Transfer(motrix::float2& data, TransferFunction& transfer)
    {
        // Only the type description takes the flag, and if constexpr keeps the other transfers
        // from needing AddMetaFlags at all.
        if constexpr (std::is_same_v<TransferFunction, TypeTreeBuilder>)
            transfer.AddMetaFlags(kMetaVectorValue);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
    }
};

// The mask moves as whole words, so the meaning of each bit is part of the stored form.
// Reassigning bits in memory would change what existing data says.
template<>
struct SerializeTraits<motrix::HumanPoseMask>
{
    static constexpr size_t kPlainUnit = 4;
    static const char* GetTypeString() { return "HumanPoseMask"; }
    template<class TransferFunction>
    static void Transfer(motrix::HumanPoseMask& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.word0, "word0");
        transfer.Transfer(data.word1, "word1");
        transfer.Transfer(data.word2, "word2");
    }
};

template<>
struct SerializeTraits<motrix::SkeletonMaskElement>
{
    static constexpr size_t kPlainUnit = 4;
    static const char* GetTypeString() { return "SkeletonMaskElement"; }
    template<class TransferFunction>
    static void Transfer(motrix::SkeletonMaskElement& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_PathHash, "m_PathHash");
        transfer.Transfer(data.m_Weight, "m_Weight");
    }
};

// The elements sit behind a self-relative array, so they go through TransferOffsetArray and not
// through a plain Transfer of the member.
template<>
struct SerializeTraits<motrix::SkeletonMask>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "SkeletonMask"; }
    template<class TransferFunction>
    static void Transfer(motrix::SkeletonMask& data, TransferFunction& transfer)
    {
        motrix::TransferOffsetArray(data.m_Data, "m_Data", transfer);
    }
};

template<>
struct SerializeTraits<motrix::LayerConstant>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "LayerConstant"; }
    template<class TransferFunction>
    static void Transfer(motrix::LayerConstant& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_StateMachineIndex, "m_StateMachineIndex");
        transfer.Transfer(data.m_StateMachineMotionSetIndex, "m_StateMachineMotionSetIndex");
        transfer.Transfer(data.m_BodyMask, "m_BodyMask");
        motrix::TransferOffsetPtr(data.m_SkeletonMask, "m_SkeletonMask", transfer);
        transfer.Transfer(data.m_Binding, "m_Binding");
        // The cast is part of the stored field name and has to stay in the string. The member is
        // already an int32_t, so no conversion takes place, and values outside LayerBlendingMode
        // pass through unchanged.
        transfer.Transfer(data.m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
        transfer.Transfer(data.m_DefaultWeight, "m_DefaultWeight");
        transfer.Transfer(data.m_IKPass, "m_IKPass");
        transfer.Transfer(data.m_SyncedLayerAffectsTiming, "m_SyncedLayerAffectsTiming");
        // Follows the bools so that the next stored data starts aligned. A new bool belongs before
        // this call.
        transfer.Align();
    }
};

template<>
struct SerializeTraits<motrix::ConditionConstant>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "ConditionConstant"; }
    template<class TransferFunction>
    static void Transfer(motrix::ConditionConstant& data, TransferFunction& transfer)
    {
        // Moved as a plain number, so a mode outside ConditionMode survives reading and writing.
        transfer.Transfer(data.m_ConditionMode, "m_ConditionMode");
        transfer.Transfer(data.m_EventID, "m_EventID");
        transfer.Transfer(data.m_EventThreshold, "m_EventThreshold");
        // Kept in the transfer although no evaluation reads it, because leaving it out would
        // change the stored layout.
        transfer.Transfer(data.m_ExitTime, "m_ExitTime");
    }
};

template<>
struct SerializeTraits<motrix::TransitionConstant>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "TransitionConstant"; }
    template<class TransferFunction>
    static void Transfer(motrix::TransitionConstant& data, TransferFunction& transfer)
    {
        motrix::TransferOffsetPtrArray(data.m_ConditionConstantArray, "m_ConditionConstantArray", transfer);
        transfer.Transfer(data.m_DestinationState, "m_DestinationState");
        transfer.Transfer(data.m_FullPathID, "m_FullPathID");
        transfer.Transfer(data.m_ID, "m_ID");
        transfer.Transfer(data.m_UserID, "m_UserID");
        transfer.Transfer(data.m_TransitionDuration, "m_TransitionDuration");
        transfer.Transfer(data.m_TransitionOffset, "m_TransitionOffset");
        transfer.Transfer(data.m_ExitTime, "m_ExitTime");
        transfer.Transfer(data.m_HasExitTime, "m_HasExitTime");
        transfer.Transfer(data.m_HasFixedDuration, "m_HasFixedDuration");
        // Two bools stand before a 32-bit field here, so the record aligns in the middle as well
        // as at its end.
        transfer.Align();
        transfer.Transfer(data.m_InterruptionSource, "m_InterruptionSource");
        transfer.Transfer(data.m_OrderedInterruption, "m_OrderedInterruption");
        transfer.Transfer(data.m_CanTransitionToSelf, "m_CanTransitionToSelf");
        transfer.Align();
    }
};

// Older nodes stored the same array directly in the node; the upgrade in the node's Transfer fills
// this record from there.
template<>
struct SerializeTraits<motrix::Blend1dDataConstant>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "Blend1dDataConstant"; }
    template<class TransferFunction>
    static void Transfer(motrix::Blend1dDataConstant& data, TransferFunction& transfer)
    {
        motrix::TransferOffsetArray(data.m_ChildThresholdArray, "m_ChildThresholdArray", transfer);
    }
};

template<>
struct SerializeTraits<motrix::Blend2dDataConstant>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "Blend2dDataConstant"; }
    template<class TransferFunction>
    static void Transfer(motrix::Blend2dDataConstant& data, TransferFunction& transfer)
    {
        motrix::TransferOffsetArray(data.m_ChildPositionArray, "m_ChildPositionArray", transfer);
        motrix::TransferOffsetArray(data.m_ChildMagnitudeArray, "m_ChildMagnitudeArray", transfer);
        motrix::TransferOffsetArray(data.m_ChildPairVectorArray, "m_ChildPairVectorArray", transfer);
        motrix::TransferOffsetArray(data.m_ChildPairAvgMagInvArray, "m_ChildPairAvgMagInvArray", transfer);
        // The elements of the other four arrays are plain values, but each neighbour list holds an
        // array of its own and needs the detour through scratch memory.
        motrix::TransferNeighborLists(data.m_ChildNeighborListArray, "m_ChildNeighborListArray", transfer);
    }
};

template<>
struct SerializeTraits<motrix::BlendDirectDataConstant>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "BlendDirectDataConstant"; }
    template<class TransferFunction>
    static void Transfer(motrix::BlendDirectDataConstant& data, TransferFunction& transfer)
    {
        motrix::TransferOffsetArray(data.m_ChildBlendEventIDArray, "m_ChildBlendEventIDArray", transfer);
        transfer.Transfer(data.m_NormalizedBlendValues, "m_NormalizedBlendValues");
        // Closes the record after its single bool, so that the node's next field starts aligned.
        transfer.Align();
    }
};

template<>
struct SerializeTraits<motrix::BlendTreeNodeConstant>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template<class TransferFunction>
    static void Transfer(motrix::BlendTreeNodeConstant& data, TransferFunction& transfer)
    {
        // Announced before any field, because the threshold upgrade at the end asks which version
        // was stored.
        transfer.SetVersion(motrix::kBlendTreeNodeVersion);
        transfer.Transfer(data.m_BlendType, "m_BlendType");
        transfer.Transfer(data.m_BlendEventID, "m_BlendEventID");
        transfer.Transfer(data.m_BlendEventYID, "m_BlendEventYID");
        motrix::TransferOffsetArray(data.m_ChildIndices, "m_ChildIndices", transfer);
        // All three records are transferred whatever m_BlendType says, so the stored layout of a
        // node does not depend on its type.
        motrix::TransferOffsetPtr(data.m_Blend1dData, "m_Blend1dData", transfer);
        motrix::TransferOffsetPtr(data.m_Blend2dData, "m_Blend2dData", transfer);
        motrix::TransferOffsetPtr(data.m_BlendDirectData, "m_BlendDirectData", transfer);
        transfer.Transfer(data.m_ClipID, "m_ClipID");
        transfer.Transfer(data.m_Duration, "m_Duration");
        transfer.Transfer(data.m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(data.m_Mirror, "m_Mirror");
        transfer.Align();
        // Nodes of version 1 have their thresholds as a field of the node, after everything above.
        // They are read straight into the 1D record, so the rest of the code finds them in one
        // place.
        if (motrix::IsStoredAtMost(transfer, motrix::kLastNodeVersionWithThresholds))
        {
            // A record that the transfer above has already made is kept; a new one is created only
            // when the pointer is null.
            if (data.m_Blend1dData.IsNull())
                data.m_Blend1dData.Set(
                    motrix::memory::NewRecord<motrix::Blend1dDataConstant>(transfer.GetAllocator(), 8));
            // Tested again because the allocation can fail. The thresholds are then not read and
            // the node stays without a 1D record.
            if (motrix::Blend1dDataConstant* blend1d = data.m_Blend1dData.Get())
                motrix::TransferOffsetArray(blend1d->m_ChildThresholdArray, "m_ChildThresholdArray", transfer);
        }
    }
};

// m_ChildIndices refer to positions in this array, so the nodes must keep their stored order.
template<>
struct SerializeTraits<motrix::BlendTreeConstant>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "BlendTreeConstant"; }
    template<class TransferFunction>
    static void Transfer(motrix::BlendTreeConstant& data, TransferFunction& transfer)
    {
        motrix::TransferOffsetPtrArray(data.m_NodeArray, "m_NodeArray", transfer);
    }
};

template<>
struct SerializeTraits<motrix::StateConstant>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "StateConstant"; }
    template<class TransferFunction>
    static void Transfer(motrix::StateConstant& data, TransferFunction& transfer)
    {
        // The nodes inside the state announce a version of their own before the state's upgrade
        // tests run. Those tests therefore depend on the transfer answering for the state and not
        // for the last nested record.
        transfer.SetVersion(motrix::kStateConstantVersion);
        motrix::TransferOffsetPtrArray(data.m_TransitionConstantArray, "m_TransitionConstantArray", transfer);
        motrix::TransferOffsetArray(data.m_BlendTreeConstantIndexArray, "m_BlendTreeConstantIndexArray", transfer);
        motrix::TransferOffsetPtrArray(data.m_BlendTreeConstantArray, "m_BlendTreeConstantArray", transfer);
        transfer.Transfer(data.m_NameID, "m_NameID");
        transfer.Transfer(data.m_PathID, "m_PathID");
        transfer.Transfer(data.m_FullPathID, "m_FullPathID");
        transfer.Transfer(data.m_TagID, "m_TagID");
        transfer.Transfer(data.m_SpeedParamID, "m_SpeedParamID");
        transfer.Transfer(data.m_MirrorParamID, "m_MirrorParamID");
        transfer.Transfer(data.m_CycleOffsetParamID, "m_CycleOffsetParamID");
        transfer.Transfer(data.m_Speed, "m_Speed");
        transfer.Transfer(data.m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(data.m_IKOnFeet, "m_IKOnFeet");
        transfer.Transfer(data.m_WriteDefaultValues, "m_WriteDefaultValues");
        transfer.Transfer(data.m_Loop, "m_Loop");
        transfer.Transfer(data.m_Mirror, "m_Mirror");
        // One alignment serves the four bools above, which are stored next to each other.
        transfer.Align();
        // Overwrites whatever the field holds after the transfer above, so a version 1 state
        // starts with no offset.
        if (motrix::IsStoredAtMost(transfer, motrix::kLastStateVersionWithoutCycleOffset))
            data.m_CycleOffset = 0.0f;
        // Has to come after the index array and the trees, since the remapping takes its limit
        // from the former and rewrites the nodes of the latter.
        if (motrix::IsStoredAtMost(transfer, motrix::kLastStateVersionWithLeafInfo))
        {
            dynamic_array<motrix::LeafInfoConstant> leafInfos(kMemTempAlloc);
            transfer.Transfer(leafInfos, "m_LeafInfoArray");
            // Runs once per state read. Afterwards m_ClipID holds clip list positions, and a
            // second pass would mistake those for stored IDs.
            motrix::RemapLeafClipIDs(data, leafInfos);
        }
    }
};

// The destination comes before the conditions here, the reverse of TransitionConstant. The two
// layouts are not interchangeable.
template<>
struct SerializeTraits<motrix::SelectorTransitionConstant>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "SelectorTransitionConstant"; }
    template<class TransferFunction>
    static void Transfer(motrix::SelectorTransitionConstant& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Destination, "m_Destination");
        motrix::TransferOffsetPtrArray(data.m_ConditionConstantArray, "m_ConditionConstantArray", transfer);
    }
};

template<>
struct SerializeTraits<motrix::SelectorStateConstant>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "SelectorStateConstant"; }
    template<class TransferFunction>
    static void Transfer(motrix::SelectorStateConstant& data, TransferFunction& transfer)
    {
        motrix::TransferOffsetPtrArray(data.m_TransitionConstantArray, "m_TransitionConstantArray", transfer);
        transfer.Transfer(data.m_FullPathID, "m_FullPathID");
        transfer.Transfer(data.m_IsEntry, "m_IsEntry");
        // Pads after the single bool, so that the next selector node in the array starts aligned.
        transfer.Align();
    }
};

template<>
struct SerializeTraits<motrix::StateMachineConstant>
{
    static constexpr size_t kPlainUnit = 0;
    static const char* GetTypeString() { return "StateMachineConstant"; }
    template<class TransferFunction>
    static void Transfer(motrix::StateMachineConstant& data, TransferFunction& transfer)
    {
        motrix::TransferOffsetPtrArray(data.m_StateConstantArray, "m_StateConstantArray", transfer);
        motrix::TransferOffsetPtrArray(data.m_AnyStateTransitionConstantArray, "m_AnyStateTransitionConstantArray",
                                       transfer);
        motrix::TransferOffsetPtrArray(data.m_SelectorStateConstantArray, "m_SelectorStateConstantArray", transfer);
        transfer.Transfer(data.m_DefaultState, "m_DefaultState");
        // The record ends with two 32-bit fields, so no alignment call is needed.
        transfer.Transfer(data.m_MotionSetCount, "m_MotionSetCount");
    }
};

namespace motrix
{
// Reading resolves and checks no indices: a layer's machine index is stored as it is, and
// IsControllerConstantConsistent judges the result afterwards. That is why the layers can come
// before the machines they refer to.
template<class TransferFunction>
void ControllerConstant::Serialize(TransferFunction& transfer)
{
    TransferOffsetPtrArray(m_LayerArray, "m_LayerArray", transfer);
    TransferOffsetPtrArray(m_StateMachineArray, "m_StateMachineArray", transfer);
    TransferOffsetPtr(m_Values, "m_Values", transfer);
    TransferOffsetPtr(m_DefaultValues, "m_DefaultValues", transfer);
}
} // namespace motrix

// Stays at the end of the file, because every SerializeTraits specialisation has to be declared
// before an instantiation uses it. One added below this line would come too late.
INSTANTIATE_OBJECT_SERIALIZE(motrix::ControllerConstant)
