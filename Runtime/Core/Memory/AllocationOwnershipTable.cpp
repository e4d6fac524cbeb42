/*
 * Keeps a bitmap tree of block start addresses together with byte totals and a peak. An operation
 * that misses the inline cached path finds or creates its level-2 node, holds it through a bias or
 * the spin lock for the lifetime of a NodeAccess, and reads or changes a leaf there. Bytes that
 * the node's credit does not cover go on to CountUncovered once the node has been left. Where both
 * are needed, the table's mutex is taken before node locks and not while a node is held. Thread
 * records, which carry the bias announcements and the leaf cache, are pooled across all tables.
 */
#include "Runtime/Core/Memory/AllocationOwnershipTable.h"

#include "Runtime/Core/Memory/LowLevelAllocator.h"
#include "Runtime/Core/Threads/Thread.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <thread>

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

thread_local constinit AllocationOwnershipTable::ThreadRecord* t_OwnershipRecord = nullptr;

namespace
{
typedef AllocationOwnershipTable::ThreadRecord ThreadRecord;
typedef AllocationOwnershipTable::Level2 Level2;
typedef AllocationOwnershipTable::Leaf Leaf;

constexpr int kSpinsBeforeYield = 64;
// Withdrawing a bias costs a process-wide barrier, a few microseconds, so a
// node is biased only to a thread that locked it so many times in a row: a
// node that threads share, even now and then, stays with the lock, and one
// that a thread uses alone pays for a withdrawal at most once in so many
// entries.
constexpr uint32_t kBiasAfterLocks = 1024;

// Pauses the processor for the first 64 failed checks and then yields on each further one, so that
// a holder that lost its core can run.
template<class Condition>
void SpinWhile(Condition condition)
{
    for (int spin = 0; condition(); ++spin)
    {
        if (spin < kSpinsBeforeYield)
            YieldProcessor();
        else
            std::this_thread::yield();
    }
}

// Registers the process on the first call and keeps the answer, since the kernel refuses the
// private expedited barrier to a process that has not registered. Unlock asks here before it
// grants a bias, so a bias to withdraw implies that ProcessBarrier works.
bool ProcessBarrierAvailable()
{
    static const bool available = syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    return available;
}

// A full memory barrier on every running thread of the process.
void ProcessBarrier()
{
    syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
}

// Records of threads that have ended, for the next threads to take. Taken
// once per thread, so a spin lock that needs no construction serves.
std::atomic<bool> s_RecordPoolLocked{false};
ThreadRecord* s_FreeRecords = nullptr;

// Starts at 1 so that the zeroed cache entries of a new record match no table.
std::atomic<uint64_t> s_NextTableSerial{1};

void LockRecordPool()
{
    while (s_RecordPoolLocked.exchange(true, std::memory_order_acquire))
        SpinWhile([] { return s_RecordPoolLocked.load(std::memory_order_relaxed); });
}

void UnlockRecordPool()
{
    s_RecordPoolLocked.store(false, std::memory_order_release);
}

// Gives the thread's record back when the thread ends.
struct RecordRelease
{
    // The thread's pointer is cleared before the record enters the pool, because another thread
    // may take the record as soon as the pool is unlocked.
    ~RecordRelease()
    {
        ThreadRecord* record = t_OwnershipRecord;
        t_OwnershipRecord = nullptr;
        LockRecordPool();
        record->next = s_FreeRecords;
        s_FreeRecords = record;
        UnlockRecordPool();
    }
};

// Prefers a pooled record to a new one. A reused record keeps its cache and the biases that name
// it: the pool lock passes on what the earlier thread wrote, and the serial check rejects entries
// of tables that are gone. Callers receive a reference, so running out of memory stops the
// process.
__attribute__((noinline)) ThreadRecord* TakeThreadRecord()
{
    LockRecordPool();
    ThreadRecord* record = s_FreeRecords;
    if (record != nullptr)
        s_FreeRecords = record->next;
    UnlockRecordPool();
    if (record == nullptr)
    {
        // Never freed: a node may point at a record after its thread has ended.
        void* memory = std::aligned_alloc(alignof(ThreadRecord), sizeof(ThreadRecord));
        if (memory == nullptr)
            std::abort();
        record = new (memory) ThreadRecord{};
    }
    // Constructed when the thread first passes this line, which is what arranges for the record to
    // be returned at thread exit.
    static thread_local RecordRelease release;
    (void)release;
    t_OwnershipRecord = record;
    return record;
}

ThreadRecord& CurrentThreadRecord()
{
    ThreadRecord* record = t_OwnershipRecord;
    return record != nullptr ? *record : *TakeThreadRecord();
}

// An address splits into bits 32 and up for the region, 25 to 31 for level 1, 18 to 24 for level 2
// and 13 to 17 for level 3; the low 13 bits stay within one leaf. For example, 0x123456000 gives
// region 1 and the indices 17, 81 and 11.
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
} // namespace

