/*
 * Passes requests to the C library and keeps m_Table in step with the live blocks: a block enters
 * the table through Track once it is allocated and leaves it before it is freed or resized. Frees
 * and size queries ask the table first, so that a pointer from another allocator does not reach
 * the C library.
 */
#include "Runtime/Core/Memory/IphoneNewLabelAllocator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace
{
size_t SystemBlockSize(const void* ptr)
{
    return malloc_usable_size(const_cast<void*>(ptr));
}
} // namespace

IphoneNewLabelAllocator::IphoneNewLabelAllocator() : BaseAllocator("IOS new_delete") {}

void* IphoneNewLabelAllocator::SystemAllocate(size_t size, int alignment)
{
    // posix_memalign accepts only powers of two that are multiples of the pointer size, so a small
    // alignment such as 4 must take the malloc path.
    if (alignment <= 8)
        return std::malloc(size);
    void* ptr = nullptr;
    return posix_memalign(&ptr, static_cast<size_t>(alignment), size) == 0 ? ptr : nullptr;
}

void* IphoneNewLabelAllocator::Track(void* ptr)
{
    if (ptr == nullptr || m_Table.Insert(ptr, SystemBlockSize(ptr)))
        return ptr;
    std::free(ptr);
    return nullptr;
}

void* IphoneNewLabelAllocator::Allocate(size_t size, int alignment)
{
    return Track(SystemAllocate(size, alignment));
}

void* IphoneNewLabelAllocator::Reallocate(void* ptr, size_t size, int alignment)
{
    // realloc cannot promise an alignment above malloc's own, so a larger one takes a new block, a
    // copy and a free.
    if (size != 0 && alignment > 8)
    {
        void* result = SystemAllocate(size, alignment);
        if (result == nullptr)
            return nullptr;
        const size_t oldSize = GetPtrSize(ptr);
        if (ptr != nullptr && oldSize != 0)
        {
            // Growing a 48-byte block to 100 copies 48 bytes; shrinking it to 20 copies 20.
            std::memcpy(result, ptr, std::min(size, oldSize));
            Deallocate(ptr);
        }
        return Track(result);
    }
    if (ptr == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(ptr);
        return nullptr;
    }
    // The entry goes before realloc runs, while the block's size can still be read; afterwards the
    // old address may already belong to someone else.
    if (!m_Table.Remove(ptr, &SystemBlockSize))
        return nullptr;
    void* result = std::realloc(ptr, size);
    if (result == nullptr)
    {
        // A refused realloc leaves the old block in place: keep owning it.
        Track(ptr);
        return nullptr;
    }
    return Track(result);
}

void IphoneNewLabelAllocator::Deallocate(void* ptr)
{
    TryDeallocate(ptr);
}

bool IphoneNewLabelAllocator::TryDeallocate(void* ptr)
{
    // False tells the manager that the block is not held here, and it then looks for the real
    // owner.
    if (ptr == nullptr || !m_Table.Remove(ptr, &SystemBlockSize))
        return false;
    std::free(ptr);
    return true;
}

bool IphoneNewLabelAllocator::Contains(const void* ptr)
{
    return ptr != nullptr && m_Table.Contains(ptr);
}

size_t IphoneNewLabelAllocator::GetPtrSize(const void* ptr)
{
    // The result can exceed the size that was asked for, since the C library may round blocks up.
    return Contains(ptr) ? SystemBlockSize(ptr) : 0;
}

size_t IphoneNewLabelAllocator::GetAllocatedBytes()
{
    return m_Table.GetAllocatedBytes();
}

size_t IphoneNewLabelAllocator::GetPeakAllocatedBytes()
{
    return m_Table.GetPeakAllocatedBytes();
}

uint32_t IphoneNewLabelAllocator::GetAllocationCount()
{
    return static_cast<uint32_t>(m_Table.GetCount());
}
