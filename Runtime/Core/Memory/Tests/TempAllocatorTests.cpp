/*
 * Tests the memory behind the two temporary labels: the stack allocator a thread owns and the
 * linear allocator shared between threads. Some tests drive a small allocator of their own, where
 * offsets and byte counts can be worked out exactly; others go through the labelled entry points
 * and then ask the calling thread's stack what it recorded. A request that does not fit goes to
 * another allocator, and the tests follow it there and back. A stack thread has to set up its
 * memory first and clean it up last, which RunOnEngineThread does for the tests that use it.
 */
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/StackAllocator.h"
#include "Runtime/Core/Memory/Tests/MemoryTestSupport.h"
#include "Runtime/Core/Memory/ThreadsafeLinearAllocator.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr size_t kKiB = 1024;

// Reads the word eight bytes below a linear allocator's block, just under the marker word. Bit 0
// is set for a block that overflowed, and nine zero low bits mean block 0 without overflow. memcpy
// avoids reading the header through a cast pointer.
uint32_t LocationWord(const void* ptr)
{
    uint32_t word;
    std::memcpy(&word, static_cast<const char*>(ptr) - 8, sizeof(word));
    return word;
}

// Runs `body` on a thread that has its own temporary allocator, as engine threads do.
template<class Body>
void RunOnEngineThread(Body body)
{
    // Capturing body by reference is enough because the thread is joined before this function
    // returns. An ASSERT that fails in the body leaves just the body, so the cleanup after it
    // still runs.
    std::thread thread([&body] {
        InitializeThreadMemory();
        body();
        CleanupThreadMemory();
    });
    thread.join();
}

// Gives the stack of the calling thread, so it must be called on the thread under test. The cast
// is unchecked and relies on the manager keeping a TLSAllocator of StackAllocator under
// kMemTempAlloc.
StackAllocator* CurrentStackAllocator()
{
    auto* tls = static_cast<TLSAllocator<StackAllocator>*>(GetMemoryManager().GetAllocator(kMemTempAlloc));
    return tls->GetCurrentAllocator();
}
} // namespace

TEST(MemoryStackAllocator, FreedAllocationsBelowTheTopWaitForIt)
{
    StackAllocator stack(4 * kKiB, "test");
    char* first = static_cast<char*>(stack.Allocate(100, 16));
    char* second = static_cast<char*>(stack.Allocate(100, 16));
    char* third = static_cast<char*>(stack.Allocate(100, 16));
    ASSERT_TRUE(first && second && third);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_EQ(stack.GetAllocatedBytes(), 300u);
    // One 16-byte header for each of the three allocations. The padding that follows 100 bytes is
    // not counted.
    EXPECT_EQ(stack.GetBookkeepingBytes(), 48u);

    stack.Deallocate(second);
    // The freed second block is not reused while the third lies above it, so even 8 bytes are
    // placed beyond the third.
    EXPECT_GT(static_cast<char*>(stack.Allocate(8, 16)), third) << "the top is still the third allocation";
}

TEST(MemoryStackAllocator, FreeingInOrderTwoThreeOneEmptiesTheStack)
{
    StackAllocator stack(4 * kKiB, "test");
    char* first = static_cast<char*>(stack.Allocate(100, 16));
    char* second = static_cast<char*>(stack.Allocate(100, 16));
    char* third = static_cast<char*>(stack.Allocate(100, 16));
    stack.Deallocate(second);
    // Pops the third block and, with it, the second, which was freed earlier and has become the
    // top. The first is still live and stops the popping.
    stack.Deallocate(third);
    EXPECT_TRUE(stack.Contains(first));
    stack.Deallocate(first);
    EXPECT_EQ(stack.GetAllocatedBytes(), 0u);
    EXPECT_EQ(stack.GetAllocationCount(), 0u);
    // Getting the first address again shows that the top went back to the start of the block;
    // counters at zero alone would not prove that.
    EXPECT_EQ(stack.Allocate(100, 16), first) << "everything was popped";
}

