/*
 * Tests the heap allocators and the ownership table beneath them: exact byte counts and peaks,
 * contents kept across reallocation, ownership answers, and behaviour when memory or table space
 * runs out. Small helpers read the words below a returned pointer and write a seeded byte pattern
 * that later shows whether a block was moved or overwritten. Failures are provoked by giving the
 * allocator templates a system source that refuses or scatters blocks, and the messages are
 * checked through LogCapture. The concurrent tests order their threads with barriers and joins, so
 * that the expected totals can be computed beforehand.
 */
#include "Runtime/Core/Memory/AllocationOwnershipTable.h"
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"
#include "Runtime/Core/Memory/IphoneNewLabelAllocator.h"
#include "Runtime/Core/Memory/LowLevelAllocator.h"
#include "Runtime/Core/Memory/OrvexDefaultAllocator.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <random>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <vector>

namespace
{
typedef OrvexDefaultAllocator<LowLevelAllocator> DefaultAllocator;
typedef DynamicHeapAllocator<LowLevelAllocator> DynamicHeap;

// 1 MiB, the pool size most heap tests pass in. A request of this size no longer goes to a pool.
constexpr size_t kPoolSize = 0x100000;

// The 64 bits right below the pointer hold the size doubled, with the low bit set when padding is
// recorded: 100 bytes give 100 * 2 + 1 = 201. memcpy reads them without assuming a type for that
// memory.
uint64_t HeaderWord(const void* ptr)
{
    uint64_t word;
    std::memcpy(&word, static_cast<const char*>(ptr) - 8, sizeof(word));
    return word;
}

// The 32 bits below the header word, at ptr - 12 to ptr - 9: the distance in bytes from the start
// of the system block to the header word. These four bytes are themselves part of the padding.
uint32_t PaddingWord(const void* ptr)
{
    uint32_t word;
    std::memcpy(&word, static_cast<const char*>(ptr) - 12, sizeof(word));
    return word;
}

// Byte i becomes seed + 7 * i modulo 256, so seed 3 gives 3, 10, 17. As 7 is odd, the pattern
// repeats only after 256 bytes, and contents shifted by fewer bytes than that do not match.
void Fill(void* ptr, size_t size, uint8_t seed)
{
    for (size_t i = 0; i < size; ++i)
        static_cast<uint8_t*>(ptr)[i] = static_cast<uint8_t>(seed + i * 7);
}

// `size` may be smaller than the filled size, which checks a prefix after a shrink.
bool HasFill(const void* ptr, size_t size, uint8_t seed)
{
    for (size_t i = 0; i < size; ++i)
    {
        if (static_cast<const uint8_t*>(ptr)[i] != static_cast<uint8_t>(seed + i * 7))
            return false;
    }
    return true;
}

// A system source that places every block at the start of a 4 GiB stretch of
// its own, so that each block needs an address region of its own in the
// ownership table. One source lives at a time; the allocator reaches it
// through the static calls a low-level allocator offers.
class RegionPerBlockSource
{
public:
    static constexpr size_t kStretch = size_t(1) << 32;
    // The part of a stretch that is made accessible, 64 KiB; the rest stays reserved address
    // space.
    static constexpr size_t kBlockBytes = 0x10000;
    // Every region the table holds, one it refuses and one a move asks for.
    static constexpr size_t kStretches = AllocationOwnershipTable::kMaxRegions + 2;

