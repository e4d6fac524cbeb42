#pragma once

#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Motrix/Memory/Allocator.h"

#include <cstdint>

// The labelled heap behind the motrix allocator interface, keeping count of
// the blocks that are out, and failing on request from a given allocation
// on, so that tests see leaks and the handling of a failed allocation.
class CountingAllocator final : public motrix::memory::Allocator
{
public:
    ~CountingAllocator() = default;

    void* Allocate(size_t size, size_t alignment) override
    {
        if (m_AllocationsBeforeFailure == 0)
            return nullptr;
        if (m_AllocationsBeforeFailure > 0)
            --m_AllocationsBeforeFailure;
        ++m_Live;
        return AllocateWithLabel(size, static_cast<int>(alignment), kMemAnimation);
    }

    void Deallocate(void* block) override
    {
        if (block == nullptr)
            return;
        --m_Live;
        FreeWithLabel(block, kMemAnimation);
    }

    // Allocations that succeed before every later one fails; -1 for none failing.
    void FailAfter(int allocations) { m_AllocationsBeforeFailure = allocations; }
    int Live() const { return m_Live; }

private:
    int m_Live = 0;
    int m_AllocationsBeforeFailure = -1;
};