TEST(MemoryStackAllocator, LargeAlignmentWidensTheHeaderSlot)
{
    StackAllocator stack(4 * kKiB, "test");
    char* a = static_cast<char*>(stack.Allocate(10, 64));
    char* b = static_cast<char*>(stack.Allocate(10, 64));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
    // With a at offset 0, its data ends at 10 and the next boundary is 64. The header needs room
    // below b, so b cannot start there and moves on to 128.
    EXPECT_EQ(b - a, 128) << "a's 10 bytes end before the next 64-byte boundary, then a 64-byte header slot";
    // Still 16 bytes per allocation: the wider slot counts as padding, not as bookkeeping.
    EXPECT_EQ(stack.GetBookkeepingBytes(), 32u);
}

TEST(MemoryStackAllocator, ReallocateGrowsOnlyTheTopInPlace)
{
    StackAllocator stack(4 * kKiB, "test");
    char* lower = static_cast<char*>(stack.Allocate(64, 16));
    char* top = static_cast<char*>(stack.Allocate(64, 16));
    std::memset(lower, 7, 64);
    EXPECT_EQ(stack.Reallocate(top, 1000, 16), top);
    EXPECT_EQ(stack.GetPtrSize(top), 1000u);
    EXPECT_EQ(stack.Reallocate(lower, 32, 16), lower) << "shrinking stays in place";
    // 1000 for the top and 32 for the shrunken lower block.
    EXPECT_EQ(stack.GetAllocatedBytes(), 1032u);
    EXPECT_EQ(stack.GetAllocationCount(), 2u) << "a shrink changes the bytes only";
    // The lower block cannot grow where it is, since the top lies directly above it, so its
    // contents are copied to a new place. The total becomes 1000 + 200, without the 32 bytes of
    // the old copy.
    char* moved = static_cast<char*>(stack.Reallocate(lower, 200, 16));
    EXPECT_NE(moved, lower);
    EXPECT_EQ(moved[0], 7);
    // The last byte that survived the shrink to 32; what follows it is undefined after the move.
    EXPECT_EQ(moved[31], 7);
    EXPECT_EQ(stack.GetAllocatedBytes(), 1200u);
}

TEST(MemoryStackAllocator, OverflowPeakGrowsTheBlockAtFrameMaintenance)
{
    StackAllocator stack(64 * kKiB, "test");
    void* inBlock = stack.Allocate(1000, 16);
    // 100 KiB can never fit into a 64 KiB block, so the whole request goes to the job allocator.
    // The stack still has to answer for it, which is why both Contains checks hold.
    void* spilled = stack.Allocate(100 * kKiB, 16);
    ASSERT_NE(spilled, nullptr);
    EXPECT_EQ(stack.GetOverflowBytes(), 100 * kKiB);
    EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemTempJobAlloc)->Contains(spilled));
    EXPECT_TRUE(stack.Contains(spilled));

    // The overflow is recorded but may not be acted on yet: replacing the block now would leave
    // inBlock pointing into released memory.
    stack.FrameMaintenance(false);
    EXPECT_EQ(stack.GetReservedBytes(), 64 * kKiB) << "blocks grow only with nothing allocated";
    stack.Deallocate(spilled);
    stack.Deallocate(inBlock);
    EXPECT_EQ(stack.GetOverflowBytes(), 0u);
    stack.FrameMaintenance(false);
    // The new block has room for the old 64 KiB and the 100 KiB that spilled, 164 KiB together.
    EXPECT_EQ(stack.GetReservedBytes(), 256 * kKiB);
    stack.FrameMaintenance(false);
    EXPECT_EQ(stack.GetReservedBytes(), 256 * kKiB) << "the peak was consumed";
}

TEST(MemoryStackAllocator, DisownsBlocksThatAreNeitherInTheStackNorSpilled)
{
    StackAllocator stack(4 * kKiB, "test");
    void* foreign = AllocateWithLabel(64, 16, kMemDefault);
    // False tells the caller to look for another owner. The block must be left as it was, so it is
    // freed through its label afterwards.
    EXPECT_FALSE(stack.TryDeallocate(foreign));
    EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemDefault)->Contains(foreign)) << "left to its owner";
    FreeWithLabel(foreign, kMemDefault);
}