    RegionPerBlockSource()
    {
        // One stretch more than is used, because rounding the start up to a multiple of 4 GiB can
        // skip almost a whole one. PROT_NONE and MAP_NORESERVE make this a reservation of
        // addresses, not of memory.
        m_Reservation =
            mmap(nullptr, (kStretches + 1) * kStretch, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        const uintptr_t start = reinterpret_cast<uintptr_t>(m_Reservation);
        // Rounds up to the next 4 GiB boundary: a start of 0x7F0012345000 becomes 0x7F0100000000.
        // After a failed mmap the result means nothing, so a test checks IsReady first.
        m_First = reinterpret_cast<char*>((start + kStretch - 1) & ~(kStretch - 1));
        s_Current = this;
    }
    ~RegionPerBlockSource()
    {
        s_Current = nullptr;
        if (m_Reservation != MAP_FAILED)
            munmap(m_Reservation, (kStretches + 1) * kStretch);
    }
    RegionPerBlockSource(const RegionPerBlockSource&) = delete;
    RegionPerBlockSource& operator=(const RegionPerBlockSource&) = delete;

    bool IsReady() const { return m_Reservation != MAP_FAILED; }
    int LiveBlocks() const { return m_LiveBlocks; }

    static void* Malloc(size_t size)
    {
        RegionPerBlockSource& source = *s_Current;
        if (size > kBlockBytes || source.m_Used == kStretches)
            return nullptr;
        // m_Used never goes down, so a freed stretch is not handed out again and each block served
        // lies in a new region.
        char* block = source.m_First + source.m_Used++ * kStretch;
        if (mprotect(block, kBlockBytes, PROT_READ | PROT_WRITE) != 0)
            return nullptr;
        ++source.m_LiveBlocks;
        return block;
    }
    // Always moves, as the C library does when the block cannot grow in place.
    static void* Realloc(void* ptr, size_t size)
    {
        void* moved = Malloc(size);
        if (moved != nullptr)
        {
            // Copies the new size, which may exceed the old one. That stays within readable
            // memory, because each block has kBlockBytes accessible and Malloc has refused
            // anything larger.
            std::memcpy(moved, ptr, size);
            Free(ptr);
        }
        return moved;
    }
    static void Free(void* ptr)
    {
        // Taking the access away makes a later touch of the freed block fault instead of reading
        // stale bytes.
        mprotect(ptr, kBlockBytes, PROT_NONE);
        --s_Current->m_LiveBlocks;
    }

private:
    static RegionPerBlockSource* s_Current;
    void* m_Reservation;
    char* m_First;
    size_t m_Used = 0;
    int m_LiveBlocks = 0;
};
RegionPerBlockSource* RegionPerBlockSource::s_Current = nullptr;
} // namespace

TEST(MemoryDefaultAllocator, BlockOf100BytesChargesHeaderAndSlack)
{
    DefaultAllocator allocator("test");
    void* ptr = allocator.Allocate(100, 16);
    ASSERT_NE(ptr, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ptr) % 16, 0u);
    EXPECT_EQ(allocator.GetAllocatedBytes(), 100u);
    // 100 bytes, the 8-byte header and 15 bytes of slack, the most that aligning to 16 can take:
    // 123.
    EXPECT_EQ(allocator.GetReservedBytes(), 123u);
    EXPECT_EQ(allocator.GetAllocationCount(), 1u);
    EXPECT_EQ(allocator.GetPtrSize(ptr), 100u);
    // The C library hands out 16-byte aligned blocks, so the header needs 8 bytes of padding.
    EXPECT_EQ(HeaderWord(ptr), 201u);
    // With the 8-byte header this puts the pointer 16 bytes above the system block, which keeps it
    // 16-byte aligned.
    EXPECT_EQ(PaddingWord(ptr), 8u);

    allocator.Deallocate(ptr);
    EXPECT_EQ(allocator.GetAllocatedBytes(), 0u);
    EXPECT_EQ(allocator.GetReservedBytes(), 0u);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
}

TEST(MemoryDefaultAllocator, AlignedBlockFillsItsPaddingAndRecordsIt)
{
    DefaultAllocator allocator("test");
    char* ptr = static_cast<char*>(allocator.Allocate(40, 64));
    ASSERT_NE(ptr, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ptr) % 64, 0u);
    const uint32_t padding = PaddingWord(ptr);
    // The low bit says that the padding word is valid, and the address computed from it below
    // depends on that.
    ASSERT_EQ(HeaderWord(ptr) & 1, 1u);
    const char* systemBlock = ptr - 8 - padding;
    // The fill stops at ptr - 12, where the padding word starts. With a padding of 8 the loop
    // checks four bytes, from ptr - 16 to ptr - 13.
    for (const char* byte = systemBlock; byte < ptr - 12; ++byte)
        EXPECT_EQ(static_cast<uint8_t>(*byte), 0xAA);
    allocator.Deallocate(ptr);
}

