#include "Runtime/Core/Memory/AllocationOwnershipTable.h"

#include "Runtime/Core/Memory/LowLevelAllocator.h"
#include "Runtime/Core/Threads/Thread.h"

#include <algorithm>
#include <new>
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

// For counters that are written under a lock and read without it.
template<class T>
void Add(std::atomic<T>& counter, T delta)
{
    counter.store(counter.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

template<class T>
void Subtract(std::atomic<T>& counter, T delta)
{
    counter.store(counter.load(std::memory_order_relaxed) - delta, std::memory_order_relaxed);
}
} // namespace

void AllocationOwnershipTable::Level2::Lock()
{
    while (locked.exchange(true, std::memory_order_acquire))
    {
        // Wait on plain reads so that the line is not written while another thread holds it.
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
            for (Level3* level3 : level2->children)
            {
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
T* AllocationOwnershipTable::CreateNode()
{
    void* memory = LowLevelAllocator::Malloc(sizeof(T));
    return memory != nullptr ? new (memory) T() : nullptr;
}

template<class Visit>
void AllocationOwnershipTable::ForEachLevel2(Visit visit) const
{
    for (Level2* level2 = m_Level2Nodes.load(std::memory_order_acquire); level2 != nullptr; level2 = level2->next)
        visit(*level2);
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

AllocationOwnershipTable::Level2* AllocationOwnershipTable::FindLevel2(uintptr_t address) const
{
    const Level1* level1 = FindRoot(RegionKey(address));
    return level1 != nullptr ? level1->children[Level1Index(address)].load(std::memory_order_acquire) : nullptr;
}

AllocationOwnershipTable::Level2* AllocationOwnershipTable::CreateLevel2(uintptr_t address)
{
    if (Level2* level2 = FindLevel2(address))
        return level2;
    MutexLock lock(m_Mutex);
    const uint32_t key = RegionKey(address);
    Level1* level1 = FindRoot(key);
    if (level1 == nullptr)
    {
        const int regionCount = m_RegionCount.load(std::memory_order_relaxed);
        if (regionCount == kMaxRegions || (level1 = CreateNode<Level1>()) == nullptr)
            return nullptr;
        Add(m_InnerBytes, sizeof(Level1));
        m_Regions[regionCount] = Region{key, level1};
        m_RegionCount.store(regionCount + 1, std::memory_order_release);
    }
    std::atomic<Level2*>& slot = level1->children[Level1Index(address)];
    Level2* level2 = slot.load(std::memory_order_relaxed);
    if (level2 == nullptr)
    {
        if ((level2 = CreateNode<Level2>()) == nullptr)
            return nullptr;
        Add(m_InnerBytes, sizeof(Level2));
        level2->next = m_Level2Nodes.load(std::memory_order_relaxed);
        m_Level2Nodes.store(level2, std::memory_order_release);
        slot.store(level2, std::memory_order_release);
    }
    return level2;
}

AllocationOwnershipTable::Leaf** AllocationOwnershipTable::FindLeafSlot(Level2& level2, uintptr_t address,
                                                                        bool create) const
{
    Level3*& level3 = level2.children[Level2Index(address)];
    if (level3 == nullptr)
    {
        if (!create || (level3 = CreateNode<Level3>()) == nullptr)
            return nullptr;
        Add(level2.level3Count, 1u);
    }
    return &level3->leaves[Level3Index(address)];
}

bool AllocationOwnershipTable::Insert(const void* ptr, size_t size)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    Level2* level2 = CreateLevel2(address);
    if (level2 == nullptr)
        return false;
    {
        NodeLock lock(*level2);
        Leaf** slot = FindLeafSlot(*level2, address, true);
        if (slot == nullptr)
            return false;
        Leaf*& leaf = *slot;
        if (leaf == nullptr)
        {
            if ((leaf = CreateNode<Leaf>()) == nullptr)
                return false;
            Add(level2->leafCount, 1u);
        }
        uint32_t& word = leaf->bits[WordIndex(address)];
        if ((word & BitMask(address)) == 0)
        {
            word |= BitMask(address);
            leaf->count++;
            Add<size_t>(level2->bitCount, 1);
        }
        const size_t credit = level2->credit.load(std::memory_order_relaxed);
        if (credit >= size)
        {
            level2->credit.store(credit - size, std::memory_order_relaxed);
            return true;
        }
    }
    CountUncovered(size);
    return true;
}

bool AllocationOwnershipTable::Remove(const void* ptr, size_t (*blockSize)(const void*))
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    Level2* level2 = (address & 15) == 0 ? FindLevel2(address) : nullptr;
    if (level2 == nullptr)
        return false;
    NodeLock lock(*level2);
    Leaf** slot = FindLeafSlot(*level2, address, false);
    Leaf* leaf = slot != nullptr ? *slot : nullptr;
    if (leaf == nullptr || (leaf->bits[WordIndex(address)] & BitMask(address)) == 0)
        return false;
    leaf->bits[WordIndex(address)] &= ~BitMask(address);
    Subtract<size_t>(level2->bitCount, 1);
    if (--leaf->count == 0)
    {
        LowLevelAllocator::Free(leaf);
        *slot = nullptr;
        Subtract(level2->leafCount, 1u);
    }
    const size_t size = blockSize != nullptr ? blockSize(ptr) : 0;
    if (size == 0)
        return true;
    Add(level2->credit, size);
    return true;
}

// The nodes whose credit is taken stay locked until the count is done, so
// that nothing is allocated or freed under them meanwhile: when all credit is
// taken, the total is then that of one moment, and exact.
void AllocationOwnershipTable::CountUncovered(size_t size)
{
    MutexLock lock(m_Mutex);
    size_t committed = m_CommittedBytes.load(std::memory_order_relaxed) + size;
    const size_t peak = m_PeakBytes.load(std::memory_order_relaxed);
    Level2* first = m_Level2Nodes.load(std::memory_order_relaxed);
    Level2* end = first;
    for (; end != nullptr && committed > peak; end = end->next)
    {
        end->Lock();
        const size_t credit = end->credit.load(std::memory_order_relaxed);
        const size_t taken = std::min(credit, committed - peak);
        end->credit.store(credit - taken, std::memory_order_relaxed);
        committed -= taken;
    }
    m_CommittedBytes.store(committed, std::memory_order_relaxed);
    m_PeakBytes.store(std::max(peak, committed), std::memory_order_relaxed);
    for (Level2* node = first; node != end; node = node->next)
        node->Unlock();
}

bool AllocationOwnershipTable::Contains(const void* ptr) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    Level2* level2 = (address & 15) == 0 ? FindLevel2(address) : nullptr;
    if (level2 == nullptr)
        return false;
    NodeLock lock(*level2);
    Leaf** slot = FindLeafSlot(*level2, address, false);
    const Leaf* leaf = slot != nullptr ? *slot : nullptr;
    return leaf != nullptr && (leaf->bits[WordIndex(address)] & BitMask(address)) != 0;
}

size_t AllocationOwnershipTable::GetBookkeepingBytes() const
{
    size_t bytes = m_InnerBytes.load(std::memory_order_relaxed);
    ForEachLevel2([&bytes](const Level2& level2) {
        bytes += level2.level3Count.load(std::memory_order_relaxed) * sizeof(Level3) +
                 level2.leafCount.load(std::memory_order_relaxed) * sizeof(Leaf);
    });
    return bytes;
}

size_t AllocationOwnershipTable::GetCount() const
{
    size_t count = 0;
    ForEachLevel2([&count](const Level2& level2) { count += level2.bitCount.load(std::memory_order_relaxed); });
    return count;
}

size_t AllocationOwnershipTable::GetAllocatedBytes() const
{
    MutexLock lock(m_Mutex);
    size_t credit = 0;
    ForEachLevel2([&credit](const Level2& level2) { credit += level2.credit.load(std::memory_order_relaxed); });
    const size_t committed = m_CommittedBytes.load(std::memory_order_relaxed);
    return committed > credit ? committed - credit : 0;
}
