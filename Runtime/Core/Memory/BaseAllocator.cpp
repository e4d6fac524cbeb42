#include "Runtime/Core/Memory/BaseAllocator.h"

#include <algorithm>
#include <atomic>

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

void BaseAllocator::RegisterAllocationData(size_t size, size_t bookkeeping)
{
    m_TotalAllocatedBytes += size;
    m_BookKeepingBytes += bookkeeping;
    m_PeakAllocatedBytes = std::max(m_PeakAllocatedBytes, m_TotalAllocatedBytes);
    m_NumAllocations++;
}

void BaseAllocator::RegisterDeallocationData(size_t size, size_t bookkeeping)
{
    m_TotalAllocatedBytes -= size;
    m_BookKeepingBytes -= bookkeeping;
    m_NumAllocations--;
}
