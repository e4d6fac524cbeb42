#pragma once

#include "Runtime/Core/Memory/AllocationSet.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

#include <atomic>

// Serves the label of the program's operator new with plain C library blocks.
// The C library cannot be asked whether a pointer is one of its blocks, so the
// allocator keeps its live blocks in sets, split by address over several locks
// so that threads allocating at once rarely meet.
class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    IphoneNewLabelAllocator();

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* ptr, size_t size, int alignment) override;
    void Deallocate(void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;

    size_t GetAllocatedBytes() override;
    size_t GetPeakAllocatedBytes() override;
    uint32_t GetAllocationCount() override;

private:
    static constexpr int kShardCount = 16;

    struct Shard
    {
        Mutex mutex;
        AllocationSet blocks;
    };

    Shard& ShardOf(const void* ptr);
    void* SystemAllocate(size_t size, int alignment);
    // Records a new block; frees it and answers null when it cannot be recorded.
    void* Track(void* ptr, size_t size);
    // Forgets a block; false when it is not one of ours.
    bool Untrack(void* ptr);

    Shard m_Shards[kShardCount];
    // Updated under different shard locks, so kept apart from the base fields.
    std::atomic<size_t> m_Allocated{0};
    std::atomic<size_t> m_Peak{0};
    std::atomic<uint32_t> m_Count{0};
};
