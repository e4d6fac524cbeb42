/*
 * Checks that the containers and buffers take memory from the allocator of their label and give it
 * back exactly once. Ownership is seen from outside: OwnerOf asks the memory manager which
 * allocator holds a pointer, and allocation counts or bytes are compared before and after a scope.
 * Element lifetimes are followed with Tracked, whose live count must return to zero. The death
 * test covers requests that cannot be met, where the process has to stop.
 */
#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/LabelledBuffer.h"
#include "Runtime/Core/Containers/ScopedTempAllocation.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
BaseAllocator* OwnerOf(const void* ptr)
{
    return GetMemoryManager().FindOwningAllocator(ptr);
}

// Counts live instances so that tests can see every element destroyed exactly once.
struct Tracked
{
    // Shared by all instances. Every constructor raises it and the destructor lowers it, so a
    // skipped destruction leaves it too high and a double one too low.
    static int s_Live;
    int value;
    explicit Tracked(int v = 0) : value(v) { ++s_Live; }
    Tracked(const Tracked& other) : value(other.value) { ++s_Live; }
    // A moved-from object still has its own destructor to run, so a move counts as one more
    // instance.
    Tracked(Tracked&& other) noexcept : value(other.value) { ++s_Live; }
    // Assignment neither creates nor ends an instance, so the count stays as it is.
    Tracked& operator=(const Tracked&) = default;
    Tracked& operator=(Tracked&&) = default;
    ~Tracked() { --s_Live; }
};
int Tracked::s_Live = 0;
} // namespace

TEST(MemoryDynamicArray, GrowsByDoublingFromOne)
{
    dynamic_array<int> array;
    std::vector<size_t> capacities;
    for (int i = 0; i < 9; ++i)
    {
        array.push_back(i);
        capacities.push_back(array.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(array[i], i);
}

TEST(MemoryDynamicArray, AllocatesUnderItsLabel)
{
    dynamic_array<float> array(kMemBaseObject);
    array.resize(100);
    EXPECT_EQ(array.get_memory_label(), kMemBaseObject);
    EXPECT_EQ(OwnerOf(array.data()), GetMemoryManager().GetAllocator(kMemBaseObject));
    EXPECT_EQ(array[99], 0.0f) << "resize value-initialises";
    dynamic_array<float> copy(array);
    EXPECT_EQ(copy.get_memory_label(), kMemBaseObject);
    EXPECT_NE(copy.data(), array.data());
}

TEST(MemoryDynamicArray, BracedLabelNamesTheLabelNotAnElement)
{
    // Were the braces read as a list of elements, the array would hold one element and not be
    // empty.
    dynamic_array<int32_t> numbers{kMemTexture};
    EXPECT_TRUE(numbers.empty());
    EXPECT_EQ(kMemTexture, numbers.get_memory_label());
    dynamic_array<int32_t> values{1, 2};
    EXPECT_EQ(2u, values.size());
}

TEST(MemoryDynamicArray, BorrowedMemoryIsCopiedOutWhenItMustGrow)
{
    int external[4] = {1, 2, 3, 4};
    dynamic_array<int> array(kMemTexture);
    array.assign_external(external, external + 4);
    EXPECT_FALSE(array.owns_data());
    EXPECT_EQ(array.data(), external);
    array[0] = 10;
    EXPECT_EQ(external[0], 10) << "borrowed memory is written in place";

    // The four borrowed elements leave no room for a fifth, so the array moves to a block of its
    // own under kMemTexture. The 10 written above comes along, and external stays as it was.
    array.push_back(5);
    EXPECT_TRUE(array.owns_data());
    EXPECT_NE(array.data(), external);
    EXPECT_EQ(OwnerOf(array.data()), GetMemoryManager().GetAllocator(kMemTexture));
    EXPECT_EQ(array.size(), 5u);
    EXPECT_EQ(array[0], 10);
    EXPECT_EQ(array[4], 5);
    EXPECT_EQ(external[3], 4);
}

TEST(MemoryDynamicArray, PushingAnOwnElementWhileGrowingCopiesItFirst)
{
    const EngineString expected(40, 'x');
    dynamic_array<EngineString> array;
    array.push_back(expected);
    // The argument refers into the array's own block. When size has reached capacity, as at sizes
    // 1, 2 and 4, growth replaces that block, so the value must be secured before the old element
    // goes away.
    for (int i = 0; i < 6; ++i)
        array.push_back(array[0]);
    for (const EngineString& text : array)
        EXPECT_EQ(text, expected);
    // The fill value also lies in the block that growing from 7 to 20 elements replaces.
    array.resize(20, array[1]);
    EXPECT_EQ(array[19], expected);
}

TEST(MemoryDynamicArray, InsertEraseAndMovesKeepElementsBalanced)
{
    {
        dynamic_array<Tracked> array;
        for (int i = 0; i < 5; ++i)
            array.emplace_back(i);
        // Gives 0, 100, 1, 2, 3, 4; the erase below then removes positions 3 and 4, which hold 2
        // and 3.
        array.insert(array.begin() + 1, Tracked(100));
        array.erase(array.begin() + 3, array.begin() + 5);
        std::vector<int> values;
        for (const Tracked& t : array)
            values.push_back(t.value);
        EXPECT_EQ(values, (std::vector<int>{0, 100, 1, 4}));
        EXPECT_EQ(Tracked::s_Live, 4);

        dynamic_array<Tracked> moved(std::move(array));
        EXPECT_TRUE(array.empty());
        dynamic_array<Tracked> assigned(kMemDefault);
        assigned = moved;
        // The move emptied array, so the eight are four in moved and four copies in assigned.
        EXPECT_EQ(Tracked::s_Live, 8);
        assigned.pop_back();
        assigned.clear();
        EXPECT_EQ(Tracked::s_Live, 4);
    }
    EXPECT_EQ(Tracked::s_Live, 0);
}

// A container whose block cannot be had stops the process after the
// manager's report instead of writing its elements through a null block; a
// size whose bytes do not fit in size_t is such a request, not a small one.
TEST(MemoryContainersDeathTest, BlockThatCannotBeHadStopsTheProcessAfterTheReport)
{
    // With a 64-bit size_t, SIZE_MAX / 8 + 1 is 2^61 elements of 8 bytes, or 2^64 bytes, which
    // would wrap to 0 if multiplied unchecked. The last request needs no multiplication: SIZE_MAX
    // bytes is simply more than can be had.
    const std::function<void()> requests[] = {
        [] { dynamic_array<uint64_t>().resize(SIZE_MAX / 4); },
        [] { dynamic_array<uint64_t>().reserve(SIZE_MAX / 8 + 1); },
        [] { ScopedTempArray<uint32_t> scratch(SIZE_MAX / 2); },
        [] { ReallocateRequired(AllocateRequired(16, 16, kMemDefault), SIZE_MAX, 16, kMemDefault); },
    };
    // EXPECT_DEATH runs its statement in a child process, so neither the redirected output nor the
    // stop reaches this loop, and each request starts afresh.
    for (size_t i = 0; i < std::size(requests); ++i)
    {
        // The report goes to standard output; the death test reads standard error.
        EXPECT_DEATH(
            {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                requests[i]();
            },
            "Could not allocate memory: System out of memory!")
            << i;
    }
}

TEST(MemoryEngineString, HeapStorageComesFromItsLabel)
{
    EngineString text(100, 'a');
    EXPECT_EQ(OwnerOf(text.data()), GetMemoryManager().GetAllocator(kMemString));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(text.data()) % 16, 0u);
    text += "tail";
    EXPECT_EQ(text.size(), 104u);

    TempString temp(100, 't');
    EXPECT_EQ(OwnerOf(temp.data()), GetMemoryManager().GetAllocator(kMemTempAlloc));
}

TEST(MemoryScopedTempAllocation, SmallScratchStaysOnTheStack)
{
    struct Case
    {
        size_t bytes;
        bool onStack;
    };
    // The stack limit of 2000 less 15 bytes of alignment slack is 1985, and a request must stay
    // below that: 1984 fits, 1985 goes to the heap.
    const Case cases[] = {{0, true}, {1984, true}, {1985, false}, {100000, false}};
    for (const Case& c : cases)
    {
        ScopedTempArray<uint8_t> scratch(c.bytes);
        EXPECT_EQ(scratch.IsOnStack(), c.onStack) << c.bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(scratch.data()) % 16, 0u);
        if (!c.onStack)
        {
            EXPECT_EQ(OwnerOf(scratch.data()), GetMemoryManager().GetAllocator(kMemTempAlloc));
        }
        // Writes the whole extent, so that a block shorter than asked for has a chance to show.
        for (uint8_t& byte : scratch)
            byte = 0xEE;
    }
}

