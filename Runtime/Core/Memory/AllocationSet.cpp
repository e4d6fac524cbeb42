/*
 * Hashes a block's address to a slot and probes linearly from there, so lookup, insertion and
 * removal walk the same run of occupied slots. A null pointer marks an empty slot and ends the
 * run. Insert grows the table before it gets more than half full, so a probe loop meets an empty
 * slot and finishes.
 */
#include "Runtime/Core/Memory/AllocationSet.h"

#include "Runtime/Core/Memory/LowLevelAllocator.h"

#include <cstdint>
#include <cstring>

namespace
{
constexpr size_t kInitialCapacity = 64;
}

AllocationSet::~AllocationSet()
{
    LowLevelAllocator::Free(m_Entries);
}

size_t AllocationSet::SlotOf(const void* ptr) const
{
    // Blocks are at least 16-byte aligned: drop the constant low bits, then mix.
    const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ptr)) >> 4;
    // The mask acts as a modulo because the capacity is 64 doubled some number of times, a power
    // of two.
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 17) & (m_Capacity - 1);
}

const AllocationSet::Entry* AllocationSet::Find(const void* ptr) const
{
    if (m_Count == 0 || ptr == nullptr)
        return nullptr;
    for (size_t slot = SlotOf(ptr);; slot = (slot + 1) & (m_Capacity - 1))
    {
        const Entry& entry = m_Entries[slot];
        if (entry.ptr == ptr)
            return &entry;
        if (entry.ptr == nullptr)
            return nullptr;
    }
}

size_t AllocationSet::GetSize(const void* ptr) const
{
    const Entry* entry = Find(ptr);
    return entry != nullptr ? entry->size : 0;
}

void AllocationSet::Place(const Entry& entry)
{
    size_t slot = SlotOf(entry.ptr);
    // An equal pointer also ends the probe, so inserting a known block overwrites its size and
    // leaves the count alone.
    while (m_Entries[slot].ptr != nullptr && m_Entries[slot].ptr != entry.ptr)
        slot = (slot + 1) & (m_Capacity - 1);
    if (m_Entries[slot].ptr == nullptr)
        m_Count++;
    m_Entries[slot] = entry;
}

bool AllocationSet::Grow()
{
    const size_t capacity = m_Capacity == 0 ? kInitialCapacity : m_Capacity * 2;
    Entry* entries = static_cast<Entry*>(LowLevelAllocator::Malloc(capacity * sizeof(Entry)));
    if (entries == nullptr)
        return false;
    std::memset(entries, 0, capacity * sizeof(Entry));
    Entry* old = m_Entries;
    const size_t oldCapacity = m_Capacity;
    m_Entries = entries;
    m_Capacity = capacity;
    // Place counts the entries again as it rehashes them.
    m_Count = 0;
    for (size_t i = 0; i < oldCapacity; ++i)
    {
        if (old[i].ptr != nullptr)
            Place(old[i]);
    }
    LowLevelAllocator::Free(old);
    return true;
}

bool AllocationSet::Insert(const void* ptr, size_t size)
{
    // At capacity 64 the 32nd entry still fits (2 * 32 = 64); a 33rd gives 66 and doubles the
    // table first.
    if (2 * (m_Count + 1) > m_Capacity && !Grow())
        return false;
    Place(Entry{ptr, size});
    return true;
}

bool AllocationSet::Remove(const void* ptr)
{
    const Entry* found = Find(ptr);
    if (found == nullptr)
        return false;
    // Backward-shift deletion keeps every probe chain unbroken without tombstones.
    size_t hole = static_cast<size_t>(found - m_Entries);
    for (size_t slot = (hole + 1) & (m_Capacity - 1); m_Entries[slot].ptr != nullptr;
         slot = (slot + 1) & (m_Capacity - 1))
    {
        const size_t home = SlotOf(m_Entries[slot].ptr);
        // An entry may fill the hole only if its probe path passes through it. With the hole at 5,
        // an entry in slot 6 whose home is 5 gives 1 >= 1 and moves; with home 6 it gives 0 >= 1
        // and stays. The masks keep the distances right across the table's end.
        const bool homeBetween = ((slot - home) & (m_Capacity - 1)) >= ((slot - hole) & (m_Capacity - 1));
        if (homeBetween)
        {
            m_Entries[hole] = m_Entries[slot];
            hole = slot;
        }
    }
    m_Entries[hole] = Entry{nullptr, 0};
    m_Count--;
    return true;
}