TEST(MemoryStackAllocator, SetBlockSizeWaitsForAnEmptyStack)
{
    StackAllocator stack(4 * kKiB, "test");
    void* live = stack.Allocate(16, 16);
    // A refused resize changes nothing. The live pointer lies in the present block and has to stay
    // valid.
    EXPECT_FALSE(stack.SetBlockSize(256 * kKiB));
    EXPECT_EQ(stack.GetReservedBytes(), 4 * kKiB);
    stack.Deallocate(live);
    EXPECT_TRUE(stack.SetBlockSize(256 * kKiB));
    EXPECT_EQ(stack.GetReservedBytes(), 256 * kKiB);
}

TEST(MemoryTempAlloc, ASecondTLSAllocatorIsReported)
{
    // The memory manager holds the one instance.
    LogCapture capture;
    // The report comes from the constructor, so the capture must already be in place when this
    // object is made.
    TLSAllocator<StackAllocator> second("second");
    EXPECT_EQ(capture.Count("Only one instance of the TLS allocator is allowed because of TLS implementation"), 1);
    // Fixes the source line shown in the report; it has to follow if the check moves within its
    // file.
    EXPECT_NE(capture.Text().find("Line: 19)"), std::string::npos) << capture.Text();
    EXPECT_EQ(capture.Levels(), (std::vector<int>{kConsoleError}));
}

TEST(MemoryTempAlloc, EngineThreadStackGrowsAfterOverflowThroughTheManager)
{
    RunOnEngineThread([] {
        StackAllocator* stack = CurrentStackAllocator();
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(stack->GetReservedBytes(), MemoryManager::kThreadTempBlockSize);
        // Larger than the block a thread starts with, so all of it is counted as overflow. It is
        // freed before the maintenance call because a stack that is in use does not grow.
        void* block = AllocateWithLabel(100 * kKiB, 16, kMemTempAlloc);
        EXPECT_EQ(stack->GetOverflowBytes(), 100 * kKiB);
        FreeWithLabel(block, kMemTempAlloc);
        GetMemoryManager().ThreadFrameMaintenance();
        EXPECT_EQ(stack->GetReservedBytes(), 256 * kKiB);
    });
}

TEST(MemoryTempAlloc, SetTempAllocatorSizeResizesTheCallingThreadsBlock)
{
    RunOnEngineThread([] {
        // Takes effect at once because the thread has just started and its stack is empty.
        GetMemoryManager().SetTempAllocatorSize(256 * kKiB);
        EXPECT_EQ(CurrentStackAllocator()->GetReservedBytes(), 256 * kKiB);
    });
}

TEST(MemoryTempAlloc, ThreadWithoutStackAllocatorIsServedByDefault)
{
    // A bare thread that never calls InitializeThreadMemory and so has no stack. TempAlloc
    // requests must still succeed, and the reallocation must stay with the allocator that took
    // over.
    std::thread thread([] {
        void* ptr = AllocateWithLabel(128, 16, kMemTempAlloc);
        ASSERT_NE(ptr, nullptr);
        EXPECT_EQ(GetMemoryManager().FindOwningAllocator(ptr), GetMemoryManager().GetAllocator(kMemDefault));
        void* grown = ReallocateWithLabel(ptr, 4096, 16, kMemTempAlloc);
        EXPECT_EQ(GetMemoryManager().FindOwningAllocator(grown), GetMemoryManager().GetAllocator(kMemDefault));
        FreeWithLabel(grown, kMemTempAlloc);
        // grown has been freed, so it serves just as an address to look up.
        EXPECT_FALSE(GetMemoryManager().GetAllocator(kMemDefault)->Contains(grown));
    });
    thread.join();
}

