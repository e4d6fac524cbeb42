#pragma once

#include <cstddef>
#include <cstdlib>

// The system source of memory beneath the heap allocators: the C library heap.
struct LowLevelAllocator
{
    static void* Malloc(size_t size) { return std::malloc(size); }
    static void* Realloc(void* ptr, size_t size) { return std::realloc(ptr, size); }
    static void Free(void* ptr) { std::free(ptr); }
};
