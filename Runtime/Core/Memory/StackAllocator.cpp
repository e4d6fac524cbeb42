#include "Runtime/Core/Memory/StackAllocator.h"

#include "Runtime/Core/Memory/MemoryManager.h"

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr size_t kLinearGrowthLimit = 1024 * 1024;

// 1, 2, 4, ... up to 1 MiB, then 1 MiB steps: the first value not below `needed`.
size_t GrownCapacity(size_t needed)
{
    size_t capacity = 1;
    while (capacity < needed)
        capacity = capacity < kLinearGrowthLimit ? capacity * 2 : capacity + kLinearGrowthLimit;
    return capacity;
}

BaseAllocator* OverflowAllocator()
{
    return GetMemoryManager().GetAllocator(kMemTempJobAlloc);
}
} // namespace

StackAllocator::StackAllocator(size_t blockSize, const char* name)
    : BaseAllocator(name), m_Block(static_cast<char*>(std::malloc(blockSize))), m_Capacity(m_Block ? blockSize : 0),
      m_TopEnd(m_Block)
{
    Set(m_TotalReservedBytes, m_Capacity);
}

StackAllocator::~StackAllocator()
{
    std::free(m_Block);
}

void* StackAllocator::AllocateInBlockAligned(size_t size, size_t align)
{
    const size_t header = AlignSize(kHeaderSize, align);
    return PlaceInBlock(size, AlignSize(reinterpret_cast<uintptr_t>(m_TopEnd), align), header,
                        AlignSize(size + header, align));
}

void* StackAllocator::AllocateOverflow(size_t size, int alignment)
{
    BaseAllocator* overflow = OverflowAllocator();
    void* ptr = overflow->Allocate(size, static_cast<int>(AlignSize(static_cast<size_t>(alignment), 16)));
    if (ptr == nullptr)
        return nullptr;
    m_OverflowBytes += overflow->GetPtrSize(ptr);
    m_OverflowPeak = std::max(m_OverflowPeak, m_OverflowBytes);
    return ptr;
}

bool StackAllocator::DeallocateOverflow(void* ptr)
{
    BaseAllocator* overflow = OverflowAllocator();
    if (!overflow->Contains(ptr))
        return false;
    m_OverflowBytes -= std::min(m_OverflowBytes, overflow->GetPtrSize(ptr));
    overflow->Deallocate(ptr);
    return true;
}

void* StackAllocator::Reallocate(void* ptr, size_t size, int alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    if (!InBlock(ptr))
    {
        BaseAllocator* overflow = OverflowAllocator();
        const size_t oldSize = overflow->GetPtrSize(ptr);
        void* result = overflow->Reallocate(ptr, size, static_cast<int>(AlignSize(static_cast<size_t>(alignment), 16)));
        if (result != nullptr)
        {
            m_OverflowBytes = m_OverflowBytes - std::min(m_OverflowBytes, oldSize) + overflow->GetPtrSize(result);
            m_OverflowPeak = std::max(m_OverflowPeak, m_OverflowBytes);
        }
        return result;
    }
    const size_t oldSize = SizeOf(ptr);
    const size_t align = static_cast<size_t>(std::max(alignment, 1));
    const char* blockEnd = m_Block + m_Capacity;
    const char* freeStart = AlignPointer(m_TopEnd, align);
    const size_t freeSpace = freeStart < blockEnd ? static_cast<size_t>(blockEnd - freeStart) : 0;
    const bool aligned = reinterpret_cast<uintptr_t>(ptr) % align == 0;
    if ((size <= oldSize || ptr == m_Top) && aligned && oldSize + freeSpace > size)
    {
        WriteWord(ptr, static_cast<uint32_t>(size << 1) | (ReadWord(ptr) & 1));
        if (ptr == m_Top)
            m_TopEnd = static_cast<char*>(ptr) + size;
        AddAllocatedBytes(size - oldSize);
        return ptr;
    }
    void* result = Allocate(size, alignment);
    if (result == nullptr)
        return nullptr;
    std::memcpy(result, ptr, std::min(oldSize, size));
    Deallocate(ptr);
    return result;
}

bool StackAllocator::Contains(const void* ptr)
{
    if (ptr != nullptr && (ptr == m_Top || (m_Top != nullptr && InBlock(ptr))))
        return true;
    return OverflowAllocator()->Contains(ptr);
}

size_t StackAllocator::GetPtrSize(const void* ptr)
{
    return InBlock(ptr) ? SizeOf(ptr) : OverflowAllocator()->GetPtrSize(ptr);
}

void StackAllocator::FrameMaintenance(bool /*cleanup*/)
{
    if (m_Top != nullptr || m_OverflowBytes != 0 || m_OverflowPeak == 0)
        return;
    const size_t capacity = GrownCapacity(m_OverflowPeak + m_Capacity);
    char* block = static_cast<char*>(std::malloc(capacity));
    if (block == nullptr)
        return;
    std::free(m_Block);
    m_Block = block;
    m_TopEnd = block;
    m_Capacity = capacity;
    Set(m_TotalReservedBytes, capacity);
    m_OverflowBytes = 0;
    m_OverflowPeak = 0;
}

bool StackAllocator::SetBlockSize(size_t size)
{
    // Live allocations would move with the block under their owners' feet.
    if (m_Top != nullptr)
        return false;
    char* block = static_cast<char*>(std::malloc(size));
    if (block == nullptr)
        return false;
    std::free(m_Block);
    m_Block = block;
    m_TopEnd = block;
    m_Capacity = size;
    Set(m_TotalReservedBytes, size);
    return true;
}
