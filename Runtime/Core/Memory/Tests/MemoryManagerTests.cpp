/*
 * Checks the memory manager through its entry points: which allocator a label leads to, what null,
 * zero-sized and impossible requests give, and how a block gets back to the allocator that holds
 * it. Tests allocate by label, then question the allocators behind the manager by name, counter or
 * address. The started manager is shared by the whole process, so its counters are compared with
 * values read beforehand, not with fixed numbers. Shutdown tests run in a child process, one test
 * builds a private manager that is never started, and the last one passes blocks between threads.
 */
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/Tests/MemoryTestSupport.h"
#include "Runtime/Core/Threads/Thread.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Allocated during static initialisation, before the manager starts, and freed
// by the test that takes it.
void* s_BlockFromBeforeStartup = AllocateWithLabel(48, 16, kMemDefault);

MemoryManager& Manager()
{
    return GetMemoryManager();
}

} // namespace

TEST(MemoryLabels, NamesFollowTheLabelTable)
{
    EXPECT_STREQ(GetMemoryLabelName(kMemDefault), "Default");
    EXPECT_STREQ(GetMemoryLabelName(kMemNewDelete), "NewDelete");
    EXPECT_STREQ(GetMemoryLabelName(kMemBaseObject), "BaseObject");
    EXPECT_STREQ(GetMemoryLabelName(kMemString), "String");
    EXPECT_STREQ(GetMemoryLabelName(kMemTempAlloc), "TempAlloc");
    EXPECT_STREQ(GetMemoryLabelName(kMemSketchUp), "SketchUp");
    // kMemLabelCount is one past the last label in the table, so this covers the name given to
    // values the table does not hold.
    EXPECT_STREQ(GetMemoryLabelName(MemoryLabel(kMemLabelCount)), "Custom");
}

TEST(MemoryManager, RoutesLabelsToTheirAllocators)
{
    struct Route
    {
        MemoryLabel label;
        const char* allocator;
    };
    // Several labels share one allocator, so the names repeat. The last row lies beyond the label
    // table and must be routed like kMemDefault instead of reading past the end.
    const Route routes[] = {
        {kMemDefault, "ALLOC_DEFAULT"},
        {kMemString, "ALLOC_DEFAULT"},
        {kMemTempOverflow, "ALLOC_DEFAULT"},
        {kMemTempAlloc, "ALLOC_TEMP_THREAD"},
        {kMemTempJobAlloc, "ALLOC_TEMP_JOB"},
        {kMemNewDelete, "IOS new_delete"},
        {kMemBaseObject, "ALLOC_GAMEOBJECT"},
        {kMemTexture, "ALLOC_GFX"},
        {kMemVertexData, "ALLOC_GFX"},
        {kMemMemoryProfilerString, "ALLOC_PROFILER"},
        {MemoryLabel(kMemLabelCount + 3), "ALLOC_DEFAULT"},
    };
    // The routes hold only once the manager has started. Before that the fallback heap serves all
    // labels, and each row below would fail for the same reason.
    ASSERT_TRUE(Manager().IsActive());
    for (const Route& route : routes)
        EXPECT_STREQ(Manager().GetAllocator(route.label)->GetName(), route.allocator) << route.label;
}

TEST(MemoryManager, SizeZeroAndSmallAlignmentsStillGiveAlignedBlocks)
{
    // Each pair is the alignment asked for and the one the block must have. 0 and 1 are raised to
    // 16 and 24 to 32, while 48 stays 48 although it is not a power of two.
    const int cases[][2] = {{0, 16}, {1, 16}, {16, 16}, {24, 32}, {32, 32}, {48, 48}, {64, 64}, {256, 256}};
    for (const auto& c : cases)
    {
        for (MemoryLabel label : {kMemDefault, kMemTempAlloc, kMemTempJobAlloc, kMemNewDelete})
        {
            // The C library only aligns to powers of two.
            if (label == kMemNewDelete && (c[1] & (c[1] - 1)) != 0)
                continue;
            // The row with alignment 0 also asks for 0 bytes, which must still give a usable
            // pointer and not null. The other rows ask for 40 bytes, which is not a multiple of
            // any alignment in the table.
            void* ptr = AllocateWithLabel(c[0] == 0 ? 0 : 40, c[0], label);
            ASSERT_NE(ptr, nullptr);
            // The remainder is used instead of a bit mask because a mask such as c[1] - 1 gives
            // wrong answers for 48.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(ptr) % c[1], 0u) << "alignment " << c[0] << " label " << label;
            FreeWithLabel(ptr, label);
        }
    }
}

