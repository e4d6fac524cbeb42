/*
 * Exercises TlsfHeap through its public calls on small malloc'd or vector-backed pools: creation
 * limits, merging, alignment, in-place growth, oversized requests, a random workload and the
 * printed walk. The fixture places a heap at the start of a 256 KiB buffer, and its Walk helper
 * summarises the blocks. A typical test changes the heap, compares block counts or contents, then
 * expects CheckIntegrity to report zero errors. Freeing down to a single free block is the usual
 * proof that splitting and merging cancel out.
 */
#include "Runtime/Core/Memory/TlsfHeap.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
class MemoryTlsfPool : public ::testing::Test
{
protected:
    static constexpr size_t kBytes = 256 * 1024;

    void SetUp() override
    {
        m_Memory = std::malloc(kBytes);
        m_Heap = TlsfHeap::Create(m_Memory, kBytes);
        ASSERT_NE(m_Heap, nullptr);
    }
    // The heap object is built inside m_Memory, so releasing the buffer releases it as well;
    // m_Heap needs no delete of its own.
    void TearDown() override { std::free(m_Memory); }

    struct Counts
    {
        int used = 0;
        int free = 0;
        size_t freeBytes = 0;
    };

    // Tallies blocks in address order. The lambda captures nothing, so the counters reach it
    // through userData; freeBytes sums payload sizes and leaves out each block's size word.
    Counts Walk() const
    {
        Counts counts;
        m_Heap->WalkPool(
            [](void*, size_t size, bool used, void* userData) {
                Counts& c = *static_cast<Counts*>(userData);
                (used ? c.used : c.free)++;
                c.freeBytes += used ? 0 : size;
            },
            &counts);
        return counts;
    }

    void* m_Memory = nullptr;
    TlsfHeap* m_Heap = nullptr;
};
} // namespace

TEST(MemoryTlsf, RefusesPoolsBelowTheControlStructureMinimum)
{
    const size_t minimum = TlsfHeap::GetMinimumPoolSize();
    // The control structure (bit maps and 25 x 32 free lists), the first
    // block's and the sentinel's size words, and one smallest block.
    EXPECT_EQ(minimum, 6576u);
    std::vector<char> memory(minimum);
    {
        LogCapture capture;
        EXPECT_EQ(TlsfHeap::Create(memory.data(), minimum - 8), nullptr);
        EXPECT_EQ(capture.Text(), "tlsf_create: Pool size must be at least " + std::to_string(minimum) + " bytes.\n");
    }
    // At exactly the minimum, one 24-byte block remains after the bookkeeping. It is too small to
    // split, so the first Allocate takes all of it and the second finds no free block.
    TlsfHeap* heap = TlsfHeap::Create(memory.data(), minimum);
    ASSERT_NE(heap, nullptr);
    void* ptr = heap->Allocate(24, 8);
    EXPECT_NE(ptr, nullptr) << "the minimum pool holds one smallest block";
    EXPECT_EQ(heap->Allocate(24, 8), nullptr);
    heap->Free(ptr);
    EXPECT_EQ(heap->CheckIntegrity(), 0);
}

TEST_F(MemoryTlsfPool, FreedNeighboursMergeBackIntoOneBlock)
{
    const size_t initialFreeBytes = Walk().freeBytes;
    void* a = m_Heap->Allocate(100, 8);
    void* b = m_Heap->Allocate(200, 8);
    void* c = m_Heap->Allocate(300, 8);
    // 100 is rounded up to the next multiple of 8.
    EXPECT_EQ(TlsfHeap::GetBlockSize(a), 104u);
    EXPECT_EQ(Walk().used, 3);
    m_Heap->Free(a);
    m_Heap->Free(c);
    // c merges with the free tail behind it while a stays separate because b is in use, which
    // leaves two free blocks.
    EXPECT_EQ(Walk().free, 2);
    // Freeing b joins it to both neighbours. The size words between them turn back into payload,
    // so the free byte total returns to its starting value.
    m_Heap->Free(b);
    EXPECT_EQ(Walk().used, 0);
    EXPECT_EQ(Walk().free, 1);
    EXPECT_EQ(m_Heap->CheckIntegrity(), 0);
    EXPECT_EQ(Walk().freeBytes, initialFreeBytes) << "the whole pool is one block again";
}

TEST_F(MemoryTlsfPool, AlignedRequestsAreAlignedAndLeaveAConsistentHeap)
{
    std::vector<void*> blocks;
    for (size_t alignment : {16, 32, 64, 256, 4096})
    {
        for (size_t size : {1, 24, 100, 1000})
        {
            void* ptr = m_Heap->Allocate(size, alignment);
            ASSERT_NE(ptr, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(ptr) % alignment, 0u);
            // Small requests are raised to the minimum block, so size 1 yields 24 bytes; hence the
            // check is for at least the size asked.
            EXPECT_GE(TlsfHeap::GetBlockSize(ptr), size);
            blocks.push_back(ptr);
        }
    }
    EXPECT_EQ(m_Heap->CheckIntegrity(), 0);
    for (void* ptr : blocks)
        m_Heap->Free(ptr);
    EXPECT_EQ(Walk().used, 0);
    EXPECT_EQ(m_Heap->CheckIntegrity(), 0);
}

