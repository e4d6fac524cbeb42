/*
 * Walks a controller constant from the top down and reports whether its pointers and indices can
 * be followed. The values come first, because the blend tree checks look parameters up in them;
 * then each state machine leads to its states, transitions, selector nodes and blend trees. Every
 * level tests its pointers with HasAll before it dereferences them, so the order of the tests
 * matters. The first failure ends the walk with false. The constant is only read, and the one
 * thing allocated is a temporary flag array per blend tree.
 */
#include "Runtime/Motrix/Controller/ControllerConstant.h"

#include "Runtime/Core/Containers/dynamic_array.h"

namespace motrix
{
namespace
{
// The number of values of each kind with an element array, bools and
// triggers sharing one.
struct ValueKindCounts
{
    uint64_t bools = 0;
    uint64_t ints = 0;
    uint64_t floats = 0;
    uint64_t positions = 0;
    uint64_t quaternions = 0;
    uint64_t scales = 0;

    // The count of the kind's elements; a kind without elements has room for any index.
    uint64_t Of(uint32_t type) const
    {
        switch (type)
        {
        case kBoolType:
        case kTriggerType: return bools;
        case kIntType: return ints;
        case kFloatType: return floats;
        case kPositionType: return positions;
        case kQuaternionType: return quaternions;
        case kScaleType: return scales;
        // The largest count there is, so the index test in AreValuesConsistent does not refuse a
        // value of another kind.
        default: return UINT64_MAX;
        }
    }
};

// Tallies the declared values by kind. Two bools, a trigger and a float give bools = 3 and floats
// = 1, so the trigger's index is measured against 3.
ValueKindCounts CountValueKinds(const ValueArrayConstant& constant)
{
    ValueKindCounts counts;
    for (uint32_t i = 0; i < constant.m_ValueArray.size(); ++i)
    {
        switch (constant.m_ValueArray[i].m_Type)
        {
        case kBoolType:
        case kTriggerType: ++counts.bools; break;
        case kIntType: ++counts.ints; break;
        case kFloatType: ++counts.floats; break;
        case kPositionType: ++counts.positions; break;
        case kQuaternionType: ++counts.quaternions; break;
        case kScaleType: ++counts.scales; break;
        default: break;
        }
    }
    return counts;
}

// An index must fit both the declared count and the default array of its kind. With three declared
// floats but two stored defaults, index 2 passes the first test and fails the second. Default
// arrays longer than needed are accepted.
bool AreValuesConsistent(const ValueArrayConstant& constant, const ValueArray& defaults)
{
    const ValueKindCounts counts = CountValueKinds(constant);
    ValueKindCounts stored;
    stored.bools = defaults.m_BoolValues.size();
    stored.ints = defaults.m_IntValues.size();
    stored.floats = defaults.m_FloatValues.size();
    stored.positions = defaults.m_PositionValues.size();
    stored.quaternions = defaults.m_QuaternionValues.size();
    stored.scales = defaults.m_ScaleValues.size();
    for (uint32_t i = 0; i < constant.m_ValueArray.size(); ++i)
    {
        const ValueConstant& value = constant.m_ValueArray[i];
        if (value.m_Index >= counts.Of(value.m_Type) || value.m_Index >= stored.Of(value.m_Type))
            return false;
    }
    return true;
}

// A parameter read by a blend tree must be a float when the ID finds one;
// an ID that finds none is allowed (the reader skips it).
bool IsFloatParameter(const ValueArrayConstant& values, uint32_t id)
{
    // A negative result means not found and has to be tested before the cast, which would turn it
    // into a huge index.
    const int32_t found = FindValueIndex(&values, id);
    return found < 0 || values.m_ValueArray[uint32_t(found)].m_Type == kFloatType;
}

// True for an empty array. Only the pointers are tested, so callers still check what the records
// hold.
template<class T>
bool HasAll(const OffsetArray<OffsetPtr<T>>& array)
{
    for (uint32_t i = 0; i < array.size(); ++i)
    {
        if (array[i].IsNull())
            return false;
    }
    return true;
}

// The outer pointers are tested before any transition is opened for its conditions. State
// transitions and any-state transitions both go through here.
bool AreTransitionsConsistent(const OffsetArray<OffsetPtr<TransitionConstant>>& transitions)
{
    if (!HasAll(transitions))
        return false;
    for (uint32_t i = 0; i < transitions.size(); ++i)
    {
        if (!HasAll(transitions[i].Get()->m_ConditionConstantArray))
            return false;
    }
    return true;
}

// The blend data an inner node of n children reads, with an entry per child
// and per pair of children.
bool IsBlendDataConsistent(const BlendTreeNodeConstant& node, const ValueArrayConstant& values)
{
    // Held in 64 bits so that n * n cannot wrap. In 32 bits, 65536 children would give a product
    // of 0, and empty pair arrays would pass.
    const uint64_t n = node.m_ChildIndices.size();
    switch (node.m_BlendType)
    {
    case kBlendTree1d:
    {
        const Blend1dDataConstant* data = node.m_Blend1dData.Get();
        return data != nullptr && data->m_ChildThresholdArray.size() >= n &&
               IsFloatParameter(values, node.m_BlendEventID);
    }
    case kBlendTreeSimpleDirectional2d:
    case kBlendTreeFreeformDirectional2d:
    case kBlendTreeFreeformCartesian2d:
    {
        const Blend2dDataConstant* data = node.m_Blend2dData.Get();
        // The null test must stay first, since the position array is read through the same
        // pointer. Arrays longer than n pass.
        if (data == nullptr || data->m_ChildPositionArray.size() < n ||
            !IsFloatParameter(values, node.m_BlendEventID) || !IsFloatParameter(values, node.m_BlendEventYID))
            return false;
        // The simple directional type needs positions alone, so it leaves before the magnitude,
        // pair and neighbour tests.
        if (node.m_BlendType == kBlendTreeSimpleDirectional2d)
            return true;
        if (node.m_BlendType == kBlendTreeFreeformDirectional2d && data->m_ChildMagnitudeArray.size() < n)
            return false;
        // Three children need nine pair entries; the pair (2, 1) lies at 2 + 3 * 1 = 5.
        if (data->m_ChildPairVectorArray.size() < n * n || data->m_ChildPairAvgMagInvArray.size() < n * n ||
            data->m_ChildNeighborListArray.size() < n)
            return false;
        for (uint32_t child = 0; child < n; ++child)
        {
            const OffsetArray<uint32_t>& neighbors = data->m_ChildNeighborListArray[child].m_NeighborArray;
            for (uint32_t k = 0; k < neighbors.size(); ++k)
            {
                // Neighbours are positions among this node's children, not node indices of the
                // tree, so the limit is n. An empty list passes.
                if (neighbors[k] >= n)
                    return false;
            }
        }
        return true;
    }
    case kBlendTreeDirect:
    {
        const BlendDirectDataConstant* data = node.m_BlendDirectData.Get();
        if (data == nullptr || data->m_ChildBlendEventIDArray.size() < n)
            return false;
        for (uint32_t child = 0; child < n; ++child)
        {
            if (!IsFloatParameter(values, data->m_ChildBlendEventIDArray[child]))
                return false;
        }
        return true;
    }
    // The evaluation gives the children of an unknown type no weight, so there is no blend data to
    // demand.
    default: return true;
    }
}

// Proves that the node array can be walked once in index order with parents before children. An
// empty tree passes.
bool IsBlendTreeConsistent(const BlendTreeConstant& tree, const ValueArrayConstant& values)
{
    const uint32_t nodeCount = tree.m_NodeArray.size();
    if (!HasAll(tree.m_NodeArray))
        return false;
    dynamic_array<bool> hasParent(nodeCount, false, kMemTempAlloc);
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[i].Get();
        for (uint32_t k = 0; k < node.m_ChildIndices.size(); ++k)
        {
            const uint32_t child = node.m_ChildIndices[k];
            // Requiring child > i rules out cycles and keeps node 0 from being a child. The range
            // test must precede the hasParent lookup. If node 0 has children 1 and 2 and node 1
            // also names 2, the second mention finds the flag set and the tree is refused.
            if (child <= i || child >= nodeCount || hasParent[child])
                return false;
            hasParent[child] = true;
        }
        // A node with a clip, or one without children, has no weight to split, so its blend data
        // is not examined. Its child indices were still checked above.
        if (node.m_ClipID == kNoClipID && node.m_ChildIndices.size() != 0 && !IsBlendDataConsistent(node, values))
            return false;
    }
    return true;
}

// The motion-set index array and the state's speed, cycle-offset and mirror
// parameters are not checked: the evaluation reads them only after testing
// the index and the parameter's kind.
bool IsStateConsistent(const StateConstant& state, const ValueArrayConstant& values)
{
    if (!AreTransitionsConsistent(state.m_TransitionConstantArray) || !HasAll(state.m_BlendTreeConstantArray))
        return false;
    for (uint32_t i = 0; i < state.m_BlendTreeConstantArray.size(); ++i)
    {
        if (!IsBlendTreeConsistent(*state.m_BlendTreeConstantArray[i].Get(), values))
            return false;
    }
    return true;
}

bool IsStateMachineConsistent(const StateMachineConstant& machine, const ValueArrayConstant& values)
{
    const uint32_t stateCount = machine.m_StateConstantArray.size();
    // A machine without states is exempt from the default state test, as its default of 0 would
    // otherwise fail against a count of 0.
    if (!HasAll(machine.m_StateConstantArray) || !AreTransitionsConsistent(machine.m_AnyStateTransitionConstantArray) ||
        !HasAll(machine.m_SelectorStateConstantArray) || (stateCount != 0 && machine.m_DefaultState >= stateCount))
        return false;
    for (uint32_t i = 0; i < stateCount; ++i)
    {
        if (!IsStateConsistent(*machine.m_StateConstantArray[i].Get(), values))
            return false;
    }
    for (uint32_t i = 0; i < machine.m_SelectorStateConstantArray.size(); ++i)
    {
        // Selector transitions are a record type of their own, so AreTransitionsConsistent does
        // not fit them; the same two steps are repeated here, pointers first and then conditions.
        const OffsetArray<OffsetPtr<SelectorTransitionConstant>>& transitions =
            machine.m_SelectorStateConstantArray[i].Get()->m_TransitionConstantArray;
        if (!HasAll(transitions))
            return false;
        for (uint32_t k = 0; k < transitions.size(); ++k)
        {
            if (!HasAll(transitions[k].Get()->m_ConditionConstantArray))
                return false;
        }
    }
    return true;
}
} // namespace

bool IsControllerConstantConsistent(const ControllerConstant& constant)
{
    const ValueArrayConstant* values = constant.m_Values.Get();
    const ValueArray* defaults = constant.m_DefaultValues.Get();
    // The tests run left to right: both null checks guard the dereferences in AreValuesConsistent,
    // and the last HasAll guards the loop below.
    if (values == nullptr || defaults == nullptr || !AreValuesConsistent(*values, *defaults) ||
        !HasAll(constant.m_LayerArray) || !HasAll(constant.m_StateMachineArray))
        return false;
    const uint32_t machineCount = constant.m_StateMachineArray.size();
    for (uint32_t i = 0; i < machineCount; ++i)
    {
        if (!IsStateMachineConsistent(*constant.m_StateMachineArray[i].Get(), *values))
            return false;
    }
    return true;
}
} // namespace motrix
