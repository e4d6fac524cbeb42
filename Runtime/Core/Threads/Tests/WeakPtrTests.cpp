/*
 * Walks one shared data block through its reference counts and watches for its destruction through
 * a counter outside the block, which stays readable after the block is gone.
 */
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Threads/WeakPtr.h"

#include <gtest/gtest.h>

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
    ~CountingSharedData() override { ++*m_Destroyed; }
    int* m_Destroyed;
};
} // namespace

TEST(WeakPtrSharedData, LastReleaseDestroysTheBlock)
{
    Target target;
    int destroyed = 0;
    void* memory = AllocateWithLabel(sizeof(CountingSharedData), alignof(CountingSharedData), kMemAudio);
    // Constructed in place in labelled memory; the releases below pass the same label, and the
    // test does not free the block itself.
    CountingSharedData* data = new (memory) CountingSharedData(&target, &destroyed);
    EXPECT_EQ(1, data->GetRefCount());
    EXPECT_EQ(kMemAudio, data->GetMemoryLabel());
    data->Retain();
    EXPECT_EQ(&target, data->Get());
    EXPECT_EQ(static_cast<void*>(&target), data->GetTarget());
    data->ClearTarget();
    EXPECT_EQ(nullptr, data->Get());
    data->Release(kMemAudio);
    // Retain had raised the count to 2, so the first release leaves the block alive and the second
    // destroys it.
    EXPECT_EQ(0, destroyed);
    data->Release(kMemAudio);
    EXPECT_EQ(1, destroyed);
}
