#pragma once

#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Memory/MemoryPool.h"

#include <cstddef>

// A container allocator that takes its nodes one at a time from a memory pool
// of node-sized blocks, one pool per node type, shared by every container of
// that type. The pools are not locked: the containers that use them live on
// one thread. Requests for more than one element go to the general heap under
// the pool label.
template<class T>
class PoolNodeAllocator
{
public:
    typedef T value_type;
    template<class U>
    struct rebind
    {
        typedef PoolNodeAllocator<U> other;
    };

    static constexpr int kBubbleSize = 4096;

    PoolNodeAllocator() = default;
    template<class U>
    PoolNodeAllocator(const PoolNodeAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t count)
    {
        if (count != 1)
            return static_cast<T*>(AllocateRequired(ArrayBytes(count, sizeof(T)), int(alignof(T)), kMemPoolAlloc));
        void* block = GetPool().Allocate();
        // The pool has reported the failure; a container cannot go on without its node.
        if (block == nullptr) [[unlikely]]
            StopAfterFailedAllocation();
        return static_cast<T*>(block);
    }

    void deallocate(T* ptr, size_t count) noexcept
    {
        if (count != 1)
            FreeWithLabel(ptr, kMemPoolAlloc);
        else
            GetPool().Deallocate(ptr);
    }

    // The pool of this node type, made on first use and kept to the end of the
    // process: containers of static lifetime may still free nodes into it.
    static MemoryPool& GetPool()
    {
        static MemoryPool* const pool =
            NewWithLabel<MemoryPool>(kMemPoolAlloc, false, "PoolNodeAllocator", int(sizeof(T)), kBubbleSize,
                                     kMemPoolAlloc, alignof(T) > 16 ? int(alignof(T)) : 16);
        return *pool;
    }

    template<class U>
    bool operator==(const PoolNodeAllocator<U>&) const noexcept
    {
        return true;
    }
};
