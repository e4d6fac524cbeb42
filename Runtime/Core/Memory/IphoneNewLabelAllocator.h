#pragma once

#include "Runtime/Core/Memory/AllocationOwnershipTable.h"
#include "Runtime/Core/Memory/BaseAllocator.h"

// Serves the label of the program's operator new with plain C library blocks.
// The C library cannot be asked whether a pointer is one of its blocks, so the
// allocator marks its live blocks in an ownership table (the C library's
// blocks start on 16-byte boundaries), which also counts their bytes. A
// block's size is the one the C library reports for it.
class IphoneNewLabelAllocator final : public BaseAllocator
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
    static void* SystemAllocate(size_t size, int alignment);
    // Records a new block; frees it and answers null when it cannot be recorded.
    void* Track(void* ptr);

    AllocationOwnershipTable m_Table;
};
