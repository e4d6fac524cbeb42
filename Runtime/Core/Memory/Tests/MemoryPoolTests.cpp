/*
 * Tests the fixed-size block pool and the two node allocators that sit on top of it. A pool hands
 * out equal blocks cut from larger bubbles, adds a bubble when the present ones are used up, and
 * gives the block freed last to the next request. The tests watch the block size, bubble size and
 * bubble count. Pools behind the node allocators outlive a single test.
 */
#include "Runtime/Core/Memory/ListedPoolNodeAllocator.h"
#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Core/Memory/PoolNodeAllocator.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <list>
#include <set>
#include <vector>

TEST(MemoryPool, BlocksBubblesAndTooLargeRequests)
{
    // Both sizes are raised: the block from 4 to 8 bytes, and the bubble from 5000 to 8192, twice
    // 4096.
    MemoryPool tiny(false, "Tiny", 4, 5000);
    EXPECT_EQ(8, tiny.GetBlockSize());
    EXPECT_EQ(8192, tiny.GetBubbleSize());

    MemoryPool pool(false, "EventManager", 24, 4096);
    std::set<void*> blocks;
    // A bubble of 4096 holds 170 blocks of 24 bytes, so these 171 need a second one. The set also
    // proves that no address is given twice.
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
        // Pins the source line the report carries, so moving that check within its file means
        // changing this number.
        EXPECT_TRUE(console.Contains("Line: 142)"));
    }
    EXPECT_NE(nullptr, pool.Allocate(24));

    // Drops the bubbles although blocks are still allocated; the addresses kept in the set must
    // not be used afterwards.
    pool.Destroy();
    EXPECT_EQ(0u, pool.GetBubbleCount());
}

TEST(MemoryPool, BubbleHoldsAtLeastOneBlock)
{
    MemoryPool pool(false, "Big", 5000, 4096);
    EXPECT_EQ(8192, pool.GetBubbleSize());
    EXPECT_NE(nullptr, pool.Allocate());
    // 8192 bytes hold one block of 5000, so this needs another bubble.
    EXPECT_NE(nullptr, pool.Allocate());
}

namespace
{
struct Node
{
    char bytes[40];
};
} // namespace

TEST(PoolNodeAllocator, NodesComeFromAndGoBackToThePoolOfTheirType)
{
    PoolNodeAllocator<Node> allocator;
    MemoryPool& pool = PoolNodeAllocator<Node>::GetPool();
    EXPECT_EQ(&pool, &PoolNodeAllocator<Node>::GetPool());
    EXPECT_EQ(int(sizeof(Node)), pool.GetBlockSize());
    // The pool outlives the test: a repeated run starts it empty again (no
    // node of this test's type is alive here).
    pool.Destroy();
    const size_t bubbles = pool.GetBubbleCount();

    // A whole bubble of nodes and one more: the pool grows by one bubble.
    std::vector<Node*> nodes;
    // 102 nodes of 40 bytes fit into 4096, and the loop takes 103.
    for (int i = 0; i <= 4096 / int(sizeof(Node)); ++i)
        nodes.push_back(allocator.allocate(1));
    EXPECT_EQ(bubbles + 2, pool.GetBubbleCount());
    Node* last = nodes.back();
    allocator.deallocate(last, 1);
    EXPECT_EQ(last, allocator.allocate(1));
    for (Node* node : nodes)
        allocator.deallocate(node, 1);
    EXPECT_EQ(bubbles + 2, pool.GetBubbleCount());
}

namespace
{
// Two pools are needed because the first node fixes a pool's block size. A template argument by
// reference also requires objects with static storage.
ListedMemoryPool gSmallNodeListedPool(32, 4096);
ListedMemoryPool gLargeNodeListedPool(32, 4096);
} // namespace

TEST(ListedPoolNodeAllocator, BlocksAreTheMinimumOrTheFirstNodeSize)
{
    std::list<char, ListedPoolNodeAllocator<char, gSmallNodeListedPool>> small{'a', 'b'};
    std::list<Node, ListedPoolNodeAllocator<Node, gLargeNodeListedPool>> large(2);
    ASSERT_NE(nullptr, gSmallNodeListedPool.GetPool());
    ASSERT_NE(nullptr, gLargeNodeListedPool.GetPool());
    EXPECT_EQ(32, gSmallNodeListedPool.GetPool()->GetBlockSize());
    // A list node of 40 bytes of payload and two links needs more than 32.
    EXPECT_GE(gLargeNodeListedPool.GetPool()->GetBlockSize(), int(sizeof(Node)) + 16);
    EXPECT_EQ(4096, gLargeNodeListedPool.GetPool()->GetBubbleSize());

    // A freed node is the next one given.
    void* first = &large.front();
    large.pop_front();
    large.emplace_back();
    EXPECT_EQ(first, &large.back());
}
