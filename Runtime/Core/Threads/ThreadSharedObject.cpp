/*
 * Drops one reference; the call that takes the count from 1 to 0 destroys and frees.
 */
#include "Runtime/Core/Threads/ThreadSharedObject.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"

void ThreadSharedObject::Release(MemoryLabel label)
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~ThreadSharedObject();
    FreeWithLabel(this, label);
}
