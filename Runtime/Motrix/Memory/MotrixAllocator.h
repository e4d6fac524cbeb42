#pragma once

#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Motrix/Memory/Allocator.h"

namespace motrix::memory
{
// The engine's labelled heap behind the allocator interface: a value that
// its owners embed, or build on the stack around one call, holding only its
// label. The engine allocator it calls is thread-safe, so evaluation jobs
// allocate through it too.
class MotrixAllocator final : public Allocator
{
public:
    explicit MotrixAllocator(MemoryLabel label) : m_Label(label) {}
    ~MotrixAllocator() = default;

    void* Allocate(size_t size, size_t alignment) override { return AllocateWithLabel(size, int(alignment), m_Label); }
    void Deallocate(void* block) override
    {
        if (block != nullptr)
            FreeWithLabel(block, m_Label);
    }

    MemoryLabel GetLabel() const { return m_Label; }

private:
    MemoryLabel m_Label;
};
} // namespace motrix::memory
