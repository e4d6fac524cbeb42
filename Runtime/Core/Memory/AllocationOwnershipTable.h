#pragma once

#include "Runtime/Core/Threads/Mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// One bit per 16-byte granule of address space, set at the start address of
// every live block of an allocator. The upper 32 bits of an address select an
// address region; below that a three-level tree leads to leaves of 512 bits.
// Nodes are created zero-filled on first use. A leaf whose last bit is
// cleared counts as released but stays in place, all zero, for the blocks
// that soon fill its stretch of address space again; nodes and leaves are
// freed with the table. Blocks start on 16-byte boundaries, so an address
// inside a granule is never a block start.
//
// Safe for concurrent use without one lock for all. Regions and the nodes of
// the first two levels are created under the table's mutex and published
// with release stores, so lookups reach a level-2 node without locking. Each
// level-2 node (32 MiB of address space) has a spin lock for everything
// below it; the C library gives each thread's heap its own such stretch, so
// threads working at once rarely meet on one.
//
// A locked instruction costs about as much as the C library's whole
// malloc/free pair, so a node that one thread keeps locking is biased to it:
// that thread then enters the node with plain stores, announcing in its own
// thread record that it is in the node and checking that the bias still
// holds. Any other thread takes the spin lock, withdraws the bias and, after
// a process-wide memory barrier (membarrier), waits until the owner's record
// no longer shows the node: the barrier makes sure that the owner either saw
// the bias withdrawn or is seen in the node. Without the system call nodes
// are never biased.
//
// The table also counts the bytes of the blocks it holds, exactly and with an
// exact peak, without a counter that every thread writes. Bytes freed under
// a level-2 node become its credit: bytes that may be allocated there again
// without passing the peak, because the total, all credit included, never
// exceeds the peak. An allocation is counted against its node's credit; the
// bytes that the credit does not cover take the table's mutex and are counted
// against the headroom that no node holds. Where that falls short, all credit
// is taken back from the nodes, which stay locked until the count is done,
// and only when none is left, so that the total is exact, does the peak rise.
// Threads mostly allocate where they freed, so once the peak is known the
// shared state is rarely touched.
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

    AllocationOwnershipTable();
    ~AllocationOwnershipTable();
    AllocationOwnershipTable(const AllocationOwnershipTable&) = delete;
    AllocationOwnershipTable& operator=(const AllocationOwnershipTable&) = delete;

    // Sets the bit of `ptr` and counts a block of `size` bytes; false (nothing
    // changed) when the address would need one region more than kMaxRegions or
    // the system refuses a node.
    bool Insert(const void* ptr, size_t size = 0);
    // Clears the bit of `ptr` and uncounts its block, whose size `blockSize`
    // reads once the bit shows that the block is one of the table's; false
    // when the bit was not set.
    bool Remove(const void* ptr, size_t (*blockSize)(const void*) = nullptr);
    bool Contains(const void* ptr) const;
    // Bytes held by the tree's nodes.
    size_t GetBookkeepingBytes() const;
    // Number of bits set.
    size_t GetCount() const;
    // Bytes of the blocks counted, and their highest total so far.
    size_t GetAllocatedBytes() const;
    size_t GetPeakAllocatedBytes() const
    {
        return m_PeakBytes.load(std::memory_order_relaxed);
    }

    struct Level2;
    struct Leaf;
    struct CachedSlot
    {
        uint64_t table;
        uintptr_t leaf;
        Level2* node;
        Leaf** slot;
    };
    static constexpr size_t kCachedSlots = 8;
    // What a thread shows of itself to the nodes biased to it: the node it is
    // in, entered through the bias. The rest is the thread's own: the leaf
    // slots of its latest operations, by leaf, which the next ones, mostly on
    // blocks nearby, reach without walking the tree (slots stay where they
    // are while the table lives). Records outlive their threads and are
    // handed on to new ones, so a node may keep pointing at one.
    struct alignas(64) ThreadRecord
    {
        std::atomic<const void*> busy;
        ThreadRecord* next;
        CachedSlot cache[kCachedSlots];
    };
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
        // Guard the rest of the node and everything below it (see above);
        // the counts and the credit may be read without them.
        std::atomic<bool> locked;
        // The thread the node is biased to, null when none.
        std::atomic<ThreadRecord*> owner;
        // Under the lock: a thread whose bias the locking thread withdrew and
        // that may not have left yet, the thread that took the lock last and
        // how many times in a row.
        ThreadRecord* withdrawnFrom;
        ThreadRecord* lastLocker;
        uint32_t lockStreak;
        std::atomic<uint32_t> level3Count;
        std::atomic<uint32_t> leafCount;
        std::atomic<size_t> bitCount;
        std::atomic<size_t> credit;
        // The node created before this one.
        Level2* next;
        Level3* children[128];

        // Enters the node when it is biased to `thread`, the calling thread.
        bool EnterBiased(ThreadRecord& thread);
        void LeaveBiased(ThreadRecord& thread) { thread.busy.store(nullptr, std::memory_order_release); }
        void Lock(ThreadRecord& thread);
        // Lock without the wait for a thread whose bias is withdrawn (that
        // takes a process-wide barrier and then AwaitWithdrawnOwner), and
        // without counting towards a bias.
        void LockWithoutWaiting(ThreadRecord& thread);
        void AwaitWithdrawnOwner();
        void Unlock();
        // Unlocks a node locked without waiting, giving a withdrawn bias back.
        void UnlockRestoringBias();
    };
    struct Level1
    {
        std::atomic<Level2*> children[128];
    };