// The entry points serve TempAlloc inline; the thread's stack allocator must
// see every such allocation as its own, in its statistics and its answers.
TEST(MemoryTempAlloc, EntryPointsKeepTheThreadsStackAllocatorExact)
{
    RunOnEngineThread([] {
        StackAllocator* stack = CurrentStackAllocator();
        char* a = static_cast<char*>(AllocateWithLabel(100, 16, kMemTempAlloc));
        // Zero bytes with zero alignment is served as 1 byte aligned to 16, so that the block has
        // an address of its own.
        char* b = static_cast<char*>(AllocateWithLabel(0, 0, kMemTempAlloc));
        char* c = static_cast<char*>(AllocateWithLabel(10, 64, kMemTempAlloc));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 64, 0u);
        EXPECT_TRUE(stack->Contains(a) && stack->Contains(b) && stack->Contains(c));
        EXPECT_EQ(GetMemoryManager().FindOwningAllocator(b), GetMemoryManager().GetAllocator(kMemTempAlloc));
        // 100 for a, 1 for b and 10 for c. Headers and alignment padding are left out of this sum.
        EXPECT_EQ(stack->GetAllocatedBytes(), 111u);
        EXPECT_EQ(stack->GetAllocationCount(), 3u);
        EXPECT_EQ(stack->GetBookkeepingBytes(), 48u);

        FreeWithLabel(b, kMemTempAlloc);
        // The byte count drops at once, but b's space stays taken until c above it is freed.
        EXPECT_EQ(stack->GetAllocatedBytes(), 110u) << "freed below the top";
        FreeWithLabel(c, kMemTempAlloc);
        // This makes b a live pointer again, which is why it is freed once more on the next line.
        EXPECT_EQ(AllocateWithLabel(1, 16, kMemTempAlloc), b) << "c and the freed b beneath it were popped";
        FreeWithLabel(b, kMemTempAlloc);
        FreeWithLabel(a, kMemTempAlloc);
        EXPECT_EQ(stack->GetAllocatedBytes(), 0u);
        EXPECT_EQ(stack->GetAllocationCount(), 0u);
        // The peak dates from the moment a, b and c were all alive. The later block of 1 byte
        // beside a made just 101.
        EXPECT_EQ(stack->GetPeakAllocatedBytes(), 111u);
        EXPECT_EQ(AllocateWithLabel(100, 16, kMemTempAlloc), a) << "the stack is empty";
        FreeWithLabel(a, kMemTempAlloc);
    });
}

TEST(MemoryTempAlloc, EntryPointsFollowTheBlockWhenItIsReplaced)
{
    RunOnEngineThread([] {
        GetMemoryManager().SetTempAllocatorSize(4 * kKiB);
        StackAllocator* stack = CurrentStackAllocator();
        void* inBlock = AllocateWithLabel(3 * kKiB, 16, kMemTempAlloc);
        // 3 KiB are already in use, so 2 KiB more exceed the 4 KiB block and spill, although they
        // would fit an empty one.
        void* spilled = AllocateWithLabel(2 * kKiB, 16, kMemTempAlloc);
        EXPECT_EQ(stack->GetOverflowBytes(), 2 * kKiB);
        EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemTempJobAlloc)->Contains(spilled));
        FreeWithLabel(spilled, kMemTempAlloc);
        FreeWithLabel(inBlock, kMemTempAlloc);
        GetMemoryManager().ThreadFrameMaintenance();
        ASSERT_EQ(stack->GetReservedBytes(), 8 * kKiB);
        // 5 KiB would not fit the old block. An entry point that still went by the old limits
        // would spill here, and the overflow count would show it.
        void* grown = AllocateWithLabel(5 * kKiB, 16, kMemTempAlloc);
        EXPECT_EQ(stack->GetOverflowBytes(), 0u) << "served from the new block";
        EXPECT_EQ(stack->GetAllocatedBytes(), 5 * kKiB);
        FreeWithLabel(grown, kMemTempAlloc);
    });
}

TEST(MemoryTempAlloc, ThreadAfterCleanupIsServedByDefault)
{
    // After cleanup the thread must behave like one that never had a stack, and not reach for the
    // one it gave up.
    std::thread thread([] {
        InitializeThreadMemory();
        CleanupThreadMemory();
        void* ptr = AllocateWithLabel(64, 16, kMemTempAlloc);
        EXPECT_EQ(GetMemoryManager().FindOwningAllocator(ptr), GetMemoryManager().GetAllocator(kMemDefault));
        FreeWithLabel(ptr, kMemTempAlloc);
    });
    thread.join();
}

