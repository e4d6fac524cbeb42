/*
 * Numbers allocators from 1 as they are constructed, and builds a default TryDeallocate from the
 * virtual Contains and Deallocate.
 */
#include "Runtime/Core/Memory/BaseAllocator.h"

namespace
{
std::atomic<uint32_t> s_NextAllocatorIdentifier{1};
}

BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name), m_AllocatorIdentifier(s_NextAllocatorIdentifier.fetch_add(1))
{
}

bool BaseAllocator::TryDeallocate(void* ptr)
{
    if (!Contains(ptr))
        return false;
    Deallocate(ptr);
    return true;
}
