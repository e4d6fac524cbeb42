#include "Runtime/Core/Memory/IphoneNewLabelAllocator.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
void RaisePeak(std::atomic<size_t>& peak, size_t allocated)
{
    size_t current = peak.load(std::memory_order_relaxed);
    while (allocated > current && !peak.compare_exchange_weak(current, allocated, std::memory_order_relaxed))
    {
    }
}
} // namespace

IphoneNewLabelAllocator::IphoneNewLabelAllocator() : BaseAllocator("IOS new_delete") {}

IphoneNewLabelAllocator::Shard& IphoneNewLabelAllocator::ShardOf(const void* ptr)
{
    const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ptr)) >> 4;
    return m_Shards[(key * 0x9E3779B97F4A7C15ull) >> 60];
}

void* IphoneNewLabelAllocator::SystemAllocate(size_t size, int alignment)
{
    if (alignment <= 8)
        return std::malloc(size);
    void* ptr = nullptr;
    return posix_memalign(&ptr, static_cast<size_t>(alignment), size) == 0 ? ptr : nullptr;
}

void* IphoneNewLabelAllocator::Track(void* ptr, size_t size)
{
    if (ptr == nullptr)
        return nullptr;
    Shard& shard = ShardOf(ptr);
    MutexLock lock(shard.mutex);
    if (!shard.blocks.Insert(ptr, size))
    {
        std::free(ptr);
        return nullptr;
    }
    RaisePeak(m_Peak, m_Allocated.fetch_add(size, std::memory_order_relaxed) + size);
    m_Count.fetch_add(1, std::memory_order_relaxed);
    return ptr;
}

bool IphoneNewLabelAllocator::Untrack(void* ptr)
{
    Shard& shard = ShardOf(ptr);
    MutexLock lock(shard.mutex);
    const size_t size = shard.blocks.GetSize(ptr);
    if (!shard.blocks.Remove(ptr))
        return false;
    m_Allocated.fetch_sub(size, std::memory_order_relaxed);
    m_Count.fetch_sub(1, std::memory_order_relaxed);
    return true;
}

void* IphoneNewLabelAllocator::Allocate(size_t size, int alignment)
{
    return Track(SystemAllocate(size, alignment), size);
}

void* IphoneNewLabelAllocator::Reallocate(void* ptr, size_t size, int alignment)
{
    if (size != 0 && alignment > 8)
    {
        void* result = SystemAllocate(size, alignment);
        if (result == nullptr)
            return nullptr;
        const size_t oldSize = GetPtrSize(ptr);
        if (ptr != nullptr && oldSize != 0)
        {
            std::memcpy(result, ptr, std::min(size, oldSize));
            Deallocate(ptr);
        }
        return Track(result, size);
    }
    if (ptr == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(ptr);
        return nullptr;
    }
    const size_t oldSize = GetPtrSize(ptr);
    if (!Untrack(ptr))
        return nullptr;
    void* result = std::realloc(ptr, size);
    if (result == nullptr)
    {
        // A refused realloc leaves the old block in place: keep owning it.
        Track(ptr, oldSize);
        return nullptr;
    }
    return Track(result, size);
}

void IphoneNewLabelAllocator::Deallocate(void* ptr)
{
    TryDeallocate(ptr);
}

bool IphoneNewLabelAllocator::TryDeallocate(void* ptr)
{
    if (ptr == nullptr || !Untrack(ptr))
        return false;
    std::free(ptr);
    return true;
}

bool IphoneNewLabelAllocator::Contains(const void* ptr)
{
    Shard& shard = ShardOf(ptr);
    MutexLock lock(shard.mutex);
    return shard.blocks.Contains(ptr);
}

size_t IphoneNewLabelAllocator::GetPtrSize(const void* ptr)
{
    Shard& shard = ShardOf(ptr);
    MutexLock lock(shard.mutex);
    return shard.blocks.GetSize(ptr);
}

size_t IphoneNewLabelAllocator::GetAllocatedBytes()
{
    return m_Allocated.load(std::memory_order_relaxed);
}

size_t IphoneNewLabelAllocator::GetPeakAllocatedBytes()
{
    return m_Peak.load(std::memory_order_relaxed);
}

uint32_t IphoneNewLabelAllocator::GetAllocationCount()
{
    return m_Count.load(std::memory_order_relaxed);
}
