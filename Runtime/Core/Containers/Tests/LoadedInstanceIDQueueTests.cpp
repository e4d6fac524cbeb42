#include "Runtime/Core/Containers/LoadedInstanceIDQueue.h"

#include "Runtime/Core/Memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <thread>
#include <vector>

namespace
{
constexpr size_t kNoLimit = SIZE_MAX;

void PushRange(LoadedInstanceIDQueue& queue, InstanceID first, InstanceID last)
{
    for (InstanceID id = first; id <= last; ++id)
        queue.Push(id);
}

std::vector<InstanceID> TakeAll(LoadedInstanceIDQueue& queue)
{
    std::vector<InstanceID> taken;
    InstanceID id = 0;
    while (queue.TryTake(id))
        taken.push_back(id);
    return taken;
}

std::vector<InstanceID> Range(InstanceID first, InstanceID last)
{
    std::vector<InstanceID> values;
    for (InstanceID id = first; id <= last; ++id)
        values.push_back(id);
    return values;
}

uint32_t AllocationsOf(MemoryLabel label)
{
    return GetMemoryManager().GetAllocator(label)->GetAllocationCount();
}
} // namespace

TEST(LoadedInstanceIDQueue, TakesValuesInPushOrderAcrossBlocksAndWaitsForNewOnes)
{
    LoadedInstanceIDQueue queue(kMemSerialization, 8, kNoLimit);
    InstanceID id = 0;
    EXPECT_FALSE(queue.TryTake(id));

    PushRange(queue, 1, 3);
    EXPECT_EQ(TakeAll(queue), Range(1, 3));
    // The reader stopped inside the second block; later values follow on.
    PushRange(queue, 4, 20);
    EXPECT_EQ(TakeAll(queue), Range(4, 20));
    EXPECT_FALSE(queue.TryTake(id));
    EXPECT_EQ(queue.GetQueuedBytes(), 0u);

    // Peek leaves the value for the next take.
    queue.Push(21);
    ASSERT_TRUE(queue.Peek(id));
    EXPECT_EQ(id, 21);
    EXPECT_EQ(queue.GetQueuedBytes(), 4u);
    ASSERT_TRUE(queue.Peek(id));
    queue.Pop();
    EXPECT_FALSE(queue.Peek(id));
}

// A reader that keeps up lets the writer go round its block: no block is
// added however many values pass, and the first block stays while it is the
// only one.
TEST(LoadedInstanceIDQueue, ABlockTheReaderKeepsUpWithIsARing)
{
    LoadedInstanceIDQueue queue(kMemSerialization, 8, kNoLimit);
    const uint32_t allocations = AllocationsOf(kMemSerialization);
    std::vector<InstanceID> taken;
    for (InstanceID id = 1; id <= 100; ++id)
    {
        queue.Push(id);
        std::ranges::copy(TakeAll(queue), std::back_inserter(taken));
    }
    EXPECT_EQ(taken, Range(1, 100));
    EXPECT_EQ(queue.GetCapacity(), 8u);
    EXPECT_EQ(AllocationsOf(kMemSerialization), allocations);

    // Two values not taken fill it, wherever the positions have come round to.
    queue.Push(101);
    queue.Push(102);
    EXPECT_EQ(queue.GetCapacity(), 16u);
}

// The reader frees each block it has drained once the writer has a newer
// one; the capacity counts the blocks left in the chain.
TEST(LoadedInstanceIDQueue, DrainedBlocksAreFreedOnceTheWriterHasMovedOn)
{
    const uint32_t before = AllocationsOf(kMemSerialization);
    LoadedInstanceIDQueue queue(kMemSerialization, 8, kNoLimit);
    // Blocks of 8, 8, 16 and 32 bytes: the last holds value 9 only.
    PushRange(queue, 1, 9);
    EXPECT_EQ(queue.GetCapacity(), 64u);
    const struct
    {
        int take;
        size_t capacity;
    } steps[] = {{1, 64}, {1, 56}, {2, 48}, {4, 32}, {1, 32}};
    InstanceID expected = 1;
    for (const auto& step : steps)
    {
        for (int i = 0; i < step.take; ++i)
        {
            InstanceID id = 0;
            ASSERT_TRUE(queue.TryTake(id));
            EXPECT_EQ(id, expected++);
        }
        EXPECT_EQ(queue.GetCapacity(), step.capacity) << "after value " << expected - 1;
    }
    // The first block's buffer and the two drained blocks (buffer and header each) are gone.
    EXPECT_EQ(AllocationsOf(kMemSerialization), before + 2);
    // The last block goes round as a ring from here.
    PushRange(queue, 10, 20);
    EXPECT_EQ(TakeAll(queue), Range(10, 20));
    EXPECT_EQ(queue.GetCapacity(), 32u);
}

