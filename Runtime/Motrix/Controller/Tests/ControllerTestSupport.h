#pragma once

// Controller constants made by hand in an arena for tests: records, arrays
// filled from lists, blend tree nodes and parameter tables.

#include "Runtime/Motrix/Controller/ControllerConstant.h"
#include "Runtime/Motrix/Memory/ChainedAllocator.h"
#include "Runtime/Motrix/Values/NameHash.h"

#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

namespace motrix::test
{
class ConstantBuilder
{
public:
    explicit ConstantBuilder(memory::ChainedAllocator& arena) : m_Arena(arena) {}

    template<class T>
    T* New()
    {
        return memory::NewRecord<T>(&m_Arena, 16);
    }

    template<class T>
    void Fill(OffsetArray<T>& array, std::initializer_list<std::type_identity_t<T>> values)
    {
        memory::NewRecordArray(array, uint32_t(values.size()), m_Arena);
        std::copy(values.begin(), values.end(), array.data());
    }

    template<class T>
    void Point(OffsetArray<OffsetPtr<T>>& array, std::initializer_list<std::type_identity_t<T>*> targets)
    {
        memory::NewRecordArray(array, uint32_t(targets.size()), m_Arena);
        uint32_t i = 0;
        for (T* target : targets)
            array[i++].Set(target);
    }

    // A node with all three blend data records, empty.
    BlendTreeNodeConstant* Node()
    {
        BlendTreeNodeConstant* node = New<BlendTreeNodeConstant>();
        node->m_Blend1dData.Set(New<Blend1dDataConstant>());
        node->m_Blend2dData.Set(New<Blend2dDataConstant>());
        node->m_BlendDirectData.Set(New<BlendDirectDataConstant>());
        return node;
    }

    BlendTreeNodeConstant* Leaf(uint32_t clipID, float duration = 1.0f)
    {
        BlendTreeNodeConstant* node = Node();
        node->m_ClipID = clipID;
        node->m_Duration = duration;
        return node;
    }

    // A 1D node over the parameter with children at the thresholds.
    BlendTreeNodeConstant* Blend1d(const char* parameter, std::initializer_list<uint32_t> children,
                                   std::initializer_list<float> thresholds)
    {
        BlendTreeNodeConstant* node = Node();
        node->m_BlendType = kBlendTree1d;
        node->m_BlendEventID = HashName(parameter);
        Fill(node->m_ChildIndices, children);
        Fill(node->m_Blend1dData.Get()->m_ChildThresholdArray, thresholds);
        return node;
    }

    // A direct node, one parameter per child (null for none).
    BlendTreeNodeConstant* Direct(std::initializer_list<uint32_t> children,
                                  std::initializer_list<const char*> parameters, bool normalized)
    {
        BlendTreeNodeConstant* node = Node();
        node->m_BlendType = kBlendTreeDirect;
        Fill(node->m_ChildIndices, children);
        std::vector<uint32_t> ids;
        for (const char* parameter : parameters)
            ids.push_back(parameter != nullptr ? HashName(parameter) : kNoBlendParameter);
        BlendDirectDataConstant* data = node->m_BlendDirectData.Get();
        memory::NewRecordArray(data->m_ChildBlendEventIDArray, uint32_t(ids.size()), m_Arena);
        std::copy(ids.begin(), ids.end(), data->m_ChildBlendEventIDArray.data());
        data->m_NormalizedBlendValues = normalized;
        return node;
    }

    BlendTreeConstant* Tree(std::initializer_list<BlendTreeNodeConstant*> nodes)
    {
        BlendTreeConstant* tree = New<BlendTreeConstant>();
        Point(tree->m_NodeArray, nodes);
        return tree;
    }

    // A state playing one blend tree per motion set (-1 for none).
    StateConstant* State(const char* name, std::initializer_list<BlendTreeConstant*> trees,
                         std::initializer_list<int32_t> indices)
    {
        StateConstant* state = New<StateConstant>();
        state->m_NameID = HashName(name);
        Point(state->m_BlendTreeConstantArray, trees);
        Fill(state->m_BlendTreeConstantIndexArray, indices);
        return state;
    }

    // Parameters of the given names and kinds, each at the next index of its
    // kind, and their default values (floats from the list, in order).
    void Parameters(ControllerConstant& constant, std::initializer_list<std::pair<const char*, uint32_t>> parameters,
                    std::initializer_list<float> floatDefaults = {})
    {
        ValueArrayConstant* values = New<ValueArrayConstant>();
        memory::NewRecordArray(values->m_ValueArray, uint32_t(parameters.size()), m_Arena);
        uint32_t bools = 0;
        uint32_t ints = 0;
        uint32_t floats = 0;
        uint32_t i = 0;
        for (const auto& [name, type] : parameters)
        {
            uint32_t& counter = type == kFloatType ? floats : type == kIntType ? ints : bools;
            values->m_ValueArray[i++] = {HashName(name), 0, type, counter++};
        }
        ValueArray* defaults = New<ValueArray>();
        memory::NewRecordArray(defaults->m_BoolValues, bools, m_Arena);
        memory::NewRecordArray(defaults->m_IntValues, ints, m_Arena);
        memory::NewRecordArray(defaults->m_FloatValues, floats, m_Arena);
        uint32_t f = 0;
        for (float value : floatDefaults)
            defaults->m_FloatValues[f++] = value;
        constant.m_Values.Set(values);
        constant.m_DefaultValues.Set(defaults);
    }

    // A consistent controller of one layer and one state machine of the
    // given states, default state 0, one motion set.
    ControllerConstant* Controller(std::initializer_list<StateConstant*> states)
    {
        ControllerConstant* constant = New<ControllerConstant>();
        StateMachineConstant* machine = New<StateMachineConstant>();
        Point(machine->m_StateConstantArray, states);
        machine->m_MotionSetCount = 1;
        LayerConstant* layer = New<LayerConstant>();
        layer->m_SkeletonMask.Set(New<SkeletonMask>());
        layer->m_DefaultWeight = 1.0f;
        Point(constant->m_LayerArray, {layer});
        Point(constant->m_StateMachineArray, {machine});
        Parameters(*constant, {});
        return constant;
    }

private:
    memory::ChainedAllocator& m_Arena;
};
} // namespace motrix::test
