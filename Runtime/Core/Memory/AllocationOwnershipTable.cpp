#include "Runtime/Core/Memory/AllocationOwnershipTable.h"

#include "Runtime/Core/Memory/LowLevelAllocator.h"

#include <cstring>

namespace
{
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

AllocationOwnershipTable::~AllocationOwnershipTable()
{
    for (int r = 0; r < m_RegionCount; ++r)
    {
        Level1* level1 = m_Regions[r].root;
        for (Level2* level2 : level1->children)
        {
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
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, sizeof(T));
    m_BookkeepingBytes += sizeof(T);
    return static_cast<T*>(memory);
}

template<class T>
void AllocationOwnershipTable::ReleaseNode(T* node)
{
    m_BookkeepingBytes -= sizeof(T);
    LowLevelAllocator::Free(node);
}

const AllocationOwnershipTable::Region* AllocationOwnershipTable::FindRegion(uint32_t key) const
{
    for (int r = 0; r < m_RegionCount; ++r)
    {
        if (m_Regions[r].key == key)
            return &m_Regions[r];
    }
    return nullptr;
}

AllocationOwnershipTable::Leaf* AllocationOwnershipTable::FindLeaf(uintptr_t address) const
{
    const Region* region = FindRegion(RegionKey(address));
    if (region == nullptr)
        return nullptr;
    const Level2* level2 = region->root->children[Level1Index(address)];
    if (level2 == nullptr)
        return nullptr;
    const Level3* level3 = level2->children[Level2Index(address)];
    if (level3 == nullptr)
        return nullptr;
    return level3->leaves[Level3Index(address)];
}

AllocationOwnershipTable::Leaf* AllocationOwnershipTable::CreateLeaf(uintptr_t address)
{
    const uint32_t key = RegionKey(address);
    Region* region = const_cast<Region*>(FindRegion(key));
    if (region == nullptr)
    {
        if (m_RegionCount == kMaxRegions)
            return nullptr;
        Level1* root = CreateNode<Level1>();
        if (root == nullptr)
            return nullptr;
        region = &m_Regions[m_RegionCount++];
        region->key = key;
        region->root = root;
    }
    Level2*& level2 = region->root->children[Level1Index(address)];
    if (level2 == nullptr && (level2 = CreateNode<Level2>()) == nullptr)
        return nullptr;
    Level3*& level3 = level2->children[Level2Index(address)];
    if (level3 == nullptr && (level3 = CreateNode<Level3>()) == nullptr)
        return nullptr;
    Leaf*& leaf = level3->leaves[Level3Index(address)];
    if (leaf == nullptr)
        leaf = CreateNode<Leaf>();
    return leaf;
}

bool AllocationOwnershipTable::Insert(const void* ptr)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    Leaf* leaf = CreateLeaf(address);
    if (leaf == nullptr)
        return false;
    uint32_t& word = leaf->bits[WordIndex(address)];
    if ((word & BitMask(address)) == 0)
    {
        word |= BitMask(address);
        leaf->count++;
    }
    return true;
}

void AllocationOwnershipTable::Remove(const void* ptr)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    Leaf* leaf = FindLeaf(address);
    if (leaf == nullptr)
        return;
    uint32_t& word = leaf->bits[WordIndex(address)];
    if ((word & BitMask(address)) == 0)
        return;
    word &= ~BitMask(address);
    if (--leaf->count == 0)
    {
        const Region* region = FindRegion(RegionKey(address));
        region->root->children[Level1Index(address)]->children[Level2Index(address)]->leaves[Level3Index(address)] =
            nullptr;
        ReleaseNode(leaf);
    }
}

bool AllocationOwnershipTable::Contains(const void* ptr) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    if ((address & 15) != 0)
        return false;
    const Leaf* leaf = FindLeaf(address);
    return leaf != nullptr && (leaf->bits[WordIndex(address)] & BitMask(address)) != 0;
}
