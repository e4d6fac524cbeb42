/*
 * Pins down exact handle values: the version is in the top 8 bits, the slot index in the low 24. A
 * slot's first handle has version 1, and each reuse adds one. Since the free list is last in,
 * first out, the order of reuse is fixed and can be tested.
 */
#include "Runtime/Core/Containers/VersionedIndexPool.h"

#include <gtest/gtest.h>

#include <set>

TEST(VersionedIndexPool, HandlesCarryIndexAndVersion)
{
    VersionedIndexPool pool;
    uint32_t first = pool.Allocate();
    EXPECT_EQ(0x01000001u, first);
    EXPECT_TRUE(pool.IsValid(first));
    pool.Free(first);
    EXPECT_FALSE(pool.IsValid(first));
    uint32_t again = pool.Allocate();
    EXPECT_EQ(0x02000001u, again);
    EXPECT_FALSE(pool.IsValid(first));
    EXPECT_TRUE(pool.IsValid(again));

    EXPECT_FALSE(pool.IsValid(0));
    EXPECT_FALSE(pool.IsValid(0x01000009)); // an index the pool never handed out
    EXPECT_EQ(2u, pool.AllocateIndex());
}

TEST(VersionedIndexPool, FreeAllReusesHighestSlotsFirst)
{
    VersionedIndexPool pool;
    uint32_t handles[3];
    for (uint32_t& handle : handles)
        handle = pool.Allocate();
    // Slots 1, 2 and 3 are freed in that order, so they come back as 3, 2, 1; then a new slot 4
    // starts at version 1.
    pool.FreeAll();
    for (uint32_t handle : handles)
        EXPECT_FALSE(pool.IsValid(handle));
    EXPECT_EQ(0x02000003u, pool.Allocate());
    EXPECT_EQ(0x02000002u, pool.Allocate());
    EXPECT_EQ(0x02000001u, pool.Allocate());
    EXPECT_EQ(0x01000004u, pool.Allocate());
}

TEST(VersionedIndexPool, VersionWrapsAfter256Reuses)
{
    VersionedIndexPool pool;
    uint32_t handle = pool.Allocate();
    for (int i = 0; i < 255; ++i)
    {
        pool.Free(handle);
        handle = pool.Allocate();
    }
    EXPECT_EQ(0x00000001u, handle); // version 256 wraps to 0
    pool.Free(handle);
    // Equals the very first handle, 256 allocations later.
    EXPECT_EQ(0x01000001u, pool.Allocate());
}

TEST(VersionedIndexPool, FreeingTheReservedOrUnknownSlotsIsIgnored)
{
    VersionedIndexPool pool;
    // Were slot 0 freed, the next allocation would take it instead of slot 1.
    pool.Free(0);
    pool.FreeIndex(77);
    EXPECT_EQ(0x01000001u, pool.Allocate());
    pool.Destroy();
    EXPECT_FALSE(pool.IsValid(0x01000001u));
}