TEST(MemoryManager, ReallocateOfNullAllocatesAndToZeroFrees)
{
    BaseAllocator* gfx = Manager().GetAllocator(kMemTexture);
    // Other graphics blocks may be alive at this point, so the test follows the change in the
    // count: up by one after the first call, back to the start after the second.
    const uint32_t before = gfx->GetAllocationCount();
    void* ptr = ReallocateWithLabel(nullptr, 64, 16, kMemTexture);
    EXPECT_EQ(gfx->GetAllocationCount(), before + 1);
    EXPECT_TRUE(gfx->Contains(ptr));
    // A new size of zero frees the block and returns null, so no FreeWithLabel follows; one on ptr
    // would free it twice.
    EXPECT_EQ(ReallocateWithLabel(ptr, 0, 16, kMemTexture), nullptr);
    EXPECT_EQ(gfx->GetAllocationCount(), before);
}

TEST(MemoryManager, FreeingNullDoesNothingUnderAnyLabel)
{
    // Runs two values past the table, so that null is also accepted under labels that have no
    // entry of their own.
    for (int label = 0; label < kMemLabelCount + 2; ++label)
        FreeWithLabel(nullptr, MemoryLabel(label));
}

TEST(MemoryManager, ReallocateUnderAnotherLabelMovesTheBlockToThatLabel)
{
    char* ptr = static_cast<char*>(AllocateWithLabel(100, 16, kMemBaseObject));
    std::memset(ptr, 0x3C, 100);
    // The label names where the block should end up, not where it is now. The manager has to find
    // the current owner by itself, copy the contents and release the old block there.
    char* moved = static_cast<char*>(ReallocateWithLabel(ptr, 300, 16, kMemTexture));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(Manager().FindOwningAllocator(moved), Manager().GetAllocator(kMemTexture));
    // ptr is dangling by now. It is used just as an address for the lookup and must not be read.
    EXPECT_FALSE(Manager().GetAllocator(kMemBaseObject)->Contains(ptr));
    EXPECT_EQ(moved[0], 0x3C);
    // Index 99 is the last of the 100 bytes that were filled. The bytes from 100 to 299 are new
    // and hold nothing the test could expect.
    EXPECT_EQ(moved[99], 0x3C);
    FreeWithLabel(moved, kMemTexture);
}

// Every pair frees a block under a label whose allocator does not hold it; the
// real owner must get it back and the wrong allocator must stay untouched.
TEST(MemoryManager, BlockFreedUnderTheWrongLabelGoesBackToItsOwner)
{
    struct Case
    {
        MemoryLabel allocatedAs;
        MemoryLabel freedAs;
    };
    const Case cases[] = {
        {kMemDefault, kMemTempJobAlloc}, {kMemNewDelete, kMemTempJobAlloc}, {kMemBaseObject, kMemTempOverflow},
        {kMemDefault, kMemTempAlloc},    {kMemTexture, kMemNewDelete},      {kMemNewDelete, kMemDefault},
        {kMemTempAlloc, kMemDefault},    {kMemTempAlloc, kMemTempJobAlloc},
    };
    for (const Case& c : cases)
    {
        void* ptr = AllocateWithLabel(80, 16, c.allocatedAs);
        // The owner is looked up by address while the block is alive, because after the free no
        // allocator would claim it. For TempAlloc blocks this is the allocator that fronts the
        // stacks of all threads.
        BaseAllocator* owner = Manager().FindOwningAllocator(ptr);
        ASSERT_NE(owner, nullptr);
        const size_t ownerBytes = owner->GetAllocatedBytes();
        // The C library's blocks under NewDelete count the bytes it gave, at least those asked for.
        const size_t blockBytes = owner->GetPtrSize(ptr);
        // Exactly 80 cannot be required because of the NewDelete rows. The check below therefore
        // subtracts the size the owner itself reports, read before the block is freed.
        EXPECT_GE(blockBytes, 80u);
        FreeWithLabel(ptr, c.freedAs);
        EXPECT_EQ(owner->GetAllocatedBytes(), ownerBytes - blockBytes) << c.allocatedAs << " freed as " << c.freedAs;
    }
}

