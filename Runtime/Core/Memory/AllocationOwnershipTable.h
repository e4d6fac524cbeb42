#pragma once

#include <cstddef>
#include <cstdint>

// One bit per 16-byte granule of address space, set at the start address of
// every live block of an allocator. The upper 32 bits of an address select an
// address region; below that a three-level tree leads to leaves of 512 bits.
// Nodes are created zero-filled on first use; a leaf is released once its last
// bit is cleared, inner nodes stay until the table is destroyed. Blocks start
// on 16-byte boundaries, so an address inside a granule is never a block start.
class AllocationOwnershipTable
{
public:
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' heaps put each size class in its own window of address
    // space, so a sanitized process touches many more address regions than a
    // normal one.
    static constexpr int kMaxRegions = 64;
#else
    static constexpr int kMaxRegions = 5;
#endif

    AllocationOwnershipTable() = default;
    ~AllocationOwnershipTable();
    AllocationOwnershipTable(const AllocationOwnershipTable&) = delete;
    AllocationOwnershipTable& operator=(const AllocationOwnershipTable&) = delete;

    // Sets the bit of `ptr`; false (nothing changed) when the address would need
    // one region more than kMaxRegions or the system refuses a node.
    bool Insert(const void* ptr);
    void Remove(const void* ptr);
    bool Contains(const void* ptr) const;
    // Bytes held by the tree's nodes.
    size_t GetBookkeepingBytes() const
    {
        return m_BookkeepingBytes;
    }

    struct Leaf
    {
        uint32_t bits[16];
        uint32_t count;
    };
    struct Level3
    {
        Leaf* leaves[32];
    };
    struct Level2
    {
        Level3* children[128];
    };
    struct Level1
    {
        Level2* children[128];
    };

private:
    struct Region
    {
        uint32_t key;
        Level1* root;
    };

    const Region* FindRegion(uint32_t key) const;
    Leaf* FindLeaf(uintptr_t address) const;
    Leaf* CreateLeaf(uintptr_t address);
    template<class T>
    T* CreateNode();
    template<class T>
    void ReleaseNode(T* node);

    Region m_Regions[kMaxRegions] = {};
    int m_RegionCount = 0;
    size_t m_BookkeepingBytes = 0;
};