TEST(MemoryDefaultAllocator, ContainsOnlyLiveBlockStarts)
{
    DefaultAllocator allocator("test");
    char* ptr = static_cast<char*>(allocator.Allocate(64, 16));
    // Taken while the block is live, so that the comparison after the lookups shows growth caused
    // by them alone.
    const size_t bookkeeping = allocator.GetBookkeepingBytes();
    EXPECT_TRUE(allocator.Contains(ptr));
    // Both addresses lie inside the live block: ptr + 16 is aligned as a block start could be, ptr
    // + 4 is not.
    EXPECT_FALSE(allocator.Contains(ptr + 16));
    EXPECT_FALSE(allocator.Contains(ptr + 4));
    int local = 0;
    EXPECT_FALSE(allocator.Contains(&local));
    EXPECT_EQ(allocator.GetBookkeepingBytes(), bookkeeping) << "a lookup must not grow the table";
    allocator.Deallocate(ptr);
    EXPECT_FALSE(allocator.Contains(ptr));
}

TEST(MemoryDefaultAllocator, ReallocateKeepsContentsAcrossSizesAndAlignments)
{
    struct Case
    {
        size_t from, to;
        int fromAlignment, toAlignment;
    };
    // In order: a grow, a shrink, a change of alignment alone, and a grow to a looser alignment.
    const Case cases[] = {{100, 5000, 16, 16}, {5000, 50, 16, 16}, {64, 64, 16, 256}, {300, 20000, 128, 32}};
    for (const Case& c : cases)
    {
        DefaultAllocator allocator("test");
        void* ptr = allocator.Allocate(c.from, c.fromAlignment);
        Fill(ptr, c.from, 3);
        void* moved = allocator.Reallocate(ptr, c.to, c.toAlignment);
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(moved) % c.toAlignment, 0u);
        // Only bytes present in both sizes can be compared: going from 5000 to 50 checks the first
        // 50.
        EXPECT_TRUE(HasFill(moved, std::min(c.from, c.to), 3)) << c.from << " -> " << c.to;
        EXPECT_EQ(allocator.GetAllocatedBytes(), c.to);
        EXPECT_TRUE(allocator.Contains(moved));
        allocator.Deallocate(moved);
        EXPECT_EQ(allocator.GetAllocationCount(), 0u);
    }
}

TEST(MemoryDefaultAllocator, PeakCountsOnlyBytesLiveAtOnce)
{
    DefaultAllocator allocator("test");
    void* a = allocator.Allocate(100, 16);
    allocator.Deallocate(a);
    a = allocator.Allocate(60, 16);
    // 60 bytes are live here, below the 100 reached before the free.
    EXPECT_EQ(allocator.GetPeakAllocatedBytes(), 100u) << "the freed bytes were allocated again";
    void* b = allocator.Allocate(100, 16);
    EXPECT_EQ(allocator.GetPeakAllocatedBytes(), 160u);
    b = allocator.Reallocate(b, 300, 16);
    // 60 + 300 = 360. Counting the old and the new block of the reallocation together would give
    // 460.
    EXPECT_EQ(allocator.GetPeakAllocatedBytes(), 360u) << "a reallocated block counts once";
    allocator.Deallocate(a);
    allocator.Deallocate(b);
    a = allocator.Allocate(350, 16);
    // Both blocks were freed first, so 350 live bytes stay below the peak of 360.
    EXPECT_EQ(allocator.GetPeakAllocatedBytes(), 360u);
    EXPECT_EQ(allocator.GetAllocatedBytes(), 350u);
    allocator.Deallocate(a);
    EXPECT_EQ(allocator.GetAllocatedBytes(), 0u);
}

