#pragma once

#include <cstddef>

namespace GIKit
{
// Where the kit takes its memory. The engine installs one of its own; until it
// does, the kit uses the C library's aligned allocation.
class Allocator
{
public:
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Free(void* ptr) = 0;

protected:
    ~Allocator() = default;
};

// Installs the allocator (null goes back to the C library's); memory taken
// from one allocator must be freed before another is installed.
void SetAllocator(Allocator* allocator);
// Null when the request cannot be served; size 0 still answers a block.
void* AlignedAlloc(size_t size, size_t alignment);
// Null is ignored.
void AlignedFree(void* ptr);
} // namespace GIKit