TEST_F(MemoryTlsfPool, ReallocateGrowsInPlaceOnlyWhenTheNextBlockIsFree)
{
    char* a = static_cast<char*>(m_Heap->Allocate(100, 8));
    std::memset(a, 0x5A, 100);
    EXPECT_EQ(m_Heap->Reallocate(a, 1000, 8), a) << "the rest of the pool follows a";
    // The tail is the sole free block at this point, so b is cut from its front and lands directly
    // behind a.
    char* b = static_cast<char*>(m_Heap->Allocate(100, 8));
    char* moved = static_cast<char*>(m_Heap->Reallocate(a, 5000, 8));
    EXPECT_NE(moved, a) << "b blocks the way";
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(moved[i], 0x5A);
    // 16 is raised to the 24-byte minimum, and the cut-off remainder merges with whatever free
    // space follows it.
    EXPECT_EQ(m_Heap->Reallocate(moved, 16, 8), moved) << "shrinking stays in place";
    EXPECT_EQ(m_Heap->CheckIntegrity(), 0);
    m_Heap->Free(b);
    m_Heap->Free(moved);
    EXPECT_EQ(Walk().free, 1);
}

TEST_F(MemoryTlsfPool, RejectsRequestsLargerThanItsClasses)
{
    // The first request hits the size limit of the classes. The second is a legal size, but the
    // pool's one block is smaller than kBytes because the control structure is taken out of the
    // same buffer.
    EXPECT_EQ(m_Heap->Allocate(size_t(1) << 32, 8), nullptr);
    EXPECT_EQ(m_Heap->Allocate(kBytes, 8), nullptr);
    EXPECT_EQ(m_Heap->CheckIntegrity(), 0);
}

TEST_F(MemoryTlsfPool, RandomWorkloadKeepsDataAndStructureIntact)
{
    struct Live
    {
        unsigned char* ptr;
        size_t size;
        unsigned char tag;
    };
    // The fixed seed makes a failure repeatable, and the step number in the assertion message
    // locates it.
    std::mt19937 random(1234);
    std::vector<Live> live;
    for (int step = 0; step < 4000; ++step)
    {
        const unsigned op = random() % 3;
        // An empty list forces an allocation, which also keeps the modulo by live.size() below
        // from dividing by zero.
        if (op == 0 || live.empty())
        {
            const size_t size = 1 + random() % 3000;
            const size_t alignment = size_t(8) << (random() % 4);
            auto* ptr = static_cast<unsigned char*>(m_Heap->Allocate(size, alignment));
            if (ptr == nullptr)
                continue;
            ASSERT_EQ(reinterpret_cast<uintptr_t>(ptr) % alignment, 0u);
            const unsigned char tag = static_cast<unsigned char>(step);
            std::memset(ptr, tag, size);
            live.push_back({ptr, size, tag});
            continue;
        }
        const size_t index = random() % live.size();
        Live& block = live[index];
        // Checking the tag before each free or resize reveals an overlap with another block or
        // heap bookkeeping written into live data.
        for (size_t i = 0; i < block.size; ++i)
            ASSERT_EQ(block.ptr[i], block.tag) << "step " << step;
        if (op == 1)
        {
            m_Heap->Free(block.ptr);
            live.erase(live.begin() + static_cast<ptrdiff_t>(index));
        }
        else
        {
            const size_t size = 1 + random() % 3000;
            auto* ptr = static_cast<unsigned char*>(m_Heap->Reallocate(block.ptr, size, 8));
            // A failed Reallocate leaves the old block valid, so its entry stays in the list
            // unchanged.
            if (ptr == nullptr)
                continue;
            for (size_t i = 0; i < std::min(size, block.size); ++i)
                ASSERT_EQ(ptr[i], block.tag);
            std::memset(ptr, block.tag, size);
            block.ptr = ptr;
            block.size = size;
        }
    }
    EXPECT_EQ(m_Heap->CheckIntegrity(), 0);
    for (const Live& block : live)
        m_Heap->Free(block.ptr);
    EXPECT_EQ(Walk().free, 1);
    EXPECT_EQ(m_Heap->CheckIntegrity(), 0);
}

TEST_F(MemoryTlsfPool, DefaultWalkerPrintsEachBlock)
{
    void* ptr = m_Heap->Allocate(64, 8);
    LogCapture capture;
    m_Heap->WalkPool(nullptr, nullptr);
    char expected[128];
    std::snprintf(expected, sizeof(expected), "\t%p used size: %x (%p)\n", ptr, 64u,
                  static_cast<void*>(static_cast<char*>(ptr) - 16));
    // The free remainder is printed after this block, so just the start of the log is compared.
    // The second address is the block record, 16 bytes before the pointer.
    EXPECT_EQ(capture.Text().rfind(expected, 0), 0u) << capture.Text();
}
