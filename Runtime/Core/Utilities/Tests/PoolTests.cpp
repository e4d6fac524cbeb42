/*
 * Checks the utility classes through exact results: handle values, block counts, reference counts
 * and stored strings. The pool and weak-pointer tests build their own objects, so they share no
 * state. The preference test instead works on process-wide settings and swaps the store behind
 * them, so its steps depend on their order.
 */
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/MemoryPool.h"
#include "Runtime/Core/Utilities/PreferenceHelpers.h"
#include "Runtime/Core/Utilities/VersionedIndexPool.h"
#include "Runtime/Core/Utilities/WeakPtr.h"

#include <gtest/gtest.h>

#include <set>

TEST(VersionedIndexPool, HandlesCarryIndexAndVersion)
{
    VersionedIndexPool pool;
    uint32_t first = pool.Allocate();
    // The top byte is the version and the lower 24 bits are the index. Both start at 1 because
    // index 0 is reserved.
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
    // Slot 1 is still held, so the next fresh index is 2, returned here without a version.
    EXPECT_EQ(2u, pool.AllocateIndex());
}

TEST(VersionedIndexPool, FreeAllReusesHighestSlotsFirst)
{
    VersionedIndexPool pool;
    uint32_t handles[3];
    for (uint32_t& handle : handles)
        handle = pool.Allocate();
    pool.FreeAll();
    for (uint32_t handle : handles)
        EXPECT_FALSE(pool.IsValid(handle));
    // Slots 3, 2 and 1 come back with version 2; only then is slot 4 opened, at version 1.
    EXPECT_EQ(0x02000003u, pool.Allocate());
    EXPECT_EQ(0x02000002u, pool.Allocate());
    EXPECT_EQ(0x02000001u, pool.Allocate());
    EXPECT_EQ(0x01000004u, pool.Allocate());
}

TEST(VersionedIndexPool, VersionWrapsAfter256Reuses)
{
    VersionedIndexPool pool;
    uint32_t handle = pool.Allocate();
    // The first handle has version 1, so 255 reuses reach 256, which no longer fits in the top
    // byte.
    for (int i = 0; i < 255; ++i)
    {
        pool.Free(handle);
        handle = pool.Allocate();
    }
    EXPECT_EQ(0x00000001u, handle); // version 256 wraps to 0
    pool.Free(handle);
    EXPECT_EQ(0x01000001u, pool.Allocate());
}

TEST(VersionedIndexPool, FreeingTheReservedOrUnknownSlotsIsIgnored)
{
    VersionedIndexPool pool;
    pool.Free(0);
    // If either call had queued its slot for reuse, the next Allocate could return it instead of a
    // fresh slot 1.
    pool.FreeIndex(77);
    EXPECT_EQ(0x01000001u, pool.Allocate());
    pool.Destroy();
    EXPECT_FALSE(pool.IsValid(0x01000001u));
}

TEST(MemoryPool, BlocksBubblesAndTooLargeRequests)
{
    MemoryPool tiny(false, "Tiny", 4, 5000);
    EXPECT_EQ(8, tiny.GetBlockSize());
    EXPECT_EQ(8192, tiny.GetBubbleSize());

    MemoryPool pool(false, "EventManager", 24, 4096);
    std::set<void*> blocks;
    // 4096 / 24 is 170, so the 171st block forces a second bubble. The set insert fails if a block
    // is handed out twice.
    for (int i = 0; i < 4096 / 24 + 1; ++i)
        EXPECT_TRUE(blocks.insert(pool.Allocate()).second);
    EXPECT_EQ(2u, pool.GetBubbleCount());

    void* reused = *blocks.begin();
    pool.Deallocate(reused);
    EXPECT_EQ(reused, pool.Allocate());
    pool.Deallocate(nullptr);

    EXPECT_EQ(nullptr, pool.Allocate(25));
    EXPECT_NE(nullptr, pool.Allocate(24));

    pool.Destroy();
    EXPECT_EQ(0u, pool.GetBubbleCount());
}

TEST(MemoryPool, BubbleHoldsAtLeastOneBlock)
{
    MemoryPool pool(false, "Big", 5000, 4096);
    // A 5000-byte block does not fit in 4096, so the bubble grows. 8192 still holds just one
    // block, so the second Allocate needs another bubble.
    EXPECT_EQ(8192, pool.GetBubbleSize());
    EXPECT_NE(nullptr, pool.Allocate());
    EXPECT_NE(nullptr, pool.Allocate());
}

namespace
{
struct Target
{
    int value = 5;
};

struct CountingSharedData : TypedWeakPtrSharedData<Target>
{
    CountingSharedData(Target* target, int* destroyed)
        : TypedWeakPtrSharedData(kMemAudio, target), m_Destroyed(destroyed)
    {
    }
    // The counter lives outside the object, so it can still be read after the destructor has run.
    ~CountingSharedData() override { ++*m_Destroyed; }
    int* m_Destroyed;
};
} // namespace

TEST(WeakPtrSharedData, LastReleaseDestroysTheBlock)
{
    Target target;
    int destroyed = 0;
    void* memory = AllocateWithLabel(sizeof(CountingSharedData), alignof(CountingSharedData), kMemAudio);
    CountingSharedData* data = new (memory) CountingSharedData(&target, &destroyed);
    EXPECT_EQ(1, data->GetRefCount());
    EXPECT_EQ(kMemAudio, data->GetMemoryLabel());
    data->Retain();
    EXPECT_EQ(&target, data->Get());
    EXPECT_EQ(static_cast<void*>(&target), data->GetTarget());
    data->ClearTarget();
    EXPECT_EQ(nullptr, data->Get());
    // The count goes 1, 2 with Retain, then 1 here and 0 at the next Release. Clearing the target
    // does not end the block's life.
    data->Release(kMemAudio);
    EXPECT_EQ(0, destroyed);
    data->Release(kMemAudio);
    EXPECT_EQ(1, destroyed);
}

namespace
{
class RecordingStore : public PreferenceStore
{
public:
    EngineString GetString(const char* key, const char* defaultValue) override
    {
        // Holds a single pair: setting another key replaces it, and other keys yield the default.
        return EngineString(key) == m_Key ? m_Value : EngineString(defaultValue);
    }
    bool SetString(const char* key, const char* value) override
    {
        m_Key = key;
        m_Value = value;
        return true;
    }
    EngineString m_Key, m_Value;
};
} // namespace

TEST(PreferenceHelpers, BoolsAreYesOrNoStrings)
{
    EXPECT_TRUE(GetPrefBool("never set", true));
    EXPECT_FALSE(GetPrefBool("never set", false));
    EXPECT_EQ("", GetPrefString("never set"));

    SetPrefBool("flag", false);
    EXPECT_FALSE(GetPrefBool("flag", true));
    SetPrefBool("flag", true);
    EXPECT_TRUE(GetPrefBool("flag", false));
    SetPrefString("flag", "maybe");
    EXPECT_TRUE(GetPrefBool("flag", true));
    EXPECT_EQ("maybe", GetPrefString("flag"));

    RecordingStore store;
    SetPreferenceStore(&store);
    SetPrefBool("host", true);
    EXPECT_EQ("yes", store.m_Value);
    // The store is a local object, so it is detached before it goes out of scope. The earlier
    // "flag" value is then visible again.
    SetPreferenceStore(nullptr);
    EXPECT_EQ("maybe", GetPrefString("flag"));
}
