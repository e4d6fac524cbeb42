#include "Runtime/Motrix/Memory/ChainedAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace motrix::memory
{

namespace
{
constexpr size_t kDefaultBlock = 256;

uintptr_t Address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// Writes every byte of the record, so that the address sanitizer sees a
// record that does not lie inside its block.
void* Fill(void* record, size_t size)
{
    if (record != nullptr)
        std::memset(record, 0xA5, size);
    return record;
}
} // namespace

TEST(ChainedAllocator, FirstRecordOpensADefaultSizeBlockThatLaterRecordsShare)
{
    ChainedAllocator arena(kDefaultBlock);
    uint8_t* first = static_cast<uint8_t*>(Fill(arena.Allocate(1, 1), 1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Address(first) % 16, 0u);
    // The rest of the default size follows in the same block.
    void* rest = Fill(arena.Allocate(kDefaultBlock - 1, 1), kDefaultBlock - 1);
    EXPECT_EQ(rest, first + 1);
    // The block is full: the next record opens another.
    void* next = Fill(arena.Allocate(1, 1), 1);
    EXPECT_TRUE(Address(next) < Address(first) || Address(next) >= Address(first) + kDefaultBlock);
}

TEST(ChainedAllocator, RecordsAreAlignedAndALargeRecordGetsABlockOfItsOwn)
{
    ChainedAllocator arena(kDefaultBlock);
    const uintptr_t small = Address(Fill(arena.Allocate(3, 1), 3));
    for (size_t alignment : {4u, 8u, 16u, 64u})
        EXPECT_EQ(Address(Fill(arena.Allocate(5, alignment), 5)) % alignment, 0u) << alignment;

    const size_t large = 3 * kDefaultBlock;
    const uintptr_t big = Address(Fill(arena.Allocate(large, 64), large));
    EXPECT_EQ(big % 64, 0u);
    EXPECT_TRUE(big + large <= small || big >= small + kDefaultBlock);
}

TEST(ChainedAllocator, AfterReserveRecordsOfTheReservedSizeShareOneBlock)
{
    struct Case
    {
        size_t recordSize;
        size_t alignment;
        int records;
    };
    // Record sizes that need no padding between them, so that their sum is
    // all the stored size of a constant would count.
    for (const Case& c : {Case{25, 1, 4}, Case{16, 16, 4}, Case{4 * kDefaultBlock, 16, 1}, Case{8, 4, 100}})
    {
        for (bool arenaInUse : {false, true})
        {
            ChainedAllocator arena(kDefaultBlock);
            if (arenaInUse)
                Fill(arena.Allocate(kDefaultBlock - 8, 1), kDefaultBlock - 8);
            arena.Reserve(c.recordSize * c.records);
            uint8_t* previous = static_cast<uint8_t*>(Fill(arena.Allocate(c.recordSize, c.alignment), c.recordSize));
            for (int i = 1; i < c.records; ++i)
            {
                uint8_t* record = static_cast<uint8_t*>(Fill(arena.Allocate(c.recordSize, c.alignment), c.recordSize));
                EXPECT_EQ(record, previous + c.recordSize) << c.recordSize << " " << arenaInUse;
                previous = record;
            }
        }
    }
}

TEST(ChainedAllocator, ReserveOfAnEmptyArenaTakesExactlyTheSizeAndZeroDoesNothing)
{
    ChainedAllocator arena(kDefaultBlock);
    arena.Reserve(0);
    arena.Reserve(32);
    uint8_t* first = static_cast<uint8_t*>(Fill(arena.Allocate(32, 16), 32));
    // The reserved block is full, so this one cannot follow it.
    uint8_t* second = static_cast<uint8_t*>(Fill(arena.Allocate(1, 1), 1));
    EXPECT_NE(second, first + 32);
}

TEST(ChainedAllocator, DeallocateKeepsTheCursorAndResetKeepsTheDefaultSize)
{
    ChainedAllocator arena(kDefaultBlock);
    uint8_t* first = static_cast<uint8_t*>(arena.Allocate(16, 16));
    arena.Deallocate(first);
    arena.Deallocate(nullptr);
    EXPECT_EQ(arena.Allocate(16, 16), first + 16);

    arena.Reset();
    EXPECT_EQ(arena.GetDefaultBlockSize(), kDefaultBlock);
    uint8_t* fresh = static_cast<uint8_t*>(Fill(arena.Allocate(1, 1), 1));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(Fill(arena.Allocate(kDefaultBlock - 1, 1), kDefaultBlock - 1), fresh + 1);
    arena.Reset();
    arena.Reset();
}

TEST(ChainedAllocator, ASizeNoBlockCanHoldGivesNullAndLeavesTheArenaAsItWas)
{
    ChainedAllocator arena(kDefaultBlock);
    uint8_t* first = static_cast<uint8_t*>(arena.Allocate(8, 8));
    for (size_t size : {SIZE_MAX, SIZE_MAX - 8, SIZE_MAX - 20})
        EXPECT_EQ(arena.Allocate(size, 16), nullptr) << size;
    arena.Reserve(SIZE_MAX - 8);
    EXPECT_EQ(arena.Allocate(8, 8), first + 8);
}
} // namespace motrix::memory