// The statistics of a thread's stack are read from other threads while it works.
TEST(MemoryTempAlloc, StatisticsAreReadWhileOtherThreadsAllocate)
{
    BaseAllocator* temp = GetMemoryManager().GetAllocator(kMemTempAlloc);
    // Temporary memory already in use by other threads, such as the main one, is taken out of the
    // sums below.
    const size_t before = temp->GetAllocatedBytes();
    std::atomic<int> started{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
    {
        threads.emplace_back([&] {
            InitializeThreadMemory();
            // Held until the thread stops, so that two threads keep the sum at 2000 or above while
            // the short-lived blocks come and go.
            void* held = AllocateWithLabel(1000, 16, kMemTempAlloc);
            started.fetch_add(1);
            while (!stop.load())
                FreeWithLabel(AllocateWithLabel(48, 16, kMemTempAlloc), kMemTempAlloc);
            FreeWithLabel(held, kMemTempAlloc);
            CleanupThreadMemory();
        });
    }
    // Waits until both held blocks exist. Reading earlier could give 0 or 1000, which the check
    // below does not allow.
    while (started.load() < 2)
        std::this_thread::yield();
    for (int i = 0; i < 1000; ++i)
    {
        const size_t allocated = temp->GetAllocatedBytes() - before;
        // 2000 from the held blocks, plus 48 for each thread that has its small block at that
        // moment: none, one or both. Any other number would be a torn or half-updated reading.
        EXPECT_TRUE(allocated == 2000 || allocated == 2048 || allocated == 2096) << allocated;
    }
    stop.store(true);
    for (std::thread& thread : threads)
        thread.join();
    // Reached once both threads have freed their blocks and cleaned up, so a thread that ended
    // must leave nothing behind in the sum.
    EXPECT_EQ(temp->GetAllocatedBytes(), before);
}

TEST(MemoryLinearAllocator, HeaderRecordsSizeLocationAndLiveness)
{
    ThreadsafeLinearAllocator allocator(4 * kKiB, 4, "test");
    void* ptr = allocator.Allocate(100, 32);
    ASSERT_NE(ptr, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ptr) % 32, 0u);
    EXPECT_EQ(AllocationMarker(ptr), 0xCACEF00Du);
    EXPECT_EQ(allocator.GetPtrSize(ptr), 100u);
    EXPECT_EQ(LocationWord(ptr) & 0x1FF, 0u) << "block 0, not an overflow";
    EXPECT_TRUE(allocator.Contains(ptr));
    EXPECT_EQ(allocator.GetReservedBytes(), 4 * kKiB);
    // The size is counted with the alignment and 15 more bytes, 147 here, unlike the stack
    // allocator, which counts the size alone.
    EXPECT_EQ(allocator.GetAllocatedBytes(), 100u + 32 + 15);
    EXPECT_EQ(allocator.Reallocate(ptr, 60, 16), ptr) << "a smaller request fits where it is";
    allocator.Deallocate(ptr);
    // The block belongs to the allocator's own memory, which outlives the free, so the word below
    // ptr can still be read.
    EXPECT_EQ(AllocationMarker(ptr), 0xCDCDCDCDu);
    EXPECT_EQ(allocator.GetAllocatedBytes(), 0u);
}

TEST(MemoryLinearAllocator, RequestsAsLargeAsABlockOverflowToTempOverflow)
{
    ThreadsafeLinearAllocator allocator(4 * kKiB, 4, "test");
    BaseAllocator* overflowOwner = GetMemoryManager().GetAllocator(kMemTempOverflow);
    const uint32_t countBefore = overflowOwner->GetAllocationCount();
    // With 16 for the alignment and 15 more, this request of 4065 bytes comes to exactly 4096.
    // That is the smallest size that counts as being as large as a block and overflows, even
    // though the allocator is empty.
    void* ptr = allocator.Allocate(4 * kKiB - 16 - 15, 16);
    ASSERT_NE(ptr, nullptr);
    EXPECT_EQ(LocationWord(ptr) & 1, 1u);
    EXPECT_EQ(overflowOwner->GetAllocationCount(), countBefore + 1);
    EXPECT_TRUE(allocator.Contains(ptr));
    EXPECT_TRUE(allocator.TryDeallocate(ptr));
    EXPECT_EQ(overflowOwner->GetAllocationCount(), countBefore);
    // The allocator no longer claims the address once the block went back to TempOverflow, whose
    // count is as before.
    EXPECT_FALSE(allocator.Contains(ptr));
}

