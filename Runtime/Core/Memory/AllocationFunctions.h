#pragma once

#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Core/Memory/StackAllocatorState.h"

#include <cstddef>
#include <cstdint>

// The labelled allocation entry points of the memory manager. Containers and
// other code that only take and free memory include this header rather than
// MemoryManager.h, which brings in every allocator and the thread primitives.
//
// TempAlloc at the default alignment is served here, inline, from the calling
// thread's stack block: the call into the manager would cost more than the
// allocation itself. A full block, a thread without a block, a larger
// alignment and a free that is not of the top allocation go to the manager.

// The manager's routing of every request the inline paths do not serve.
void* AllocateThroughManager(size_t size, int alignment, MemoryLabel label, int options, const char* file, int line);
void FreeThroughManager(void* ptr, MemoryLabel label);

inline void* AllocateWithLabel(size_t size, int alignment, MemoryLabel label, int options = kAllocateOptionNone,
                               const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    // Alignments up to 16 are 16, the manager's minimum.
    if (label == kMemTempAlloc && alignment <= 16)
    {
        if (void* ptr = t_TempAllocState.Allocate(size != 0 ? size : 1))
            return ptr;
    }
    return AllocateThroughManager(size, alignment, label, options, file, line);
}

void* ReallocateWithLabel(void* ptr, size_t size, int alignment, MemoryLabel label, int options = kAllocateOptionNone,
                          const char* file = __builtin_FILE(), int line = __builtin_LINE());

// Stops the process after a failed allocation that its caller cannot go on
// without; the manager has reported the failure.
[[noreturn]] void StopAfterFailedAllocation();

// For callers that cannot go on without the block: the containers and
// NewWithLabel, whose operations have no way to answer a failure. A request
// that fails (the system is out of memory, or the general heap cannot record
// the block's address) is reported by the manager, and the process then
// stops rather than build on a null block.
inline void* AllocateRequired(size_t size, int alignment, MemoryLabel label, const char* file = __builtin_FILE(),
                              int line = __builtin_LINE())
{
    void* ptr = AllocateWithLabel(size, alignment, label, kAllocateOptionNone, file, line);
    if (ptr == nullptr) [[unlikely]]
        StopAfterFailedAllocation();
    return ptr;
}

// ReallocateWithLabel for the same callers: a refused move leaves the old
// block where it was, which such a caller could not keep using, so the
// process stops after the manager's report.
inline void* ReallocateRequired(void* ptr, size_t size, int alignment, MemoryLabel label,
                                const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    void* moved = ReallocateWithLabel(ptr, size, alignment, label, kAllocateOptionNone, file, line);
    if (moved == nullptr && size != 0) [[unlikely]]
        StopAfterFailedAllocation();
    return moved;
}

// The bytes of `count` elements of `elementSize` bytes each; SIZE_MAX, which
// no allocation serves, when the product does not fit.
inline size_t ArrayBytes(size_t count, size_t elementSize)
{
    size_t bytes;
    return __builtin_mul_overflow(count, elementSize, &bytes) ? SIZE_MAX : bytes;
}

inline void FreeWithLabel(void* ptr, MemoryLabel label)
{
    if (label != kMemTempAlloc || !t_TempAllocState.FreeTop(ptr))
        FreeThroughManager(ptr, label);
}