// Each thread's blocks are all live at the barrier, so the peak is exactly
// their sum; threads then free each other's blocks, and a second round that
// allocates the same bytes again one thread at a time leaves the peak alone.
TEST(MemoryDefaultAllocator, ThreadsAllocatingAtOnceKeepExactStatistics)
{
    constexpr int kThreads = 4;
    constexpr int kBlocks = 500;
    DefaultAllocator allocator("test");
    std::vector<std::vector<void*>> blocks(kThreads, std::vector<void*>(kBlocks));
    // Sizes run from 1 to 900 and depend on the indices alone, so the main thread can add up the
    // exact total before any thread starts. Thread 1, block 1 gets 1 + 168 = 169 bytes.
    const auto sizeOf = [](int t, int i) { return static_cast<size_t>(1 + (t * 131 + i * 37) % 900); };
    size_t total = 0;
    for (int t = 0; t < kThreads; ++t)
    {
        for (int i = 0; i < kBlocks; ++i)
            total += sizeOf(t, i);
    }
    std::barrier allLive(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kBlocks; ++i)
                blocks[t][i] = allocator.Allocate(sizeOf(t, i), 16);
            // No thread frees before all have allocated. The barrier also makes the pointers
            // written by one thread visible to the neighbour that frees them.
            allLive.arrive_and_wait();
            // Thread t frees the blocks of thread t + 1, and thread 3 those of thread 0, so each
            // block is freed once and by a thread that did not allocate it.
            for (void* ptr : blocks[(t + 1) % kThreads])
                allocator.Deallocate(ptr);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(allocator.GetPeakAllocatedBytes(), total);
    EXPECT_EQ(allocator.GetAllocatedBytes(), 0u);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
    EXPECT_EQ(allocator.GetReservedBytes(), 0u);

    for (int t = 0; t < kThreads; ++t)
    {
        // Joined at once, so the blocks of just one thread are live at a time and their sum stays
        // below the recorded peak.
        std::thread([&, t] {
            for (int i = 0; i < kBlocks; ++i)
                blocks[t][i] = allocator.Allocate(sizeOf(t, i), 16);
            for (void* ptr : blocks[t])
                allocator.Deallocate(ptr);
        }).join();
    }
    EXPECT_EQ(allocator.GetPeakAllocatedBytes(), total);
}

// Threads allocate and free at random, each keeping at most kLive bytes: the
// peak lies between the largest one thread held and the sum of those.
TEST(MemoryDefaultAllocator, PeakOfConcurrentChurnStaysWithinWhatThreadsHeld)
{
    constexpr int kThreads = 4;
    constexpr size_t kLive = 20000;
    DefaultAllocator allocator("test");
    std::vector<size_t> mostHeld(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            // Seeded with the thread's index: each thread draws the same sequence in every run,
            // and only the interleaving differs.
            std::mt19937 random(static_cast<unsigned>(t));
            std::vector<std::pair<void*, size_t>> live;
            size_t held = 0;
            for (int step = 0; step < 20000; ++step)
            {
                const size_t size = 1 + random() % 1000;
                // A request that would pass kLive turns into a free, which keeps `held` within the
                // limit. When nothing is live, the step does nothing.
                if (held + size <= kLive && random() % 2 == 0)
                {
                    live.emplace_back(allocator.Allocate(size, 16), size);
                    held += size;
                    // Each thread writes its own element, and the main thread reads it after the
                    // join, so no lock is needed.
                    mostHeld[t] = std::max(mostHeld[t], held);
                }
                else if (!live.empty())
                {
                    held -= live.back().second;
                    allocator.Deallocate(live.back().first);
                    live.pop_back();
                }
            }
            for (auto [ptr, size] : live)
                allocator.Deallocate(ptr);
        });
    }
    size_t sum = 0;
    for (int t = 0; t < kThreads; ++t)
    {
        threads[t].join();
        sum += mostHeld[t];
    }
    // The bytes one thread held were live together, so the total was at least that large at that
    // moment.
    EXPECT_GE(allocator.GetPeakAllocatedBytes(), *std::max_element(mostHeld.begin(), mostHeld.end()));
    // The threads need not reach their maxima at the same time, so the sum is a bound and not an
    // exact value.
    EXPECT_LE(allocator.GetPeakAllocatedBytes(), sum);
    EXPECT_EQ(allocator.GetAllocatedBytes(), 0u);
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
}

