/*
 * Checks the placement arithmetic of InPlaceAllocator on stack buffers with known alignment, and
 * checks that MotrixAllocator draws from the heap of its label.
 */
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Motrix/Memory/InPlaceAllocator.h"
#include "Runtime/Motrix/Memory/MotrixAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{
uintptr_t AddressOf(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}
} // namespace

TEST(InPlaceAllocator, RefusesWhatDoesNotFitAfterAlignmentAndChangesNothing)
{
    alignas(16) uint8_t storage[128];
    // A block of 100 bytes at an address 8 past a multiple of 16: aligning
    // to 16 costs 8 of them.
    uint8_t* block = storage + 8;
    motrix::memory::InPlaceAllocator allocator(block, 100);
    // 8 bytes of padding plus 100 exceed the block's 100, though the size alone would fit.
    EXPECT_EQ(allocator.Allocate(100, 16), nullptr);
    // 92 is exactly what remains after the padding, so this succeeds only if the refused request
    // did not move the cursor.
    void* record = allocator.Allocate(92, 16);
    ASSERT_NE(record, nullptr) << "the refusal left the cursor where it was";
    EXPECT_EQ(AddressOf(record), AddressOf(block) + 8);
    memset(record, 0, 92);
    EXPECT_EQ(allocator.Allocate(1, 1), nullptr) << "the block is full";
    allocator.Deallocate(record);
    EXPECT_EQ(allocator.Allocate(1, 1), nullptr) << "freeing gives nothing back";
}

TEST(InPlaceAllocator, CutsRecordsInOrderAtTheirAlignment)
{
    alignas(16) uint8_t storage[64];
    motrix::memory::InPlaceAllocator allocator(storage, sizeof(storage));
    uint8_t* first = static_cast<uint8_t*>(allocator.Allocate(3, 1));
    EXPECT_EQ(first, storage);
    // The cursor stands at 3 and is rounded up to 4; the next request moves it from 8 to 16.
    EXPECT_EQ(allocator.Allocate(4, 4), storage + 4);
    EXPECT_EQ(allocator.Allocate(16, 16), storage + 16);
    EXPECT_EQ(allocator.Allocate(32, 8), storage + 32);
    // The cursor equals the end here, and the allocator refuses only a start beyond it.
    EXPECT_EQ(allocator.Allocate(0, 1), storage + 64) << "an empty request at the end fits";
}

TEST(MotrixAllocator, TakesAlignedBlocksFromTheAllocatorOfItsLabel)
{
    MemoryManager& manager = GetMemoryManager();
    motrix::memory::MotrixAllocator allocator(kMemAnimation);
    EXPECT_EQ(allocator.GetLabel(), kMemAnimation);
    void* block = allocator.Allocate(1000, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(AddressOf(block) % 64, 0u);
    memset(block, 1, 1000);
    // The memory manager is asked which allocator owns the block, so a block from another label's
    // allocator would fail here.
    EXPECT_EQ(manager.FindOwningAllocator(block), manager.GetAllocator(kMemAnimation));
    allocator.Deallocate(block);
    allocator.Deallocate(nullptr);
}
