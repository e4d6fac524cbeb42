#pragma once

#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Memory/MemoryPool.h"

#include <cstddef>

// A "mempoolalloc" pool, asked for as thread-safe, made on first use and
// handed to the process-wide pool list, which frees it at its clean-up.
// Containers that take their nodes from it may outlive the pool list: after
// its clean-up, freeing a node does nothing (the node went with its bubble).
// Define one at namespace scope, so that its clean-up hook registers during
// static initialisation. Unlike PoolNodeAllocator's per-type pools, one
// listed pool can serve node types of different sizes up to its block size.
class ListedMemoryPool
{
public:
    // The pool's blocks are `minimumBlockSize` bytes, or the first request's
    // size where that is larger.
    ListedMemoryPool(int minimumBlockSize, int bubbleSize);
    ListedMemoryPool(const ListedMemoryPool&) = delete;
    ListedMemoryPool& operator=(const ListedMemoryPool&) = delete;

    // Stops the program when the pool cannot give a block: the container
    // cannot go on without its node.
    void* Allocate(size_t size);
    void Deallocate(void* block);

    // Null until the first allocation and after the pool list's clean-up.
    const MemoryPool* GetPool() const { return m_Pool; }

private:
    static void Forget(void* self);

    MemoryPool* m_Pool = nullptr;
    int m_MinimumBlockSize;
    int m_BubbleSize;
};

// A container allocator that takes its nodes one at a time from a listed
// pool. Requests for more than one element go to the general heap under the
// pool label.
template<class T, ListedMemoryPool& Pool>
class ListedPoolNodeAllocator
{
public:
    typedef T value_type;
    template<class U>
    struct rebind
    {
        typedef ListedPoolNodeAllocator<U, Pool> other;
    };

    ListedPoolNodeAllocator() = default;
    template<class U>
    ListedPoolNodeAllocator(const ListedPoolNodeAllocator<U, Pool>&) noexcept
    {
    }

    T* allocate(size_t count)
    {
        if (count != 1)
            return static_cast<T*>(AllocateRequired(ArrayBytes(count, sizeof(T)), int(alignof(T)), kMemPoolAlloc));
        return static_cast<T*>(Pool.Allocate(sizeof(T)));
    }

    void deallocate(T* ptr, size_t count) noexcept
    {
        if (count != 1)
            FreeWithLabel(ptr, kMemPoolAlloc);
        else
            Pool.Deallocate(ptr);
    }

    template<class U>
    bool operator==(const ListedPoolNodeAllocator<U, Pool>&) const noexcept
    {
        return true;
    }
};