TEST(MemoryDefaultAllocator, BlockTheTableCannotRecordIsRefusedWithTheRegionMessage)
{
    // Declared outside the inner scope so that it outlives the allocator, which reaches it through
    // s_Current. The final count of live blocks is taken after the allocator is gone.
    RegionPerBlockSource source;
    ASSERT_TRUE(source.IsReady());
    const char* regionMessage = "Using memoryadresses from more that 16GB of memory";
    {
        OrvexDefaultAllocator<RegionPerBlockSource> allocator("test");
        std::vector<void*> blocks;
        // Each block lands in a 4 GiB region of its own, so this loop uses up the regions the
        // table can hold.
        for (int i = 0; i < AllocationOwnershipTable::kMaxRegions; ++i)
        {
            blocks.push_back(allocator.Allocate(64, 16));
            ASSERT_NE(blocks.back(), nullptr) << i;
        }
        Fill(blocks[0], 64, 5);
        const size_t allocated = allocator.GetAllocatedBytes();

        // Installed after the allocations that succeed, so the counts cover the two refusals. They
        // add up: 1 after the first, 2 after the second.
        LogCapture capture;
        EXPECT_EQ(allocator.Allocate(64, 16), nullptr);
        EXPECT_EQ(capture.Count(regionMessage), 1) << capture.Text();
        EXPECT_EQ(source.LiveBlocks(), AllocationOwnershipTable::kMaxRegions) << "the refused block went back";
        EXPECT_EQ(allocator.GetAllocatedBytes(), allocated);

        // A move to an address in a new region is refused the same way and
        // leaves the block where it was, still the allocator's.
        EXPECT_EQ(allocator.Reallocate(blocks[0], 1000, 16), nullptr);
        EXPECT_EQ(capture.Count(regionMessage), 2) << capture.Text();
        ASSERT_TRUE(allocator.Contains(blocks[0]));
        EXPECT_EQ(allocator.GetPtrSize(blocks[0]), 64u);
        // Reading the old bytes also shows that the block was not given back: the source removes
        // access on Free, so the read would fault.
        EXPECT_TRUE(HasFill(blocks[0], 64, 5));
        EXPECT_EQ(allocator.GetAllocatedBytes(), allocated);

        for (void* block : blocks)
            allocator.Deallocate(block);
    }
    EXPECT_EQ(source.LiveBlocks(), 0);
}

TEST(MemoryOwnershipTable, RefusesOneRegionMoreThanItHolds)
{
    AllocationOwnershipTable table;
    // The region number forms the address bits from 32 up. The addresses are made up, which works
    // because the table is only asked about their values.
    for (uint64_t region = 1; region <= AllocationOwnershipTable::kMaxRegions; ++region)
        ASSERT_TRUE(table.Insert(reinterpret_cast<void*>(region << 32 | 0x1230)));
    const void* beyond = reinterpret_cast<void*>(uint64_t(AllocationOwnershipTable::kMaxRegions + 1) << 32);
    EXPECT_FALSE(table.Insert(beyond));
    EXPECT_FALSE(table.Contains(beyond));
    // The refusal must leave the regions already held as they were.
    EXPECT_TRUE(table.Contains(reinterpret_cast<void*>(uint64_t(1) << 32 | 0x1230)));
}

TEST(MemoryOwnershipTable, ReleasesEmptiedLeavesButKeepsInnerNodes)
{
    AllocationOwnershipTable table;
    // The two addresses are 32 bytes apart and share a leaf, so inserting the second adds no
    // bookkeeping.
    const void* a = reinterpret_cast<void*>(0x7000'0000'0010ull);
    const void* b = reinterpret_cast<void*>(0x7000'0000'0030ull);
    table.Insert(a);
    const size_t withLeaf = table.GetBookkeepingBytes();
    table.Insert(b);
    EXPECT_EQ(table.GetBookkeepingBytes(), withLeaf);
    table.Remove(a);
    EXPECT_TRUE(table.Contains(b));
    table.Remove(b);
    // The drop is exactly one leaf, so the inner nodes above it still count. Removing the first
    // address alone freed nothing, as the leaf still held the second.
    EXPECT_EQ(table.GetBookkeepingBytes(), withLeaf - sizeof(AllocationOwnershipTable::Leaf));
    EXPECT_FALSE(table.Contains(a));
    table.Insert(a);
    EXPECT_EQ(table.GetBookkeepingBytes(), withLeaf) << "a leaf filled again counts again";
    EXPECT_TRUE(table.Contains(a));
    // The leaf that is filled again must not bring back an entry from before it was emptied.
    EXPECT_FALSE(table.Contains(b));
}