TEST(MemoryLinearAllocator, FullBlocksOverflowUntilOneEmpties)
{
    ThreadsafeLinearAllocator allocator(4 * kKiB, 2, "test");
    std::vector<void*> firstBlock, secondBlock;
    // Stops after the request that made the allocator move on. At 500 + 16 + 15 bytes each, seven
    // requests come to 3717 and an eighth would pass 4096.
    while (allocator.GetCurrentBlockIndex() == 0)
        firstBlock.push_back(allocator.Allocate(500, 16));
    // The request that changed the index was itself served from block 1, so it is moved to the
    // list it belongs to. Otherwise freeing the first list would also free a block of the second.
    secondBlock.push_back(firstBlock.back());
    firstBlock.pop_back();
    while (allocator.GetCurrentBlockIndex() == 1)
        secondBlock.push_back(allocator.Allocate(500, 16));
    // For the same reason the last request of this loop is in neither block: both were full, so it
    // overflowed and the index became -1.
    void* overflow = secondBlock.back();
    secondBlock.pop_back();
    EXPECT_EQ(allocator.GetCurrentBlockIndex(), -1);
    EXPECT_EQ(LocationWord(overflow) & 1, 1u);

    // Block 0 can be used again once all its allocations are freed. The second block and the
    // overflow stay alive meanwhile, so they play no part in it.
    for (void* ptr : firstBlock)
        allocator.Deallocate(ptr);
    EXPECT_EQ(allocator.GetCurrentBlockIndex(), 0) << "the emptied block is current again";
    void* reused = allocator.Allocate(500, 16);
    EXPECT_EQ(LocationWord(reused) & 0x1FF, 0u);
    allocator.Deallocate(reused);
    allocator.Deallocate(overflow);
    for (void* ptr : secondBlock)
        allocator.Deallocate(ptr);
    // Two blocks of 4 KiB, as at the start: overflowing did not add a block.
    EXPECT_EQ(allocator.GetReservedBytes(), 8 * kKiB);
}

TEST(MemoryLinearAllocator, ThreadsAllocateAndFreeConcurrentlyWithoutOverlap)
{
    ThreadsafeLinearAllocator allocator(16 * kKiB, 8, "test");
    std::atomic<bool> corrupted{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&allocator, &corrupted, t] {
            // Seeded with the thread number, so a thread makes the same choices in each run; just
            // the interleaving differs.
            std::mt19937 random(static_cast<unsigned>(t));
            std::vector<std::pair<unsigned char*, size_t>> live;
            for (int step = 0; step < 20000; ++step)
            {
                // Holds at most 16 blocks per thread. With a full list, or on an odd number, the
                // step frees a block instead.
                if (live.size() < 16 && random() % 2 == 0)
                {
                    const size_t size = 1 + random() % 700;
                    auto* ptr = static_cast<unsigned char*>(allocator.Allocate(size, 16));
                    // Fills with 1 to 4, a different value for each thread, so that a block
                    // overlapping another thread's shows up when it is checked before the free.
                    std::memset(ptr, t + 1, size);
                    live.emplace_back(ptr, size);
                }
                else if (!live.empty())
                {
                    auto [ptr, size] = live.back();
                    live.pop_back();
                    for (size_t i = 0; i < size; ++i)
                        corrupted = corrupted || ptr[i] != t + 1;
                    allocator.Deallocate(ptr);
                }
            }
            // Frees what is left when the steps run out, which the zero byte count at the end
            // depends on.
            for (auto [ptr, size] : live)
                allocator.Deallocate(ptr);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(corrupted);
    EXPECT_EQ(allocator.GetAllocatedBytes(), 0u);
}
