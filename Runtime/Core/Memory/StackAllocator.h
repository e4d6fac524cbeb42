#pragma once

#include "Runtime/Core/Memory/BaseAllocator.h"

// A thread's temporary memory: allocations bump a pointer through one block,
// each preceded by a header that links it to the allocation below it. Freeing
// the most recent allocation pops it together with every freed one beneath;
// a freed allocation lower down waits until everything above it is gone.
// Requests that do not fit spill to the allocator of TempJobAlloc; the block
// grows at the next frame maintenance with nothing allocated.
// Used by its own thread only.
class StackAllocator : public BaseAllocator
{
public:
    StackAllocator(size_t blockSize, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* ptr, size_t size, int alignment) override;
    void Deallocate(void* ptr) override;
    // Answers false only for a block neither in the stack nor in its overflow allocator.
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;
    void FrameMaintenance(bool cleanup) override;

    // Replaces the block by one of `size` bytes; false (block kept) while the
    // block holds live allocations or when the system refuses the memory.
    bool SetBlockSize(size_t size);
    // Live bytes that did not fit in the block.
    size_t GetOverflowBytes() const { return m_OverflowBytes; }

private:
    bool InBlock(const void* ptr) const;
    char* TopEnd() const;
    void* AllocateOverflow(size_t size, int alignment);
    void PopFreed();

    char* m_Block = nullptr;
    size_t m_Capacity = 0;
    char* m_Top = nullptr;
    size_t m_OverflowBytes = 0;
    size_t m_OverflowPeak = 0;
};