// Bytes freed under one 32 MiB node are credit there; allocations elsewhere
// must not pass the peak unnoticed while that credit exists. The test's
// blocks carry their size in their address bits 4 to 15.
TEST(MemoryOwnershipTable, PeakStaysExactWhenCreditSitsInAnotherNode)
{
    // The node number goes in from bit 25, as 32 MiB is 2^25, and the size from bit 4. Sizes must
    // stay below 4096 for sizeOf to read them back: 100 is stored as 0x640.
    const auto block = [](uint64_t node, size_t size) {
        return reinterpret_cast<const void*>(0x7000'0000'0000ull + (node << 25) + (size << 4));
    };
    const auto sizeOf = [](const void* ptr) -> size_t { return (reinterpret_cast<uintptr_t>(ptr) >> 4) & 0xFFF; };
    AllocationOwnershipTable table;
    table.Insert(block(0, 100), 100);
    table.Remove(block(0, 100), sizeOf);
    table.Insert(block(1, 60), 60);
    // 60 bytes are live in node 1, while the 100 freed in node 0 still set the peak.
    EXPECT_EQ(table.GetPeakAllocatedBytes(), 100u);
    table.Insert(block(0, 100), 100);
    // 60 + 100 = 160, a new peak reached in the node that holds the credit.
    EXPECT_EQ(table.GetPeakAllocatedBytes(), 160u);
    table.Remove(block(1, 60), sizeOf);
    table.Insert(block(2, 50), 50);
    // 160 - 60 + 50 = 150 live bytes, so the peak stays.
    EXPECT_EQ(table.GetPeakAllocatedBytes(), 160u);
    table.Insert(block(1, 20), 20);
    // 150 + 20 = 170 passes the old peak by 10, even though node 1 had 60 bytes freed and takes
    // back just 20.
    EXPECT_EQ(table.GetPeakAllocatedBytes(), 170u);
    EXPECT_EQ(table.GetAllocatedBytes(), 170u);
}