// The limit is on the bytes queued and not taken yet.
TEST(LoadedInstanceIDQueue, TakingMakesRoomUnderTheByteLimit)
{
    LoadedInstanceIDQueue queue(kMemSerialization, 16, 8);
    PushRange(queue, 1, 3);
    EXPECT_EQ(queue.GetQueuedBytes(), 8u);
    InstanceID id = 0;
    ASSERT_TRUE(queue.TryTake(id));
    PushRange(queue, 4, 5);
    EXPECT_EQ(TakeAll(queue), (std::vector<InstanceID>{2, 4}));
    EXPECT_EQ(queue.GetCapacity(), 16u);
}

TEST(LoadedInstanceIDQueue, EachNewBlockIsAsLargeAsTheCapacitySoFar)
{
    struct Case
    {
        size_t initialSize;
        int pushes;
        size_t capacity;
    };
    const Case cases[] = {
        {8, 1, 8},               // not full yet
        {8, 2, 16},              // filling the first block adds 8
        {8, 4, 32},              // then 16
        {8, 8, 64},              // then 32
        {8, 9, 64}, {12, 4, 32}, // rounded up to 16
        {0, 1, 8},               // at least one value: 4, then 4
        {4, 3, 16},
    };
    for (const Case& c : cases)
    {
        LoadedInstanceIDQueue queue(kMemSerialization, c.initialSize, kNoLimit);
        PushRange(queue, 1, c.pushes);
        EXPECT_EQ(queue.GetCapacity(), c.capacity) << c.initialSize << " " << c.pushes;
        EXPECT_EQ(TakeAll(queue), Range(1, c.pushes)) << c.initialSize << " " << c.pushes;
    }
}

TEST(LoadedInstanceIDQueue, DropsValuesBeyondTheByteLimitAndAddsNoBlockForThem)
{
    struct Case
    {
        size_t initialSize;
        size_t byteLimit;
        int keptValues;
        size_t capacity;
    };
    const Case cases[] = {
        {4, 8, 2, 8},   // the limit is reached as the second block fills
        {4, 10, 2, 8},  // 2 bytes left: no room for a third value
        {8, 12, 3, 16}, // the last block is larger than the limit needs
        {16, 8, 2, 16}, // a limit below the first block
        {8, 0, 0, 8},
    };
    for (const Case& c : cases)
    {
        LoadedInstanceIDQueue queue(kMemSerialization, c.initialSize, c.byteLimit);
        PushRange(queue, 1, 10);
        EXPECT_EQ(queue.GetQueuedBytes(), size_t(c.keptValues) * 4) << c.byteLimit;
        EXPECT_EQ(queue.GetCapacity(), c.capacity) << c.byteLimit;
        EXPECT_EQ(TakeAll(queue), Range(1, c.keptValues)) << c.byteLimit;
    }
}

TEST(LoadedInstanceIDQueue, FreesItsBlocksButLeavesTheCallersStorage)
{
    alignas(int32_t) unsigned char storage[12] = {};
    const uint32_t before = AllocationsOf(kMemSerialization);
    {
        // 12 bytes of storage serve as a block of 8.
        LoadedInstanceIDQueue queue(kMemSerialization, sizeof(storage), kNoLimit, storage);
        EXPECT_EQ(queue.GetCapacity(), 8u);
        PushRange(queue, 1, 9);
        EXPECT_EQ(queue.GetCapacity(), 64u);
        EXPECT_EQ(TakeAll(queue), Range(1, 9));
    }
    EXPECT_EQ(AllocationsOf(kMemSerialization), before);
    const int32_t* values = reinterpret_cast<const int32_t*>(storage);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 2);
    EXPECT_EQ(values[2], 0);

    {
        LoadedInstanceIDQueue queue(kMemSerialization, 4, kNoLimit);
        PushRange(queue, 1, 100);
    }
    EXPECT_EQ(AllocationsOf(kMemSerialization), before);
}

TEST(LoadedInstanceIDQueue, ReaderOnAnotherThreadSeesEveryValueInOrder)
{
    constexpr InstanceID kCount = 200000;
    LoadedInstanceIDQueue queue(kMemSerialization, 16, kNoLimit);
    std::thread writer([&] { PushRange(queue, 1, kCount); });

    InstanceID expected = 1;
    InstanceID mismatches = 0;
    while (expected <= kCount)
    {
        InstanceID id = 0;
        if (!queue.TryTake(id))
        {
            std::this_thread::yield();
            continue;
        }
        mismatches += id != expected;
        ++expected;
    }
    writer.join();
    EXPECT_EQ(mismatches, 0);
    InstanceID id = 0;
    EXPECT_FALSE(queue.TryTake(id));
}
