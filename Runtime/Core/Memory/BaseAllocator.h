#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The interface every allocator of the memory manager implements, with the
// statistics the memory overview prints.
class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator() = default;
    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

    virtual void* Allocate(size_t size, int alignment) = 0;
    virtual void* Reallocate(void* ptr, size_t size, int alignment) = 0;
    virtual void Deallocate(void* ptr) = 0;
    // Frees the block and answers true when this allocator owns it.
    virtual bool TryDeallocate(void* ptr);
    virtual bool Contains(const void* ptr) = 0;
    virtual size_t GetPtrSize(const void* ptr) = 0;
    virtual bool IsReady() { return true; }
    virtual bool CheckIntegrity() { return true; }

    virtual size_t GetAllocatedBytes() { return m_TotalAllocatedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetReservedBytes() { return m_TotalReservedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetPeakAllocatedBytes() { return m_PeakAllocatedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetBookkeepingBytes() { return m_BookKeepingBytes.load(std::memory_order_relaxed); }
    virtual uint32_t GetAllocationCount() { return m_NumAllocations.load(std::memory_order_relaxed); }

    virtual void ThreadInitialize(BaseAllocator* /*allocator*/) {}
    virtual void ThreadCleanup() {}
    virtual void FrameMaintenance(bool /*cleanup*/) {}

    const char* GetName() const { return m_Name; }
    uint32_t GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }

protected:
    // The statistics below have one writer at a time (the allocator's lock or
    // the thread that owns the allocator) and may be read from any thread, so
    // they are atomics that are written without read-modify-write operations.
    template<class T>
    static void Add(std::atomic<T>& statistic, T delta)
    {
        statistic.store(statistic.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    }
    template<class T>
    static void Subtract(std::atomic<T>& statistic, T delta)
    {
        statistic.store(statistic.load(std::memory_order_relaxed) - delta, std::memory_order_relaxed);
    }
    static void Set(std::atomic<size_t>& statistic, size_t value) { statistic.store(value, std::memory_order_relaxed); }

    // Adds `delta` (modulo the type's range) to the allocated bytes and raises the peak to them.
    void AddAllocatedBytes(size_t delta)
    {
        const size_t allocated = m_TotalAllocatedBytes.load(std::memory_order_relaxed) + delta;
        Set(m_TotalAllocatedBytes, allocated);
        if (allocated > m_PeakAllocatedBytes.load(std::memory_order_relaxed))
            Set(m_PeakAllocatedBytes, allocated);
    }

    // Records a new block of `size` user bytes and `bookkeeping` extra bytes.
    void RegisterAllocationData(size_t size, size_t bookkeeping)
    {
        AddAllocatedBytes(size);
        Add(m_BookKeepingBytes, bookkeeping);
        Add(m_NumAllocations, 1u);
    }

    void RegisterDeallocationData(size_t size, size_t bookkeeping)
    {
        Subtract(m_TotalAllocatedBytes, size);
        Subtract(m_BookKeepingBytes, bookkeeping);
        Subtract(m_NumAllocations, 1u);
    }

    const char* m_Name;
    uint32_t m_AllocatorIdentifier;
    std::atomic<uint32_t> m_NumAllocations{0};
    std::atomic<size_t> m_TotalAllocatedBytes{0};
    std::atomic<size_t> m_TotalReservedBytes{0};
    std::atomic<size_t> m_PeakAllocatedBytes{0};
    std::atomic<size_t> m_BookKeepingBytes{0};
};
