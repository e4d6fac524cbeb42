/*
 * Each slot is one word with two uses: allocated, it stores its own handle; free, it stores its
 * version above the index of the next free slot. Allocate pops this list at m_FreeHead and
 * FreeIndex pushes onto it. A head equal to the slot count means that no freed slot is left and
 * one must be appended.
 */
#include "Runtime/Core/Containers/VersionedIndexPool.h"

#include "Runtime/Core/Log/LogAssert.h"

VersionedIndexPool::VersionedIndexPool(MemoryLabel label) : m_Slots(label), m_FreeHead(1)
{
    m_Slots.push_back(kIndexMask);
}

uint32_t VersionedIndexPool::Allocate()
{
    uint32_t index = m_FreeHead;
    uint32_t count = static_cast<uint32_t>(m_Slots.size());
    if (index > count)
    {
        ReportMessage("VersionedIndexPool: allocation from a destroyed pool", 0, __FILE__, __LINE__, kLogModeError);
        return 0;
    }
    if (index == count)
        m_Slots.push_back(count + 1);

    // Bound after push_back, which may move the slots. A new slot 1 holds 2: the head becomes 2,
    // the handle 0x01000001.
    uint32_t& slot = m_Slots[index];
    m_FreeHead = slot & kIndexMask;
    slot = index | ((slot & ~kIndexMask) + kVersionStep);
    return slot;
}

void VersionedIndexPool::FreeIndex(uint32_t index)
{
    // Slot 0 stays reserved, and an index the pool never handed out would
    // write outside the slots.
    if (index == 0 || index >= m_Slots.size())
        return;
    uint32_t& slot = m_Slots[index];
    slot = (slot & ~kIndexMask) | m_FreeHead;
    m_FreeHead = index;
}

bool VersionedIndexPool::IsValid(uint32_t handle) const
{
    uint32_t index = handle & kIndexMask;
    return index < m_Slots.size() && m_Slots[index] == handle;
}

void VersionedIndexPool::FreeAll()
{
    for (uint32_t index = 1; index < m_Slots.size(); ++index)
        if ((m_Slots[index] & kIndexMask) == index)
            FreeIndex(index);
}

void VersionedIndexPool::Destroy()
{
    m_Slots = dynamic_array<uint32_t>(m_Slots.get_memory_label());
    // Greater than the slot count, so Allocate reports an error and returns 0.
    m_FreeHead = 0xFFFFFFFFu;
}