// Two threads fill one 32 MiB node at once, then each frees the other's
// blocks, round after round: the node passes from thread to thread, each
// long enough to be entered without its lock, and no block may be missed.
TEST(MemoryOwnershipTable, ThreadsTakingANodeFromEachOtherFindEveryBlock)
{
    constexpr int kBlocks = 1000;
    constexpr int kRounds = 20;
    constexpr size_t kSize = 8;
    const auto block = [](int thread, int i) {
        // The threads take alternate 16-byte slots, so their entries are interleaved throughout.
        // The 2000 slots span 32000 bytes, well inside one node.
        return reinterpret_cast<const void*>(0x7000'0000'0000ull + 16 * (2 * i + thread));
    };
    const auto sizeOf = [](const void*) { return kSize; };
    AllocationOwnershipTable table;
    std::barrier round(2);
    std::atomic<int> missed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
    {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r)
            {
                for (int i = 0; i < kBlocks; ++i)
                    table.Insert(block(t, i), kSize);
                // Both threads have inserted their blocks before either removes the other's.
                round.arrive_and_wait();
                for (int i = 0; i < kBlocks; ++i)
                {
                    // A miss is either a block that the other thread inserted and this one cannot
                    // remove, or one still found after its removal.
                    if (!table.Remove(block(1 - t, i), sizeOf) || table.Contains(block(1 - t, i)))
                        missed.fetch_add(1);
                }
                // Without this second wait a thread could insert a block again for the next round
                // while the other is still removing it from this one.
                round.arrive_and_wait();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(missed.load(), 0);
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_EQ(table.GetAllocatedBytes(), 0u);
    // At the first barrier of each round all 2 * 1000 blocks of 8 bytes are live, 16000 in total,
    // and no round goes beyond that.
    EXPECT_EQ(table.GetPeakAllocatedBytes(), 2 * kBlocks * kSize);
}

TEST(MemoryDynamicHeap, SmallRequestsShareAPoolThatGoesBackWhenEmpty)
{
    DynamicHeap heap(kPoolSize, 0, true, "test");
    void* a = heap.Allocate(100, 16);
    void* b = heap.Allocate(3000, 64);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
    // Both requests together reserve one pool, so the second was placed beside the first.
    EXPECT_EQ(heap.GetReservedBytes(), kPoolSize);
    EXPECT_EQ(heap.GetAllocationCount(), 2u);
    // A lower bound, as the heap may give a block more than was asked for.
    EXPECT_GE(heap.GetPtrSize(a), 100u);
    EXPECT_TRUE(heap.Contains(a));
    EXPECT_TRUE(heap.CheckIntegrity());

    heap.Deallocate(a);
    EXPECT_EQ(heap.GetReservedBytes(), kPoolSize);
    heap.Deallocate(b);
    EXPECT_EQ(heap.GetReservedBytes(), 0u) << "the last free returns the pool";
    EXPECT_EQ(heap.GetAllocatedBytes(), 0u);
    // The pool is gone by now, so the answer must come from the heap's records and not from memory
    // near the pointer.
    EXPECT_FALSE(heap.Contains(a));
}

TEST(MemoryDynamicHeap, PoolSizedRequestsBecomeLargeBlocks)
{
    DynamicHeap heap(kPoolSize, 0, true, "test");
    // A request of exactly the pool size is the smallest this test expects to be served outside
    // the pools.
    char* large = static_cast<char*>(heap.Allocate(kPoolSize, 16));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(heap.GetAllocatedBytes(), kPoolSize);
    EXPECT_EQ(heap.GetReservedBytes(), kPoolSize) << "no pool was created";
    EXPECT_EQ(heap.GetPtrSize(large), kPoolSize);
    EXPECT_TRUE(heap.Contains(large));
    EXPECT_FALSE(heap.Contains(large + 16)) << "large blocks are known by their returned pointer only";
    EXPECT_TRUE(heap.TryDeallocate(large));
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
    EXPECT_EQ(heap.GetAllocationCount(), 0u);
}

// A system source that refuses every request above 1 MiB and serves the rest.
struct RefusingLargeSource
{
    static void* Malloc(size_t size) { return size > kPoolSize ? nullptr : std::malloc(size); }
    static void* Realloc(void* ptr, size_t size) { return size > kPoolSize ? nullptr : std::realloc(ptr, size); }
    static void Free(void* ptr) { std::free(ptr); }
};

TEST(MemoryDynamicHeap, RefusedLargeBlockIsProbedFiveTimesThenReported)
{
    DynamicHeapAllocator<RefusingLargeSource> heap(kPoolSize, 0, true, "test");
    LogCapture capture;
    EXPECT_EQ(heap.Allocate(2 * kPoolSize, 16), nullptr);
    const std::string size = std::to_string(2 * kPoolSize);
    std::vector<std::string> expected;
    // The source refuses the 2 MiB request each time. Four numbered probe messages come first and
    // the fifth message reports the failure, so the loop stops at 4.
    for (int probe = 1; probe <= 4; ++probe)
        expected.push_back("DynamicHeapAllocator allocation probe " + std::to_string(probe) +
                           " failed - Could not get memory for large allocation " + size + ".\n");
    expected.push_back("DynamicHeapAllocator out of memory - Could not get memory for large allocation " + size +
                       "!\n");
    // Compares the whole log, so an extra, missing or reordered message fails the test as well.
    EXPECT_EQ(capture.Lines(), expected);
    EXPECT_EQ(heap.GetAllocationCount(), 0u);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
    EXPECT_EQ(heap.GetAllocatedBytes(), 0u);
}

TEST(MemoryDynamicHeap, TryDeallocateAnswersWhetherItOwnedTheBlock)
{
    DynamicHeap heap(kPoolSize, 0, true, "test");
    // Null counts as handled, so a caller trying several allocators in turn can stop here.
    EXPECT_TRUE(heap.TryDeallocate(nullptr));
    void* foreign = std::malloc(32);
    EXPECT_FALSE(heap.TryDeallocate(foreign));
    std::free(foreign);
}

TEST(MemoryDynamicHeap, ReallocateMovesBetweenPoolAndLargeBlocksKeepingContents)
{
    DynamicHeap heap(kPoolSize, 0, true, "test");
    void* ptr = heap.Allocate(1000, 16);
    Fill(ptr, 1000, 9);
    // Twice the pool size forces the block out of its pool. It was the pool's only block, so the
    // pool is returned.
    ptr = heap.Reallocate(ptr, 2 * kPoolSize, 16);
    ASSERT_NE(ptr, nullptr);
    EXPECT_TRUE(HasFill(ptr, 1000, 9));
    EXPECT_EQ(heap.GetReservedBytes(), 2 * kPoolSize) << "the emptied pool went back";
    // Back from a large block to a pool, where just the first 500 of the original 1000 bytes can
    // survive.
    ptr = heap.Reallocate(ptr, 500, 32);
    ASSERT_NE(ptr, nullptr);
    EXPECT_TRUE(HasFill(ptr, 500, 9));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ptr) % 32, 0u);
    // Reallocating to zero bytes frees the block and returns null; the counts below confirm that
    // nothing is left.
    EXPECT_EQ(heap.Reallocate(ptr, 0, 16), nullptr);
    EXPECT_EQ(heap.GetAllocationCount(), 0u);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
}

