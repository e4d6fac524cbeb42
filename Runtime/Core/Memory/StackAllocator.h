#pragma once

#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/StackAllocatorState.h"

// A thread's temporary memory: allocations bump a pointer through one block,
// each preceded by a header that links it to the allocation below it. Freeing
// the most recent allocation pops it together with every freed one beneath;
// a freed allocation lower down waits until everything above it is gone.
// Requests that do not fit spill to the allocator of TempJobAlloc; the block
// grows at the next frame maintenance with nothing allocated.
// Used by its own thread only; its statistics may be read from any thread.
class StackAllocator final : public BaseAllocator
{
public:
    StackAllocator(size_t blockSize, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* ptr, size_t size, int alignment) override;
    void Deallocate(void* ptr) override { TryDeallocate(ptr); }
    // Answers false only for a block neither in the stack nor in its overflow allocator.
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;

    size_t GetAllocatedBytes() override { return m_Statistics.AllocatedBytes(); }
    size_t GetPeakAllocatedBytes() override { return m_Statistics.PeakAllocatedBytes(); }
    uint32_t GetAllocationCount() override { return m_Statistics.AllocationCount(); }
    size_t GetBookkeepingBytes() override { return kHeaderBookkeeping * GetAllocationCount(); }
    void FrameMaintenance(bool cleanup) override;

    // Moves the block into the calling thread's t_TempAllocState, where the
    // labelled entry points serve TempAlloc from it, until the allocator is
    // destroyed. For the allocator the thread's TempAlloc is routed to.
    void BindToThread();
    // Replaces the block by one of `size` bytes; false (block kept) while the
    // block holds live allocations or when the system refuses the memory.
    bool SetBlockSize(size_t size);
    // Live bytes that did not fit in the block.
    size_t GetOverflowBytes() const { return m_OverflowBytes; }

private:
    static constexpr size_t kHeaderBookkeeping = 16;

    void ReplaceBlock(char* block, size_t capacity);
    void* AllocateInBlock(size_t size, size_t alignment);
    void FreeInBlock(char* ptr);
    void* AllocateOverflow(size_t size, int alignment);
    bool DeallocateOverflow(void* ptr);

    StackAllocatorStatistics m_Statistics;
    StackAllocatorState m_OwnState;
    // m_OwnState, or the owning thread's t_TempAllocState once bound.
    StackAllocatorState* m_State = &m_OwnState;
    size_t m_OverflowBytes = 0;
    size_t m_OverflowPeak = 0;
};
