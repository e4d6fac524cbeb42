#include "Runtime/Core/Memory/AllocationOwnershipTable.h"

#include "Runtime/Core/Memory/LowLevelAllocator.h"
#include "Runtime/Core/Threads/Thread.h"

#include <cstring>
#include <thread>

namespace
{
constexpr int kSpinsBeforeYield = 64;

uint32_t RegionKey(uintptr_t address)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(address) >> 32);
}
size_t Level1Index(uintptr_t address)
{
    return (address >> 25) & 127;
}
size_t Level2Index(uintptr_t address)
{
    return (address >> 18) & 127;
}
size_t Level3Index(uintptr_t address)
{
    return (address >> 13) & 31;
}
size_t WordIndex(uintptr_t address)
{
    return (address >> 9) & 15;
}
uint32_t BitMask(uintptr_t address)
{
    return 1u << ((address >> 4) & 31);
}
} // namespace

void AllocationOwnershipTable::Shard::Lock()
{
    while (locked.exchange(true, std::memory_order_acquire))
    {
        // Wait on a plain read so that the line is not written while another thread holds it.
        for (int spin = 0; locked.load(std::memory_order_relaxed); ++spin)
        {
            if (spin < kSpinsBeforeYield)
                YieldProcessor();
            else
                std::this_thread::yield();
        }
    }
}

AllocationOwnershipTable::~AllocationOwnershipTable()
{
    for (int r = 0; r < m_RegionCount.load(std::memory_order_relaxed); ++r)
    {
        Level1* level1 = m_Regions[r].root;
        for (std::atomic<Level2*>& level2Slot : level1->children)
        {
            Level2* level2 = level2Slot.load(std::memory_order_relaxed);
            if (level2 == nullptr)
                continue;
            for (std::atomic<Level3*>& level3Slot : level2->children)
            {
                Level3* level3 = level3Slot.load(std::memory_order_relaxed);
                if (level3 == nullptr)
                    continue;
                for (Leaf* leaf : level3->leaves)
                    LowLevelAllocator::Free(leaf);
                LowLevelAllocator::Free(level3);
            }
            LowLevelAllocator::Free(level2);
        }
        LowLevelAllocator::Free(level1);
    }
}

template<class T>
T* AllocationOwnershipTable::CreateNode(size_t& bookkeeping)
{
    void* memory = LowLevelAllocator::Malloc(sizeof(T));
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, sizeof(T));
    bookkeeping += sizeof(T);
    return static_cast<T*>(memory);
}

AllocationOwnershipTable::Level1* AllocationOwnershipTable::FindRoot(uint32_t key) const
{
    const int count = m_RegionCount.load(std::memory_order_acquire);
    for (int r = 0; r < count; ++r)
    {
        if (m_Regions[r].key == key)
            return m_Regions[r].root;
    }
    return nullptr;
}

AllocationOwnershipTable::Leaf** AllocationOwnershipTable::FindLeafSlot(uintptr_t address) const
{
    const Level1* level1 = FindRoot(RegionKey(address));
    if (level1 == nullptr)
        return nullptr;
    const Level2* level2 = level1->children[Level1Index(address)].load(std::memory_order_acquire);
    if (level2 == nullptr)
        return nullptr;
    Level3* level3 = level2->children[Level2Index(address)].load(std::memory_order_acquire);
    if (level3 == nullptr)
        return nullptr;
    return &level3->leaves[Level3Index(address)];
}

AllocationOwnershipTable::Leaf** AllocationOwnershipTable::CreateLeafSlot(uintptr_t address)
{
    if (Leaf** slot = FindLeafSlot(address))
        return slot;
    MutexLock lock(m_Mutex);
    size_t created = 0;
    const uint32_t key = RegionKey(address);
    Level1* level1 = FindRoot(key);
    const int regionCount = m_RegionCount.load(std::memory_order_relaxed);
    if (level1 == nullptr && regionCount < kMaxRegions && (level1 = CreateNode<Level1>(created)) != nullptr)
    {
        m_Regions[regionCount] = Region{key, level1};
        m_RegionCount.store(regionCount + 1, std::memory_order_release);
    }
    Level3* level3 = nullptr;
    if (level1 != nullptr)
    {
        std::atomic<Level2*>& level2Slot = level1->children[Level1Index(address)];
        Level2* level2 = level2Slot.load(std::memory_order_relaxed);
        if (level2 == nullptr && (level2 = CreateNode<Level2>(created)) != nullptr)
            level2Slot.store(level2, std::memory_order_release);
        if (level2 != nullptr)
        {
            std::atomic<Level3*>& level3Slot = level2->children[Level2Index(address)];
            level3 = level3Slot.load(std::memory_order_relaxed);
            if (level3 == nullptr && (level3 = CreateNode<Level3>(created)) != nullptr)
                level3Slot.store(level3, std::memory_order_release);
        }
    }
    m_InnerBytes.fetch_add(created, std::memory_order_relaxed);
    return level3 != nullptr ? &level3->leaves[Level3Index(address)] : nullptr;
}

bool AllocationOwnershipTable::Insert(const void* ptr)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    Leaf** slot = CreateLeafSlot(address);
    if (slot == nullptr)
        return false;
    Shard& shard = ShardOf(address);
    ShardLock lock(shard);
    Leaf* leaf = *slot;
    if (leaf == nullptr)
    {
        size_t created = 0;
        if ((leaf = CreateNode<Leaf>(created)) == nullptr)
            return false;
        *slot = leaf;
        shard.leafBytes.store(shard.leafBytes.load(std::memory_order_relaxed) + created, std::memory_order_relaxed);
    }
    uint32_t& word = leaf->bits[WordIndex(address)];
    if ((word & BitMask(address)) == 0)
    {
        word |= BitMask(address);
        leaf->count++;
        shard.count.store(shard.count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    return true;
}

bool AllocationOwnershipTable::Remove(const void* ptr)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    if ((address & 15) != 0)
        return false;
    Leaf** slot = FindLeafSlot(address);
    if (slot == nullptr)
        return false;
    Shard& shard = ShardOf(address);
    ShardLock lock(shard);
    Leaf* leaf = *slot;
    if (leaf == nullptr)
        return false;
    uint32_t& word = leaf->bits[WordIndex(address)];
    if ((word & BitMask(address)) == 0)
        return false;
    word &= ~BitMask(address);
    shard.count.store(shard.count.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    if (--leaf->count == 0)
    {
        *slot = nullptr;
        shard.leafBytes.store(shard.leafBytes.load(std::memory_order_relaxed) - sizeof(Leaf),
                              std::memory_order_relaxed);
        LowLevelAllocator::Free(leaf);
    }
    return true;
}

bool AllocationOwnershipTable::Contains(const void* ptr) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    if ((address & 15) != 0)
        return false;
    Leaf* const* slot = FindLeafSlot(address);
    if (slot == nullptr)
        return false;
    ShardLock lock(ShardOf(address));
    const Leaf* leaf = *slot;
    return leaf != nullptr && (leaf->bits[WordIndex(address)] & BitMask(address)) != 0;
}

size_t AllocationOwnershipTable::GetBookkeepingBytes() const
{
    size_t total = m_InnerBytes.load(std::memory_order_relaxed);
    for (const Shard& shard : m_Shards)
        total += shard.leafBytes.load(std::memory_order_relaxed);
    return total;
}

size_t AllocationOwnershipTable::GetCount() const
{
    size_t total = 0;
    for (const Shard& shard : m_Shards)
        total += shard.count.load(std::memory_order_relaxed);
    return total;
}
