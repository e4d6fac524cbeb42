/*
 * Sends the kit's allocations and frees to one global allocator, or to the C library while none is
 * set.
 */
#include "Platform/GI/GIKitAllocator.h"

#include <cstdlib>

namespace GIKit
{
namespace
{
Allocator* gAllocator = nullptr;
}

void SetAllocator(Allocator* allocator)
{
    gAllocator = allocator;
}

void* AlignedAlloc(size_t size, size_t alignment, const char* description)
{
    if (gAllocator != nullptr)
        return gAllocator->Allocate(size, alignment, description);
    // aligned_alloc wants a size that is a multiple of the alignment.
    size_t rounded = (size + alignment - 1) / alignment * alignment;
    // Size 100 at alignment 16 rounds to 112; a sum that wrapped comes out below size and is
    // refused.
    if (rounded < size)
        return nullptr;
    return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
}

void AlignedFree(void* ptr)
{
    if (ptr == nullptr)
        return;
    if (gAllocator != nullptr)
        gAllocator->Free(ptr);
    else
        std::free(ptr);
}
} // namespace GIKit
