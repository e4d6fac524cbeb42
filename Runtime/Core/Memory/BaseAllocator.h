#pragma once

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

    virtual size_t GetAllocatedBytes() { return m_TotalAllocatedBytes; }
    virtual size_t GetReservedBytes() { return m_TotalReservedBytes; }
    virtual size_t GetPeakAllocatedBytes() { return m_PeakAllocatedBytes; }
    virtual size_t GetBookkeepingBytes() { return m_BookKeepingBytes; }
    virtual uint32_t GetAllocationCount() { return m_NumAllocations; }

    virtual void ThreadInitialize(BaseAllocator* /*allocator*/) {}
    virtual void ThreadCleanup() {}
    virtual void FrameMaintenance(bool /*cleanup*/) {}

    const char* GetName() const { return m_Name; }
    uint32_t GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }

protected:
    // Records a new block of `size` user bytes and `bookkeeping` extra bytes.
    void RegisterAllocationData(size_t size, size_t bookkeeping);
    void RegisterDeallocationData(size_t size, size_t bookkeeping);

    const char* m_Name;
    uint32_t m_AllocatorIdentifier;
    uint32_t m_NumAllocations = 0;
    size_t m_TotalAllocatedBytes = 0;
    size_t m_TotalReservedBytes = 0;
    size_t m_PeakAllocatedBytes = 0;
    size_t m_BookKeepingBytes = 0;
};