void AllocationOwnershipTable::Level2::LockWithoutWaiting(ThreadRecord& thread)
{
    // Wait on plain reads so that the line is not written while another thread holds it.
    while (locked.exchange(true, std::memory_order_acquire))
        SpinWhile([this] { return locked.load(std::memory_order_relaxed); });
    // The calling thread is in no node, so a bias to itself can stay.
    ThreadRecord* biased = owner.load(std::memory_order_relaxed);
    // Written on every lock, also with null, so that a value left by an earlier holder is not
    // taken for a withdrawal still pending.
    withdrawnFrom = biased != &thread ? biased : nullptr;
    if (withdrawnFrom != nullptr)
        owner.store(nullptr, std::memory_order_relaxed);
}

void AllocationOwnershipTable::Level2::AwaitWithdrawnOwner()
{
    // Waits only while the record shows this very node, since its thread may by now be busy in
    // another one. The acquire load pairs with the release store in LeaveBiased and makes the
    // former owner's changes visible here.
    if (ThreadRecord* biased = withdrawnFrom)
        SpinWhile([this, biased] { return biased->busy.load(std::memory_order_acquire) == this; });
}

void AllocationOwnershipTable::Level2::Lock(ThreadRecord& thread)
{
    LockWithoutWaiting(thread);
    if (withdrawnFrom != nullptr)
    {
        // The barrier has to fall between clearing the owner and reading busy. Without it the
        // owner could still see its bias while its announcement stays unseen here, and both
        // threads would be in the node.
        ProcessBarrier();
        AwaitWithdrawnOwner();
    }
    // Locks by threads A, A, B give streaks of 1, 2 and 1.
    lockStreak = lastLocker == &thread ? lockStreak + 1 : 1;
    lastLocker = &thread;
}

void AllocationOwnershipTable::Level2::Unlock()
{
    if (lockStreak >= kBiasAfterLocks && ProcessBarrierAvailable())
    {
        // A biased entry reads only the owner and not the lock, so this release store is what
        // hands it the contents of the node.
        owner.store(lastLocker, std::memory_order_release);
        lockStreak = 0;
    }
    locked.store(false, std::memory_order_release);
}

void AllocationOwnershipTable::Level2::UnlockRestoringBias()
{
    // The release store passes the credit changed under the lock to the owner, which may enter
    // again without touching the lock.
    if (withdrawnFrom != nullptr)
        owner.store(withdrawnFrom, std::memory_order_release);
    locked.store(false, std::memory_order_release);
}

template<class FindNode>
[[gnu::always_inline]] inline AllocationOwnershipTable::NodeAccess::NodeAccess(const AllocationOwnershipTable& table,
                                                                               uintptr_t address, FindNode findNode)
    : m_Table(table), m_Thread(CurrentThreadRecord()), m_Address(address)
{
    const CachedLeaf& cached = m_Thread.cache[LeafKey(address) % kCachedLeaves];
    // The serial is compared before the node is touched, because an entry of a destroyed table
    // points at freed memory.
    if (cached.key == LeafKey(address) && cached.table == table.m_Serial && cached.node->EnterBiased(m_Thread))
    {
        m_Node = cached.node;
        m_Leaf = cached.leaf;
        m_Biased = true;
        return;
    }
    // A matching entry whose bias is gone also ends up here: the node is looked up again and then
    // locked.
    m_Node = findNode(address);
    if (m_Node == nullptr)
        return;
    m_Biased = m_Node->EnterBiased(m_Thread);
    if (!m_Biased)
        m_Node->Lock(m_Thread);
}

[[gnu::always_inline]] inline AllocationOwnershipTable::NodeAccess::~NodeAccess()
{
    if (m_Node == nullptr)
        return;
    if (m_Biased)
        m_Node->LeaveBiased(m_Thread);
    else
        m_Node->Unlock();
}