TEST(MemoryScopedTempAllocation, HeapScratchIsFreedAtScopeEnd)
{
    BaseAllocator* temp = GetMemoryManager().GetAllocator(kMemTempAlloc);
    const size_t before = temp->GetAllocatedBytes();
    {
        // 4000 floats are 16000 bytes, well past the stack limit.
        ScopedTempArray<float> scratch(4000);
        EXPECT_EQ(temp->GetAllocatedBytes(), before + 16000);
    }
    EXPECT_EQ(temp->GetAllocatedBytes(), before);
}

TEST(MemoryLabelledBuffer, FreesUnderItsLabelUnlessReleased)
{
    BaseAllocator* gfx = GetMemoryManager().GetAllocator(kMemGeometry);
    const uint32_t before = gfx->GetAllocationCount();
    {
        LabelledBuffer buffer(kMemGeometry, AllocateWithLabel(256, 16, kMemGeometry));
        LabelledBuffer moved(std::move(buffer));
        EXPECT_EQ(buffer.Get(), nullptr);
        // Two buffer objects exist but only one block; the moved-from one holds null, so the block
        // is freed once at scope end.
        EXPECT_EQ(gfx->GetAllocationCount(), before + 1);
    }
    EXPECT_EQ(gfx->GetAllocationCount(), before);

    LabelledBuffer kept(kMemGeometry, AllocateWithLabel(256, 16, kMemGeometry));
    void* ptr = kept.Release();
    EXPECT_TRUE(gfx->Contains(ptr));
    // After Release the block belongs to the test, which must free it under the label it was
    // allocated with.
    FreeWithLabel(ptr, kMemGeometry);
}
