#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>
#include <utility>

// Which behaviour scripts belong to which state of a controller: per state
// (or sub state machine) and layer, a range of entries of the index list,
// each an index into the controller's behaviour list.
struct StateKey
{
    // The full path hash of a state or sub state machine.
    uint32_t m_StateID = 0;
    int32_t m_LayerIndex = 0;

    static const char* GetTypeString() { return "StateKey"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateID, "m_StateID");
        transfer.Transfer(m_LayerIndex, "m_LayerIndex");
    }

    // By state ID (unsigned), then layer (signed).
    friend bool operator<(const StateKey& a, const StateKey& b)
    {
        return a.m_StateID != b.m_StateID ? a.m_StateID < b.m_StateID : a.m_LayerIndex < b.m_LayerIndex;
    }
    friend bool operator==(const StateKey&, const StateKey&) = default;
};

struct StateRange
{
    uint32_t m_StartIndex = 0;
    uint32_t m_Count = 0;

    static const char* GetTypeString() { return "StateRange"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        transfer.Transfer(m_StartIndex, "m_StartIndex");
        transfer.Transfer(m_Count, "m_Count");
    }
};

struct StateMachineBehaviourVectorDescription
{
    // Sorted by key, each key once; stored as a map.
    dynamic_array<std::pair<StateKey, StateRange>> m_StateMachineBehaviourRanges{kMemDynamicArray};
    dynamic_array<uint32_t> m_StateMachineBehaviourIndices{kMemDynamicArray};

    static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }
    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    // The range of the state's behaviours, null when it has none.
    const StateRange* FindRange(const StateKey& key) const;
    void Clear();
};