TEST(MemoryDynamicHeap, ManyBlocksSpillIntoFurtherPools)
{
    DynamicHeap heap(64 * 1024, 0, true, "test");
    std::vector<void*> blocks;
    // 64 blocks of 4000 bytes are 256000 bytes, more than three pools of 65536 can hold. Each
    // block has its own seed, so overlapping blocks would spoil each other's pattern.
    for (int i = 0; i < 64; ++i)
    {
        blocks.push_back(heap.Allocate(4000, 16));
        Fill(blocks.back(), 4000, static_cast<uint8_t>(i));
    }
    EXPECT_GT(heap.GetReservedBytes(), 64u * 1024u);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_TRUE(HasFill(blocks[i], 4000, static_cast<uint8_t>(i)));
        heap.Deallocate(blocks[i]);
    }
    // Every block is freed by now, so all the pools must have gone back, not just the last one.
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
}

TEST(MemoryIphoneNewLabelAllocator, KnowsExactlyItsOwnBlocks)
{
    IphoneNewLabelAllocator allocator;
    EXPECT_STREQ(allocator.GetName(), "IOS new_delete");
    char* ptr = static_cast<char*>(allocator.Allocate(200, 16));
    ASSERT_NE(ptr, nullptr);
    EXPECT_TRUE(allocator.Contains(ptr));
    EXPECT_FALSE(allocator.Contains(ptr + 16));
    // malloc_usable_size accepts only a pointer that the C library handed out, so the allocator
    // returns the C library's block itself, with no header in front.
    EXPECT_EQ(allocator.GetPtrSize(ptr), malloc_usable_size(ptr));
    EXPECT_EQ(allocator.GetAllocatedBytes(), malloc_usable_size(ptr));

    // This block comes straight from malloc, so telling it apart takes the allocator's own
    // records. TryDeallocate must leave it alone, as it is freed right below.
    void* foreign = std::malloc(200);
    EXPECT_FALSE(allocator.Contains(foreign));
    EXPECT_FALSE(allocator.TryDeallocate(foreign));
    std::free(foreign);

    allocator.Deallocate(ptr);
    EXPECT_FALSE(allocator.Contains(ptr));
    EXPECT_EQ(allocator.GetAllocationCount(), 0u);
    EXPECT_EQ(allocator.GetAllocatedBytes(), 0u);
}

// Block sizes are the C library's: at least what was asked for.
TEST(MemoryIphoneNewLabelAllocator, ReallocateKeepsContentsForEveryAlignment)
{
    // One allocator serves all three alignments, so the statistics carry over from one pass to the
    // next.
    IphoneNewLabelAllocator allocator;
    size_t largest = 0;
    for (int alignment : {8, 16, 64})
    {
        void* ptr = allocator.Allocate(100, alignment);
        Fill(ptr, 100, 1);
        void* grown = allocator.Reallocate(ptr, 10000, alignment);
        ASSERT_NE(grown, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % alignment, 0u);
        EXPECT_TRUE(HasFill(grown, 100, 1));
        const size_t size = allocator.GetPtrSize(grown);
        EXPECT_EQ(size, malloc_usable_size(grown));
        EXPECT_GE(size, 10000u);
        // The block of 100 bytes must no longer be counted once it has been reallocated.
        EXPECT_EQ(allocator.GetAllocatedBytes(), size);
        EXPECT_EQ(allocator.GetAllocationCount(), 1u);
        largest = std::max(largest, size);
        allocator.Deallocate(grown);
    }
    EXPECT_EQ(allocator.GetAllocatedBytes(), 0u);
    // One block is live at a time, so the peak is the largest single block. It would be higher if
    // a reallocation counted the old and new blocks together.
    EXPECT_EQ(allocator.GetPeakAllocatedBytes(), largest);
}
