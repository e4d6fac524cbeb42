/*
 * Forwards allocation calls to an allocator found through a thread_local pointer and answers the
 * byte statistics by summing over a table of registered allocators. A thread calls
 * ThreadInitialize before it can allocate and ThreadCleanup on the same thread when it is done;
 * outside that span Allocate returns null, frees do nothing and Contains answers false. The
 * pointer needs no lock because a thread uses just its own copy, while the table is shared and
 * guarded by m_Mutex.
 */
#pragma once

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Core/Threads/Mutex.h"

#include <atomic>

// Routes every operation to the calling thread's own allocator. The binding is
// a constant-initialised thread_local pointer, so it is usable from the first
// allocation of any thread, whatever the order of static initialisation.
template<class UnderlyingAllocator>
class TLSAllocator final : public BaseAllocator
{
public:
    static constexpr int kMaxRegisteredAllocators = 128;

    explicit TLSAllocator(const char* name) : BaseAllocator(name)
    {
        // fetch_add returns the count before the add: the first instance sees 0, a second one sees
        // 1 and reports.
        if (s_InstanceCount.fetch_add(1) != 0)
            ReportMessage("Only one instance of the TLS allocator is allowed because of TLS implementation", 0,
                          __FILE__, 19, kLogModeError);
    }

    ~TLSAllocator() override { s_InstanceCount.fetch_sub(1); }

    void* Allocate(size_t size, int alignment) override
    {
        UnderlyingAllocator* allocator = t_Allocator;
        return allocator != nullptr ? allocator->Allocate(size, alignment) : nullptr;
    }

    void* Reallocate(void* ptr, size_t size, int alignment) override
    {
        UnderlyingAllocator* allocator = t_Allocator;
        return allocator != nullptr ? allocator->Reallocate(ptr, size, alignment) : nullptr;
    }

    void Deallocate(void* ptr) override
    {
        if (UnderlyingAllocator* allocator = t_Allocator)
            allocator->Deallocate(ptr);
    }

    bool TryDeallocate(void* ptr) override
    {
        UnderlyingAllocator* allocator = t_Allocator;
        return allocator != nullptr && allocator->TryDeallocate(ptr);
    }

    bool Contains(const void* ptr) override
    {
        UnderlyingAllocator* allocator = t_Allocator;
        return allocator != nullptr && allocator->Contains(ptr);
    }

    size_t GetPtrSize(const void* ptr) override
    {
        UnderlyingAllocator* allocator = t_Allocator;
        return allocator != nullptr ? allocator->GetPtrSize(ptr) : 0;
    }

    bool IsReady() override { return t_Allocator != nullptr; }

    size_t GetAllocatedBytes() override { return Sum(&BaseAllocator::GetAllocatedBytes); }
    size_t GetReservedBytes() override { return Sum(&BaseAllocator::GetReservedBytes); }
    size_t GetBookkeepingBytes() override { return Sum(&BaseAllocator::GetBookkeepingBytes); }

    void ThreadInitialize(BaseAllocator* allocator) override
    {
        // The cast is unchecked, so the caller must pass an UnderlyingAllocator. ThreadCleanup
        // later destroys it.
        UnderlyingAllocator* underlying = static_cast<UnderlyingAllocator*>(allocator);
        underlying->BindToThread();
        t_Allocator = underlying;
        MutexLock lock(m_Mutex);
        for (UnderlyingAllocator*& entry : m_Registered)
        {
            if (entry == nullptr)
            {
                entry = underlying;
                return;
            }
        }
    }

    // Unbinds, destroys and frees the calling thread's allocator.
    void ThreadCleanup() override
    {
        UnderlyingAllocator* allocator = t_Allocator;
        if (allocator == nullptr)
            return;
        // Cleared first, so that from here on this thread's calls find no allocator instead of one
        // being torn down.
        t_Allocator = nullptr;
        {
            // Sum calls the entries under this mutex, so once the entry is gone no other thread
            // reaches the object through the table while it is destroyed.
            MutexLock lock(m_Mutex);
            for (UnderlyingAllocator*& entry : m_Registered)
            {
                if (entry == allocator)
                    entry = nullptr;
            }
        }
        // Destruction and freeing are separate steps, so the object must lie in memory allocated
        // with the kMemManager label.
        allocator->~UnderlyingAllocator();
        FreeWithLabel(allocator, kMemManager);
    }

    void FrameMaintenance(bool cleanup) override
    {
        if (UnderlyingAllocator* allocator = t_Allocator)
            allocator->FrameMaintenance(cleanup);
    }

    // The calling thread's allocator, or null.
    UnderlyingAllocator* GetCurrentAllocator() const { return t_Allocator; }

private:
    // The call through the member pointer is virtual and reaches the underlying allocator's
    // override. It runs on the asking thread while owners may be allocating, so those statistics
    // must be readable from other threads.
    size_t Sum(size_t (BaseAllocator::*statistic)())
    {
        MutexLock lock(m_Mutex);
        size_t total = 0;
        for (UnderlyingAllocator* entry : m_Registered)
        {
            if (entry != nullptr)
                total += (entry->*statistic)();
        }
        return total;
    }

    // Static, hence shared by all instances of one instantiation, which is why the constructor
    // counts them.
    static thread_local UnderlyingAllocator* t_Allocator;
    static inline std::atomic<int> s_InstanceCount{0};

    Mutex m_Mutex;
    UnderlyingAllocator* m_Registered[kMaxRegisteredAllocators] = {};
};

template<class UnderlyingAllocator>
thread_local UnderlyingAllocator* TLSAllocator<UnderlyingAllocator>::t_Allocator = nullptr;
