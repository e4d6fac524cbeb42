#include "Runtime/Core/Memory/ListedPoolNodeAllocator.h"

#include "Runtime/Core/Startup/StartupCleanupRegistry.h"

#include <algorithm>

ListedMemoryPool::ListedMemoryPool(int minimumBlockSize, int bubbleSize)
    : m_MinimumBlockSize(minimumBlockSize), m_BubbleSize(bubbleSize)
{
    // The pool list frees the pool at clean-up; order 1 forgets it first
    // (clean-up runs the sorted table from the highest order down).
    RegisterStartupCleanupCallbacks(nullptr, &Forget, 1, this);
}

void* ListedMemoryPool::Allocate(size_t size)
{
    if (m_Pool == nullptr)
    {
        m_Pool = new MemoryPool(true, "mempoolalloc", std::max(m_MinimumBlockSize, int(size)), m_BubbleSize);
        RegisterMemoryPool(m_Pool);
    }
    void* block = m_Pool->Allocate(size);
    // The pool has reported the failure; the container cannot go on without its node.
    if (block == nullptr) [[unlikely]]
        StopAfterFailedAllocation();
    return block;
}

void ListedMemoryPool::Deallocate(void* block)
{
    if (m_Pool != nullptr)
        m_Pool->Deallocate(block);
}

void ListedMemoryPool::Forget(void* self)
{
    static_cast<ListedMemoryPool*>(self)->m_Pool = nullptr;
}