TEST(MemoryManager, JobBlockFreedUnderTempOverflowIsReleasedByTheJobAllocator)
{
    void* ptr = AllocateWithLabel(80, 16, kMemTempJobAlloc);
    EXPECT_EQ(AllocationMarker(ptr), 0xCACEF00Du);
    FreeWithLabel(ptr, kMemTempOverflow);
    EXPECT_EQ(AllocationMarker(ptr), 0xCDCDCDCDu) << "job blocks stay mapped, so the freed marker can be read";
}

TEST(MemoryManager, BlockFromBeforeStartupGoesBackToTheFallbackHeap)
{
    BaseAllocator* fallback = Manager().GetFallbackAllocator();
    // The static block can be freed once; a repeated run takes a block from
    // the fallback heap itself, as the manager did before it started.
    void* block = std::exchange(s_BlockFromBeforeStartup, nullptr);
    // Null here means that an earlier run in this process already took the static block; the
    // exchange above leaves null behind so that it is not freed twice.
    if (block == nullptr)
        block = fallback->Allocate(48, 16);
    // kMemDefault now leads to ALLOC_DEFAULT, yet the block lies in the fallback heap.
    // Establishing this first shows that the free below has to go by the address and not by the
    // label.
    ASSERT_EQ(Manager().FindOwningAllocator(block), fallback);
    const uint32_t before = fallback->GetAllocationCount();
    FreeWithLabel(block, kMemDefault);
    EXPECT_EQ(fallback->GetAllocationCount(), before - 1);
}

TEST(MemoryManager, AllocatorsThatAreNotStartedServeEverythingFromTheFallbackHeap)
{
    // The extra alignof(MemoryManager) bytes leave room to move the start up to an aligned
    // address. With an alignment of 16 and a buffer at remainder 8 the offset is 8; at remainder 0
    // it is a full 16, which still fits.
    auto storage = std::make_unique<unsigned char[]>(sizeof(MemoryManager) + alignof(MemoryManager));
    void* aligned =
        storage.get() + (alignof(MemoryManager) - reinterpret_cast<uintptr_t>(storage.get()) % alignof(MemoryManager));
    // Placement new builds the object inside the buffer. The buffer's owner knows nothing of it,
    // so the destructor has to be called by hand at the end, before the storage goes away.
    MemoryManager* manager = new (aligned) MemoryManager();
    EXPECT_FALSE(manager->IsActive());
    BaseAllocator* fallback = manager->GetFallbackAllocator();
    for (MemoryLabel label : {kMemDefault, kMemTempAlloc, kMemNewDelete, kMemTempJobAlloc})
    {
        void* ptr = manager->Allocate(10, 16, label, 0, __FILE__, __LINE__);
        EXPECT_EQ(manager->FindOwningAllocator(ptr), fallback);
        // Growing from 10 to 5000 bytes must also stay in the fallback heap, whatever the label.
        // The returned pointer replaces ptr, as the block may have moved.
        ptr = manager->Reallocate(ptr, 5000, 16, label, 0, __FILE__, __LINE__);
        EXPECT_TRUE(fallback->Contains(ptr));
        manager->Deallocate(ptr, label);
    }
    // An exact zero can be expected here, unlike in the tests on the shared manager, because this
    // manager was built above and each of its blocks was freed in the loop.
    EXPECT_EQ(fallback->GetAllocationCount(), 0u);
    EXPECT_EQ(manager->GetDedicatedFallbackBlockCount(), 0) << "no label is dedicated before start-up";
    manager->~MemoryManager();
}

