#pragma once

#include "Runtime/Core/Memory/MemoryLabels.h"

#include <cstddef>

// The labelled allocation entry points of the memory manager. Containers and
// other code that only take and free memory include this header rather than
// MemoryManager.h, which brings in every allocator and the thread primitives.
void* AllocateWithLabel(size_t size, int alignment, MemoryLabel label, int options = kAllocateOptionNone,
                        const char* file = __builtin_FILE(), int line = __builtin_LINE());
void* ReallocateWithLabel(void* ptr, size_t size, int alignment, MemoryLabel label, int options = kAllocateOptionNone,
                          const char* file = __builtin_FILE(), int line = __builtin_LINE());
void FreeWithLabel(void* ptr, MemoryLabel label);
