#pragma once

#include "Runtime/Motrix/Memory/Allocator.h"

#include <cstdint>

namespace motrix::memory
{
// Cuts records in order from a block the caller already has, so that a flat
// record can be written back into the block it came from. It lives on the
// stack of one call; freeing does nothing.
class InPlaceAllocator final : public Allocator
{
public:
    InPlaceAllocator(void* block, size_t size)
        : m_Current(reinterpret_cast<uintptr_t>(block)), m_Start(reinterpret_cast<uintptr_t>(block)), m_Size(size)
    {
    }
    ~InPlaceAllocator() = default;

    // Null, with nothing changed, when the aligned request does not fit in
    // what is left of the block; the caller then takes a fresh block.
    void* Allocate(size_t size, size_t alignment) override
    {
        const uintptr_t end = m_Start + m_Size;
        const uintptr_t start = (m_Current + alignment - 1) & ~uintptr_t(alignment - 1);
        if (start < m_Current || start > end || end - start < size)
            return nullptr;
        m_Current = start + size;
        return reinterpret_cast<void*>(start);
    }
    void Deallocate(void*) override {}

private:
    uintptr_t m_Current;
    uintptr_t m_Start;
    size_t m_Size;
};
} // namespace motrix::memory
