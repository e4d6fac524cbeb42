#include "Runtime/Core/Memory/MemoryPool.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <set>

TEST(MemoryPool, BlocksBubblesAndTooLargeRequests)
{
    MemoryPool tiny(false, "Tiny", 4, 5000);
    EXPECT_EQ(8, tiny.GetBlockSize());
    EXPECT_EQ(8192, tiny.GetBubbleSize());

    MemoryPool pool(false, "EventManager", 24, 4096);
    std::set<void*> blocks;
    for (int i = 0; i < 4096 / 24 + 1; ++i)
        EXPECT_TRUE(blocks.insert(pool.Allocate()).second);
    EXPECT_EQ(2u, pool.GetBubbleCount());

    void* reused = *blocks.begin();
    pool.Deallocate(reused);
    EXPECT_EQ(reused, pool.Allocate());
    pool.Deallocate(nullptr);

    {
        LogCapture console;
        EXPECT_EQ(nullptr, pool.Allocate(25));
        EXPECT_TRUE(console.Contains("requested larger amount than block size! requested: 25, blocksize: 24"));
        EXPECT_TRUE(console.Contains("Line: 142)"));
    }
    EXPECT_NE(nullptr, pool.Allocate(24));

    pool.Destroy();
    EXPECT_EQ(0u, pool.GetBubbleCount());
}

TEST(MemoryPool, BubbleHoldsAtLeastOneBlock)
{
    MemoryPool pool(false, "Big", 5000, 4096);
    EXPECT_EQ(8192, pool.GetBubbleSize());
    EXPECT_NE(nullptr, pool.Allocate());
    EXPECT_NE(nullptr, pool.Allocate());
}