TEST(MemoryManager, OutOfMemoryIsReportedWithTheOverview)
{
    // Adding as little as five bytes to this size wraps round to 0. An allocator that added room
    // for its header unchecked would end up with a tiny request and succeed.
    const size_t impossible = SIZE_MAX - 4;
    LogCapture capture;
    EXPECT_EQ(AllocateWithLabel(impossible, 16, kMemDefault, kAllocateMayFail), nullptr);
    EXPECT_EQ(capture.Text(), "") << "may-fail requests fail silently";

    // Alignment 1 is asked for, but the message must show 16, the value after the minimum is
    // applied. File and line are passed by hand so that the expected text does not depend on where
    // this call stands.
    EXPECT_EQ(AllocateWithLabel(impossible, 1, kMemString, kAllocateOptionNone, "Strings.cpp", 42), nullptr);
    const std::string expectedStart = "Could not allocate memory: System out of memory!\n"
                                      "Trying to allocate: " +
                                      std::to_string(impossible) +
                                      "B with 16 alignment. MemoryLabel: String\n"
                                      "Allocation happend at: Line:42 in Strings.cpp\n"
                                      "Memory overview\n\n[ ALLOC_DEFAULT ] used: ";
    // rfind with position 0 tests for a prefix without searching the rest. The text is compared no
    // further than "used: " because the byte counts that follow depend on what is allocated at the
    // time.
    EXPECT_EQ(capture.Text().rfind(expectedStart, 0), 0u) << capture.Text();
    for (const char* name : {"ALLOC_TEMP_JOB", "IOS new_delete", "ALLOC_GAMEOBJECT", "ALLOC_GFX", "ALLOC_PROFILER"})
        EXPECT_NE(capture.Text().find(std::string("[ ") + name + " ] used: "), std::string::npos) << name;
}

TEST(MemoryManager, MemoryOverviewListsTheRegisteredAllocatorsInOrder)
{
    // Starts with some text so that the check below also shows that the overview is appended and
    // does not replace what was there.
    std::string text = "> ";
    Manager().AppendMemoryOverview(text);
    EXPECT_EQ(text.rfind("> Memory overview\n\n[ ALLOC_DEFAULT ] used: ", 0), 0u);
    EXPECT_EQ(text.find("ALLOC_TEMP_THREAD"), std::string::npos) << "the temporary allocator is not registered";
    size_t previous = 0;
    for (const char* name :
         {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "IOS new_delete", "ALLOC_GAMEOBJECT", "ALLOC_GFX", "ALLOC_PROFILER"})
    {
        const size_t at = text.find(std::string("[ ") + name + " ] used: ");
        // Has to stop the test: npos is the largest size_t, so a missing name would pass the order
        // check below and then make the names after it fail.
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_GE(at, previous) << name;
        previous = at;
    }
    // Each line: name, used, peak and reserved bytes of that allocator.
    BaseAllocator* gfx = Manager().GetAllocator(kMemTexture);
    // Rebuilt from the counters after the overview was taken, so the two agree only as long as no
    // ALLOC_GFX block is allocated or freed in between.
    const std::string gfxLine = "[ ALLOC_GFX ] used: " + std::to_string(gfx->GetAllocatedBytes()) +
                                "B | peak: " + std::to_string(gfx->GetPeakAllocatedBytes()) +
                                "B | reserved: " + std::to_string(gfx->GetReservedBytes()) + "B \n";
    EXPECT_NE(text.find(gfxLine), std::string::npos) << text;
}

TEST(MemoryManager, GlobalOperatorNewUsesTheNewDeleteLabel)
{
    void* ptr = GlobalOperatorNew(0);
    EXPECT_TRUE(Manager().GetAllocator(kMemNewDelete)->Contains(ptr));
    // A request for zero bytes must give a real block. Its reported size is at least 4, so the
    // request is raised before it reaches the C library.
    EXPECT_GE(Manager().GetAllocator(kMemNewDelete)->GetPtrSize(ptr), 4u);
    GlobalOperatorDelete(ptr);
    void* array = GlobalOperatorNewArray(100);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(array) % 16, 0u);
    GlobalOperatorDeleteArray(array);
}