// Needs a node, so callers check Node() first.
AllocationOwnershipTable::Leaf* AllocationOwnershipTable::NodeAccess::FindLeaf(bool create)
{
    if (m_Leaf != nullptr)
        return m_Leaf;
    Leaf** slot = m_Table.FindLeafSlot(*m_Node, m_Address, create);
    // Assigning through the slot links the new leaf into the tree. If creation fails the slot
    // stays null and a later call can try again.
    if (slot == nullptr || (*slot == nullptr && (!create || (*slot = CreateNode<Leaf>()) == nullptr)))
        return nullptr;
    m_Leaf = *slot;
    // Eight neighbouring leaves, 64 KiB of addresses, fit side by side; a leaf exactly 64 KiB away
    // replaces this entry.
    m_Thread.cache[LeafKey(m_Address) % kCachedLeaves] =
        CachedLeaf{m_Table.m_Serial, LeafKey(m_Address), m_Node, m_Leaf};
    return m_Leaf;
}

AllocationOwnershipTable::~AllocationOwnershipTable()
{
    // Takes no locks, so no other thread may still be using the table. Children are freed before
    // the node that holds their pointers.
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

AllocationOwnershipTable::AllocationOwnershipTable() : m_Serial(s_NextTableSerial.fetch_add(1)) {}

template<class T>
T* AllocationOwnershipTable::CreateNode()
{
    void* memory = LowLevelAllocator::Malloc(sizeof(T));
    // The parentheses matter: they zero plain members such as the leaf bits and child pointers,
    // which would otherwise be indeterminate.
    return memory != nullptr ? new (memory) T() : nullptr;
}

template<class Visit>
void AllocationOwnershipTable::ForEachLevel2(Visit visit) const
{
    // Nodes are added only at the head and live as long as the table, so the walk needs no mutex;
    // it may miss nodes added after it began.
    for (Level2* level2 = m_Level2Nodes.load(std::memory_order_acquire); level2 != nullptr; level2 = level2->next)
        visit(*level2);
}

[[gnu::always_inline]] inline AllocationOwnershipTable::Level1* AllocationOwnershipTable::FindRoot(uint32_t key) const
{
    // Pairs with the release store in CreateLevel2, so each region below this count is fully
    // written.
    const int count = m_RegionCount.load(std::memory_order_acquire);
    for (int r = 0; r < count; ++r)
    {
        if (m_Regions[r].key == key)
            return m_Regions[r].root;
    }
    return nullptr;
}

[[gnu::always_inline]] inline AllocationOwnershipTable::Level2*
AllocationOwnershipTable::FindLevel2(uintptr_t address) const
{
    const Level1* level1 = FindRoot(RegionKey(address));
    return level1 != nullptr ? level1->children[Level1Index(address)].load(std::memory_order_acquire) : nullptr;
}

AllocationOwnershipTable::Level2* AllocationOwnershipTable::CreateLevel2(uintptr_t address)
{
    // Tried first without the mutex. The lookups are repeated under it because another thread may
    // create the same node in between.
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
        // The link is set before the node becomes the head, because walks outside the mutex follow
        // it.
        level2->next = m_Level2Nodes.load(std::memory_order_relaxed);
        m_Level2Nodes.store(level2, std::memory_order_release);
        slot.store(level2, std::memory_order_release);
    }
    return level2;
}

[[gnu::always_inline]] inline AllocationOwnershipTable::Leaf**
AllocationOwnershipTable::FindLeafSlot(Level2& level2, uintptr_t address, bool create) const
{
    // A reference into the node, so the assignment below installs the new level-3 node. Plain
    // pointers serve because the caller holds the node.
    Level3*& level3 = level2.children[Level2Index(address)];
    if (level3 == nullptr)
    {
        if (!create || (level3 = CreateNode<Level3>()) == nullptr)
            return nullptr;
        Add(level2.level3Count, 1u);
    }
    return &level3->leaves[Level3Index(address)];
}

bool AllocationOwnershipTable::InsertThroughTree(const void* ptr, size_t size)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    size_t uncovered;
    {
        // This scope ends before CountUncovered runs. That function may lock every node, this one
        // included, and would wait forever for a lock its own thread still held.
        NodeAccess access(*this, address, [this](uintptr_t at) { return CreateLevel2(at); });
        Leaf* leaf = access.Node() != nullptr ? access.FindLeaf(true) : nullptr;
        if (leaf == nullptr)
            return false;
        uncovered = MarkBlock(*access.Node(), *leaf, address, size);
    }
    if (uncovered != 0)
        CountUncovered(uncovered);
    return true;
}

bool AllocationOwnershipTable::RemoveThroughTree(const void* ptr, size_t (*blockSize)(const void*))
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    // Uses FindLevel2, so removing an unknown address creates nothing; a missing leaf reaches
    // UnmarkBlock as null and yields false.
    NodeAccess access(*this, address, [this](uintptr_t at) { return FindLevel2(at); });
    return access.Node() != nullptr && UnmarkBlock(*access.Node(), access.FindLeaf(false), address, blockSize);
}