private:
    struct Region
    {
        uint32_t key;
        Level1* root;
    };

    // Holds the level-2 node over an address, entered through its bias or
    // locked, for the lifetime of the object.
    class NodeAccess
    {
    public:
        // `findNode(address)` gives the node, or null; it is not called when
        // the thread's cached slot serves.
        template<class FindNode>
        NodeAccess(const AllocationOwnershipTable& table, uintptr_t address, FindNode findNode);
        ~NodeAccess();
        NodeAccess(const NodeAccess&) = delete;
        NodeAccess& operator=(const NodeAccess&) = delete;

        Level2* Node() const { return m_Node; }
        // The slot of the leaf over the address, creating the level-3 node
        // when `create`; null when it is missing or cannot be made.
        Leaf** Slot(bool create);

    private:
        const AllocationOwnershipTable& m_Table;
        ThreadRecord& m_Thread;
        const uintptr_t m_Address;
        Level2* m_Node = nullptr;
        Leaf** m_Slot = nullptr;
        bool m_Biased = false;
    };

    Level1* FindRoot(uint32_t key) const;
    // The level-2 node over `address`, or null when it does not exist.
    Level2* FindLevel2(uintptr_t address) const;
    // As FindLevel2, creating the missing levels; null when that fails.
    Level2* CreateLevel2(uintptr_t address);
    // Under the node's lock: the slot of the leaf over `address`, creating the
    // level-3 node when `create`; null when it is missing or cannot be made.
    Leaf** FindLeafSlot(Level2& level2, uintptr_t address, bool create) const;
    template<class T>
    static T* CreateNode();
    // Calls `visit` with every level-2 node, newest first.
    template<class Visit>
    void ForEachLevel2(Visit visit) const;
    Level2* EnterCached(uintptr_t address, ThreadRecord*& thread, Leaf**& slot) const;
    bool InsertThroughTree(const void* ptr, size_t size);
    // Counts the bytes of an allocation that its node's credit did not cover.
    void CountUncovered(size_t size);

    // Read by every operation, so kept off the lines written often. A region
    // is written under m_Mutex before the count that makes it visible.
    alignas(64) Region m_Regions[kMaxRegions] = {};
    // Tells this table apart from any other in the threads' cached slots.
    const uint64_t m_Serial;
    std::atomic<int> m_RegionCount{0};
    // Every level-2 node, newest first; grows under m_Mutex.
    std::atomic<Level2*> m_Level2Nodes{nullptr};
    // Written under m_Mutex: the counted bytes plus every node's credit, and
    // the peak. m_CommittedBytes never exceeds m_PeakBytes.
    alignas(64) std::atomic<size_t> m_CommittedBytes{0};
    std::atomic<size_t> m_PeakBytes{0};
    std::atomic<size_t> m_InnerBytes{0};
    mutable Mutex m_Mutex;
};
