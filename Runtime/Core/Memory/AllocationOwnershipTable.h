#pragma once

#include "Runtime/Core/Threads/Mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// One bit per 16-byte granule of address space, set at the start address of
// every live block of an allocator. The upper 32 bits of an address select an
// address region; below that a three-level tree leads to leaves of 512 bits.
// Nodes are created zero-filled on first use; a leaf is released once its last
// bit is cleared, inner nodes stay until the table is destroyed. Blocks start
// on 16-byte boundaries, so an address inside a granule is never a block start.
//
// Safe for concurrent use without one lock for all: regions and inner nodes
// are created under the table's mutex and published with release stores, so
// lookups walk down to a leaf slot without locking. Leaves, and the slots that
// hold them, belong to one of kShardCount spin locks chosen by the leaf's
// address; every bit operation takes only that lock, so threads working on
// different parts of the address space do not meet.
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
    // Clears the bit of `ptr`; false when it was not set.
    bool Remove(const void* ptr);
    bool Contains(const void* ptr) const;
    // Bytes held by the tree's nodes.
    size_t GetBookkeepingBytes() const;
    // Number of bits set.
    size_t GetCount() const;

    struct Leaf
    {
        uint32_t bits[16];
        uint32_t count;
    };
    struct Level3
    {
        // Read and written only under the shard lock of each leaf.
        Leaf* leaves[32];
    };
    struct Level2
    {
        std::atomic<Level3*> children[128];
    };
    struct Level1
    {
        std::atomic<Level2*> children[128];
    };

private:
    static constexpr int kShardCount = 64;

    struct Region
    {
        uint32_t key;
        Level1* root;
    };

    // A spin lock with the statistics of the leaves it guards; one cache line
    // each so that threads on different shards do not share a line.
    struct alignas(64) Shard
    {
        std::atomic<bool> locked{false};
        // Written under the lock, read from anywhere.
        std::atomic<size_t> count{0};
        std::atomic<size_t> leafBytes{0};

        void Lock();
        void Unlock() { locked.store(false, std::memory_order_release); }
    };

    class ShardLock
    {
    public:
        explicit ShardLock(Shard& shard) : m_Shard(shard) { m_Shard.Lock(); }
        ~ShardLock() { m_Shard.Unlock(); }
        ShardLock(const ShardLock&) = delete;
        ShardLock& operator=(const ShardLock&) = delete;

    private:
        Shard& m_Shard;
    };

    // Neighbouring leaves fall on different shards.
    Shard& ShardOf(uintptr_t address) const
    {
        return m_Shards[(address >> 13) & (kShardCount - 1)];
    }

    Level1* FindRoot(uint32_t key) const;
    // The slot of the leaf that covers `address`, or null when a level above it is missing.
    Leaf** FindLeafSlot(uintptr_t address) const;
    // As FindLeafSlot, creating the missing levels; null when that fails.
    Leaf** CreateLeafSlot(uintptr_t address);
    template<class T>
    T* CreateNode(size_t& bookkeeping);

    mutable Shard m_Shards[kShardCount];
    // Written under m_Mutex once the region's root exists.
    Region m_Regions[kMaxRegions] = {};
    std::atomic<int> m_RegionCount{0};
    std::atomic<size_t> m_InnerBytes{0};
    Mutex m_Mutex;
};
