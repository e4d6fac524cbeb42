#pragma once

#include "Runtime/Core/Threads/Mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// g++ announces a sanitizer with a macro, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVEX_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVEX_SANITIZED_HEAP 1
#endif
#endif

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
#if defined(ORVEX_SANITIZED_HEAP)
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
    inline bool Insert(const void* ptr, size_t size = 0);
    // True once every region is taken: from then on only addresses in those
    // regions can be inserted.
    bool IsFull() const
    {
        return m_RegionCount.load(std::memory_order_acquire) == kMaxRegions;
    }
    // Clears the bit of `ptr` and uncounts its block, whose size `blockSize`
    // reads once the bit shows that the block is one of the table's; false
    // when the bit was not set.
    inline bool Remove(const void* ptr, size_t (*blockSize)(const void*) = nullptr);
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
    struct CachedLeaf
    {
        uint64_t table;
        uintptr_t key;
        Level2* node;
        Leaf* leaf;
    };
    static constexpr size_t kCachedLeaves = 8;
    // What a thread shows of itself to the nodes biased to it: the node it is
    // in, entered through the bias. The rest is the thread's own: the leaves
    // of its latest operations, by address, which the next ones, mostly on
    // blocks nearby, reach without walking the tree (leaves stay where they
    // are while the table lives). Records outlive their threads and are
    // handed on to new ones, so a node may keep pointing at one.
    struct alignas(64) ThreadRecord
    {
        std::atomic<const void*> busy;
        ThreadRecord* next;
        CachedLeaf cache[kCachedLeaves];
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
        [[gnu::always_inline]] bool EnterBiased(ThreadRecord& thread)
        {
            // Announcing itself in a node it does not own only makes a
            // withdrawing thread that still waits for this one look once
            // more. Release and acquire pass the node's contents between the
            // threads that hold it in turn.
            thread.busy.store(this, std::memory_order_release);
            // Only the compiler is kept from reordering the store and the
            // load: the withdrawing thread's process-wide barrier orders them
            // in the processor.
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (owner.load(std::memory_order_acquire) == &thread)
                return true;
            thread.busy.store(nullptr, std::memory_order_release);
            return false;
        }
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
        // The leaf over the address, created with the level-3 node above it
        // when `create`; null when it is missing or cannot be made.
        Leaf* FindLeaf(bool create);

    private:
        const AllocationOwnershipTable& m_Table;
        ThreadRecord& m_Thread;
        const uintptr_t m_Address;
        Level2* m_Node = nullptr;
        Leaf* m_Leaf = nullptr;
        bool m_Biased = false;
    };

    static uintptr_t LeafKey(uintptr_t address)
    {
        return address >> 13;
    }
    static size_t WordIndex(uintptr_t address)
    {
        return (address >> 9) & 15;
    }
    static uint32_t BitMask(uintptr_t address)
    {
        return 1u << ((address >> 4) & 31);
    }
    // For counters that are written under a node and read without it.
    template<class T>
    static void Add(std::atomic<T>& counter, T delta)
    {
        counter.store(counter.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    }
    template<class T>
    static void Subtract(std::atomic<T>& counter, T delta)
    {
        counter.store(counter.load(std::memory_order_relaxed) - delta, std::memory_order_relaxed);
    }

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
    // The common case of every operation: the thread has the leaf cached and
    // the node is biased to it. Null when that is not so; else the thread is
    // in the node, which is returned.
    [[gnu::always_inline]] Level2* EnterCached(uintptr_t address, ThreadRecord*& thread, Leaf*& leaf) const;
    // With the node held: sets the bit of `address` in `leaf` and counts a
    // block of `size` bytes against the node's credit; answers the bytes that
    // the credit did not cover.
    [[gnu::always_inline]] static size_t MarkBlock(Level2& level2, Leaf& leaf, uintptr_t address, size_t size);
    // With the node held: clears the bit of `address` in `leaf` (null when the
    // node has none there) and makes the block's bytes the node's credit;
    // false when the bit was not set.
    [[gnu::always_inline]] static bool UnmarkBlock(Level2& level2, Leaf* leaf, uintptr_t address,
                                                   size_t (*blockSize)(const void*));
    bool InsertThroughTree(const void* ptr, size_t size);
    bool RemoveThroughTree(const void* ptr, size_t (*blockSize)(const void*));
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

// The calling thread's record, taken on its first operation through the tree.
extern thread_local constinit AllocationOwnershipTable::ThreadRecord* t_OwnershipRecord;

inline AllocationOwnershipTable::Level2* AllocationOwnershipTable::EnterCached(uintptr_t address, ThreadRecord*& thread,
                                                                               Leaf*& leaf) const
{
    thread = t_OwnershipRecord;
    if (thread == nullptr)
        return nullptr;
    const CachedLeaf& cached = thread->cache[LeafKey(address) % kCachedLeaves];
    if (cached.key != LeafKey(address) || cached.table != m_Serial || !cached.node->EnterBiased(*thread))
        return nullptr;
    leaf = cached.leaf;
    return cached.node;
}

inline size_t AllocationOwnershipTable::MarkBlock(Level2& level2, Leaf& leaf, uintptr_t address, size_t size)
{
    uint32_t& word = leaf.bits[WordIndex(address)];
    if ((word & BitMask(address)) == 0)
    {
        word |= BitMask(address);
        if (leaf.count++ == 0)
            Add(level2.leafCount, 1u);
        Add<size_t>(level2.bitCount, 1);
    }
    // What credit there is goes to the block even when it falls short: credit
    // left behind would let the node hold more than its thread ever uses at
    // once, at the cost of the headroom the other threads need.
    const size_t credit = level2.credit.load(std::memory_order_relaxed);
    const size_t covered = credit < size ? credit : size;
    level2.credit.store(credit - covered, std::memory_order_relaxed);
    return size - covered;
}

inline bool AllocationOwnershipTable::UnmarkBlock(Level2& level2, Leaf* leaf, uintptr_t address,
                                                  size_t (*blockSize)(const void*))
{
    if (leaf == nullptr || (leaf->bits[WordIndex(address)] & BitMask(address)) == 0)
        return false;
    leaf->bits[WordIndex(address)] &= ~BitMask(address);
    Subtract<size_t>(level2.bitCount, 1);
    // An emptied leaf counts as released but stays in place (see above).
    if (--leaf->count == 0)
        Subtract(level2.leafCount, 1u);
    if (blockSize != nullptr)
        Add(level2.credit, blockSize(reinterpret_cast<const void*>(address)));
    return true;
}

inline bool AllocationOwnershipTable::Insert(const void* ptr, size_t size)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    ThreadRecord* thread;
    Leaf* leaf;
    Level2* level2 = EnterCached(address, thread, leaf);
    if (level2 == nullptr)
        return InsertThroughTree(ptr, size);
    const size_t uncovered = MarkBlock(*level2, *leaf, address, size);
    level2->LeaveBiased(*thread);
    if (uncovered != 0)
        CountUncovered(uncovered);
    return true;
}

inline bool AllocationOwnershipTable::Remove(const void* ptr, size_t (*blockSize)(const void*))
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    ThreadRecord* thread;
    Leaf* leaf;
    // An address inside a granule is never a block start.
    if ((address & 15) != 0)
        return false;
    Level2* level2 = EnterCached(address, thread, leaf);
    if (level2 == nullptr)
        return RemoveThroughTree(ptr, blockSize);
    const bool removed = UnmarkBlock(*level2, leaf, address, blockSize);
    level2->LeaveBiased(*thread);
    return removed;
}