// All credit is taken at once, from every node, which stays locked until the
// count is done, so that nothing is allocated or freed under it meanwhile: the
// total is then that of one moment, and exact. Taking it all sends the credit
// that threads left in each other's way back to the headroom, and their own
// frees build their nodes' credit up again.
void AllocationOwnershipTable::CountUncovered(size_t size)
{
    MutexLock lock(m_Mutex);
    // With 900 bytes committed, 200 of them credit, a peak of 1000 and 150 to count, the sum of
    // 1050 passes the peak. Taking the credit back leaves 850, and the peak stays at 1000. Had
    // there been no credit, 1050 would become the new peak.
    size_t committed = m_CommittedBytes.load(std::memory_order_relaxed) + size;
    const size_t peak = m_PeakBytes.load(std::memory_order_relaxed);
    const bool takeCredit = committed > peak;
    if (takeCredit)
    {
        // Taking the credit is no use of the nodes: their biases and lock
        // streaks are left as they were.
        ThreadRecord& thread = CurrentThreadRecord();
        bool withdrawn = false;
        // Holding all nodes at once cannot deadlock with the table's other operations, which hold
        // one node at a time and take the mutex only outside it.
        ForEachLevel2([&](Level2& level2) {
            level2.LockWithoutWaiting(thread);
            withdrawn = withdrawn || level2.withdrawnFrom != nullptr;
        });
        // One barrier serves every bias withdrawn.
        if (withdrawn)
            ProcessBarrier();
        ForEachLevel2([&committed](Level2& level2) {
            // The former owner changes the credit with a separate load and store, so it must have
            // left first, or it could overwrite the zero stored below.
            level2.AwaitWithdrawnOwner();
            committed -= level2.credit.load(std::memory_order_relaxed);
            level2.credit.store(0, std::memory_order_relaxed);
        });
    }
    m_CommittedBytes.store(committed, std::memory_order_relaxed);
    m_PeakBytes.store(std::max(peak, committed), std::memory_order_relaxed);
    // The mutex has kept the node list unchanged, so this walk unlocks exactly the nodes locked
    // above.
    if (takeCredit)
        ForEachLevel2([](Level2& level2) { level2.UnlockRestoringBias(); });
}

bool AllocationOwnershipTable::Contains(const void* ptr) const
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(ptr);
    // An address inside a granule is never a block start.
    if ((address & 15) != 0)
        return false;
    // Even a lookup has to hold the node, since the leaf bits are plain integers that another
    // thread may be changing.
    NodeAccess access(*this, address, [this](uintptr_t at) { return FindLevel2(at); });
    const Leaf* leaf = access.Node() != nullptr ? access.FindLeaf(false) : nullptr;
    return leaf != nullptr && (leaf->bits[WordIndex(address)] & BitMask(address)) != 0;
}

size_t AllocationOwnershipTable::GetBookkeepingBytes() const
{
    size_t bytes = m_InnerBytes.load(std::memory_order_relaxed);
    ForEachLevel2([&bytes](const Level2& level2) {
        // On a 64-bit system, two level-3 nodes and three leaves in use add 2 * 256 + 3 * 68 = 716
        // bytes. The counts are read without the node locks.
        bytes += level2.level3Count.load(std::memory_order_relaxed) * sizeof(Level3) +
                 level2.leafCount.load(std::memory_order_relaxed) * sizeof(Leaf);
    });
    return bytes;
}

size_t AllocationOwnershipTable::GetCount() const
{
    // No node is locked, so while other threads work the sum can mix counts from different
    // moments.
    size_t count = 0;
    ForEachLevel2([&count](const Level2& level2) { count += level2.bitCount.load(std::memory_order_relaxed); });
    return count;
}

size_t AllocationOwnershipTable::GetAllocatedBytes() const
{
    // Keeps CountUncovered from moving credit back to the headroom between the two reads. Nodes
    // are not locked, so their credits can still change during the walk.
    MutexLock lock(m_Mutex);
    size_t credit = 0;
    ForEachLevel2([&credit](const Level2& level2) { credit += level2.credit.load(std::memory_order_relaxed); });
    const size_t committed = m_CommittedBytes.load(std::memory_order_relaxed);
    // The subtraction is unsigned and would wrap to a huge value if the credit were larger, so the
    // result stops at 0.
    return committed > credit ? committed - credit : 0;
}