// Cleanup on the main thread stops the whole manager, while on another thread it ends just that
// thread's temporary memory. Afterwards all labels, the temporary ones included, must be served by
// the fallback heap.
TEST(MemoryManager, EveryLabelStillAllocatesAfterTheMainThreadsCleanup)
{
    // Shutdown is final for the process, so it runs in a child process.
    EXPECT_EXIT(
        {
            CleanupThreadMemory();
            bool ok = !GetMemoryManager().IsActive();
            for (int label = 0; label < kMemLabelCount; ++label)
            {
                void* ptr = AllocateWithLabel(64, 16, MemoryLabel(label));
                // The result is gathered in ok and leaves the child as its exit code, since a
                // failed EXPECT in the child would not be counted in the parent. One wrong label
                // keeps ok false to the end.
                ok = ok && GetMemoryManager().FindOwningAllocator(ptr) == GetMemoryManager().GetFallbackAllocator();
                FreeWithLabel(ptr, MemoryLabel(label));
            }
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Follows the counter through three blocks. The job and temp blocks raise it by 2 and the plain
// one by nothing, because kMemDefault is not dedicated. Freeing the job block leaves start + 1,
// and freeing the temp block brings it back to start.
TEST(MemoryManager, FallbackCountsBlocksOfDedicatedLabelsAfterCleanup)
{
    // Shutdown is final for the process, so it runs in a child process.
    EXPECT_EXIT(
        {
            CleanupThreadMemory();
            MemoryManager& manager = GetMemoryManager();
            const int64_t start = manager.GetDedicatedFallbackBlockCount();
            void* job = AllocateWithLabel(64, 16, kMemTempJobAlloc);
            void* temp = AllocateWithLabel(64, 16, kMemTempAlloc);
            void* plain = AllocateWithLabel(64, 16, kMemDefault);
            bool ok = manager.GetDedicatedFallbackBlockCount() == start + 2;
            FreeWithLabel(plain, kMemDefault);
            FreeWithLabel(job, kMemTempJobAlloc);
            ok = ok && manager.GetDedicatedFallbackBlockCount() == start + 1;
            FreeWithLabel(temp, kMemTempAlloc);
            ok = ok && manager.GetDedicatedFallbackBlockCount() == start;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Job memory and heap blocks are handed between threads: each thread frees the
// blocks the previous one allocated, while using its own temporary memory.
TEST(MemoryManager, ThreadsFreeEachOthersBlocks)
{
    constexpr int kThreads = 4;
    constexpr int kBlocks = 2000;
    const MemoryLabel labels[] = {kMemDefault, kMemNewDelete, kMemTempJobAlloc, kMemBaseObject};
    // Sized in full before the threads start, so that a thread just writes its own slots and no
    // vector is resized while others use it.
    std::vector<std::vector<unsigned char*>> handed(kThreads, std::vector<unsigned char*>(kBlocks));
    std::vector<int> corrupted(kThreads, 0);
    auto work = [&](int t) {
        InitializeThreadMemory();
        for (int i = 0; i < kBlocks; ++i)
        {
            // Gives sizes from 8 to 607: 8 for i = 0, 606 for i = 46 and 19 for i = 47, where the
            // remainder wraps. The freeing threads repeat this formula and the label choice, so
            // all of them have to change together.
            const size_t size = 8 + (i * 13) % 600;
            handed[t][i] = static_cast<unsigned char*>(AllocateWithLabel(size, 16, labels[i % 4]));
            std::memset(handed[t][i], t + 1, size);
            void* scratch = AllocateWithLabel(size, 16, kMemTempAlloc);
            FreeWithLabel(scratch, kMemTempAlloc);
        }
        // Ends this thread's temporary memory while its handed blocks live on. That works because
        // none of their labels is kMemTempAlloc.
        CleanupThreadMemory();
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(work, t);
    for (std::thread& thread : threads)
        thread.join();
    // The joined thread objects are still in the vector. Without this the second join loop would
    // reach them again, and joining a finished std::thread a second time throws.
    threads.clear();
    for (int t = 0; t < kThreads; ++t)
    {
        // t is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and outlives them, as they are joined before the test ends.
        threads.emplace_back([&, t] {
            // Thread 0 takes the blocks of thread 1, and thread 3 wraps round to those of thread
            // 0. No thread gets its own, and no block is freed twice.
            const int source = (t + 1) % kThreads;
            for (int i = 0; i < kBlocks; ++i)
            {
                const size_t size = 8 + (i * 13) % 600;
                for (size_t b = 0; b < size; ++b)
                    corrupted[t] += handed[source][i][b] != source + 1;
                FreeWithLabel(handed[source][i], labels[i % 4]);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(corrupted[t], 0) << t;
}
