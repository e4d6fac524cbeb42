/*
 * Serves a request from the pools of one of two lists, chosen by size, and turns to a separate
 * system block when the pools cannot take it. A free finds the owner by address, first among the
 * memory ranges of the pools and then in the list of large blocks. A pool goes back to the system
 * as soon as its last live block is freed. The lists and the statistics change together under one
 * mutex, which the constructor can switch off for allocators that need no locking.
 */
#pragma once

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationHeader.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/TlsfHeap.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"

#include <algorithm>
#include <bit>
#include <cstring>

// A heap of TLSF pools taken from the system `poolSize` bytes at a time.
// Requests too large for a pool become large blocks straight from the system.
// Its own records come from the system too, so it can serve before any other
// allocator exists.
template<class LowLevelAllocator>
class DynamicHeapAllocator : public BaseAllocator
{
public:
    DynamicHeapAllocator(size_t poolSize, size_t splitThreshold, bool useLocking, const char* name)
        : BaseAllocator(name), m_PoolSize(poolSize), m_SplitThreshold(splitThreshold), m_UseLocking(useLocking)
    {
    }

    // Takes no lock and releases pools even if they still hold live blocks, so nothing may use the
    // allocator or its memory any more.
    ~DynamicHeapAllocator() override
    {
        for (PoolList& list : m_PoolLists)
        {
            while (list.first != nullptr)
                ReleasePool(list, list.first);
        }
        while (m_LargeBlocks != nullptr)
        {
            LargeBlock* block = m_LargeBlocks;
            m_LargeBlocks = block->next;
            LowLevelAllocator::Free(block->systemBlock);
            LowLevelAllocator::Free(block);
        }
    }

    void* Allocate(size_t size, int alignment) override
    {
        Lock lock(*this, m_UseLocking);
        const size_t align = std::max<size_t>(alignment, 8);
        // The list is chosen by the rounded size: 1000 bytes at alignment 8 are compared with the
        // threshold as 1008.
        PoolList& list = m_PoolLists[RoundedSize(size, align) < m_SplitThreshold ? 0 : 1];
        if (size < m_PoolSize)
        {
            if (void* ptr = AllocateFromPools(list, size, align))
                return ptr;
        }
        // Reached by requests of at least the pool size and by smaller ones that the pools
        // refused.
        return AllocateLargeBlock(size, align);
    }

    // Tries to resize inside the owning pool first, then falls back to allocate, copy and free. If
    // the new allocation fails, the old block is not freed. The lock is held across the nested
    // Allocate and Deallocate, which take it again, so the mutex has to let its owner relock it.
    void* Reallocate(void* ptr, size_t size, int alignment) override
    {
        if (ptr == nullptr)
            return Allocate(size, alignment);
        if (size == 0)
        {
            Deallocate(ptr);
            return nullptr;
        }
        Lock lock(*this, m_UseLocking);
        size_t oldSize;
        if (Pool* pool = FindPool(ptr))
        {
            oldSize = TlsfHeap::GetBlockSize(ptr);
            if (void* result = pool->heap->Reallocate(ptr, size, std::max<size_t>(alignment, 8)))
            {
                // Taking off the old size first keeps the peak from counting both sizes at once.
                // The pool's live block count stays as it is, since one block replaces another.
                Subtract(m_TotalAllocatedBytes, oldSize);
                AddAllocatedBytes(TlsfHeap::GetBlockSize(result));
                return result;
            }
        }
        else
        {
            oldSize = AllocationHeader::GetSize(ptr);
        }
        void* result = Allocate(size, alignment);
        if (result == nullptr)
            return nullptr;
        std::memcpy(result, ptr, std::min(oldSize, size));
        Deallocate(ptr);
        return result;
    }

    // The base class builds TryDeallocate on Deallocate; here it is the other way round. Without
    // the override below, the two would call each other without end for an owned block.
    void Deallocate(void* ptr) override { TryDeallocate(ptr); }

    bool TryDeallocate(void* ptr) override
    {
        if (ptr == nullptr)
            return true;
        Lock lock(*this, m_UseLocking);
        for (PoolList& list : m_PoolLists)
        {
            if (Pool* pool = FindPool(list, ptr))
            {
                FreeFromPool(list, pool, ptr);
                return true;
            }
        }
        return FreeLargeBlock(ptr);
    }

    bool Contains(const void* ptr) override
    {
        Lock lock(*this, m_UseLocking || !IsMainThread());
        // Any address inside a pool's memory counts as contained, while a large block matches only
        // by its exact user pointer.
        return FindPool(ptr) != nullptr || FindLargeBlock(ptr) != nullptr;
    }

    // The pointer must belong to this allocator: one that lies in no pool is taken for a large
    // block and its header is read. For a pool block the answer is the heap's block size, the same
    // figure the statistics use.
    size_t GetPtrSize(const void* ptr) override
    {
        Lock lock(*this, m_UseLocking);
        return FindPool(ptr) != nullptr ? TlsfHeap::GetBlockSize(ptr) : AllocationHeader::GetSize(ptr);
    }

    bool CheckIntegrity() override
    {
        Lock lock(*this, true);
        for (PoolList& list : m_PoolLists)
        {
            for (Pool* pool = list.first; pool != nullptr; pool = pool->next)
            {
                pool->heap->CheckIntegrity();
                pool->heap->WalkPool(IgnoreBlock, nullptr);
            }
        }
        return true;
    }

private:
    struct Pool
    {
        Pool* prev;
        Pool* next;
        TlsfHeap* heap;
        char* memory;
        size_t size;
        // Blocks handed out and not yet freed; FreeFromPool releases the pool when this drops to
        // zero.
        size_t liveBlocks;
    };
    struct PoolList
    {
        Pool* first = nullptr;
        Pool* last = nullptr;
    };
    struct LargeBlock
    {
        LargeBlock* next;
        // What the system returned and must get back; ptr is the address the user holds, and the
        // one searched for.
        char* systemBlock;
        void* ptr;
        size_t systemSize;
        size_t size;
    };

    // Scoped lock that can be disabled. A null mutex pointer records that choice, so the
    // destructor unlocks exactly when the constructor locked.
    class Lock
    {
    public:
        Lock(DynamicHeapAllocator& owner, bool enabled) : m_Mutex(enabled ? &owner.m_Mutex : nullptr)
        {
            if (m_Mutex != nullptr)
                m_Mutex->Lock();
        }
        ~Lock()
        {
            if (m_Mutex != nullptr)
                m_Mutex->Unlock();
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        Mutex* m_Mutex;
    };

    static constexpr int kLargeBlockProbes = 5;

    static void IgnoreBlock(void*, size_t, bool, void*) {}

    // The request rounded to the granularity of its TLSF class.
    static size_t RoundedSize(size_t size, size_t alignment)
    {
        size_t rounded = AlignSize(size, alignment);
        // Each power-of-two range is cut into 32 steps. For 1000 the bit width is 10, so the step
        // is 1 << 4 = 16 and the result 1008. Sizes below 32 would make the shift count negative,
        // hence the test above.
        if (rounded > 32)
            rounded = AlignSize(rounded, size_t(1) << (std::bit_width(rounded) - 1 - 5));
        return rounded;
    }

    // Tries the front pool, then the others from the back, and creates a pool last. A null result
    // sends Allocate on to a large block.
    void* AllocateFromPools(PoolList& list, size_t size, size_t alignment)
    {
        if (list.first != nullptr)
        {
            if (void* ptr = AllocateFromPool(list.first, size, alignment))
                return ptr;
        }
        // Requests of a quarter pool or more get only the front pool, and no new pool is created
        // for them.
        if (size >= m_PoolSize / 4)
            return nullptr;
        for (Pool* pool = list.last; pool != nullptr; pool = pool->prev)
        {
            if (void* ptr = AllocateFromPool(pool, size, alignment))
            {
                // The pool that had room moves to the front, where the next request tries it
                // first.
                Unlink(list, pool);
                PushFront(list, pool);
                return ptr;
            }
        }
        if (2 * size >= m_PoolSize)
            return nullptr;
        Pool* pool = CreatePool(size);
        if (pool == nullptr)
            return nullptr;
        PushFront(list, pool);
        return AllocateFromPool(pool, size, alignment);
    }

    void* AllocateFromPool(Pool* pool, size_t size, size_t alignment)
    {
        void* ptr = pool->heap->Allocate(size, alignment);
        if (ptr == nullptr)
            return nullptr;
        // Counts the block size the heap gave, not the size requested; FreeFromPool has to
        // subtract the same figure.
        RegisterAllocationData(TlsfHeap::GetBlockSize(ptr), 0);
        pool->liveBlocks++;
        return ptr;
    }

    // Asks the system for a pool, halving the request after each refusal while
    // it still leaves room for the allocation.
    Pool* CreatePool(size_t size)
    {
        Pool* pool = static_cast<Pool*>(LowLevelAllocator::Malloc(sizeof(Pool)));
        if (pool == nullptr)
            return nullptr;
        // With a pool size of 1024 KiB and a request of 100 KiB, this tries 1024, 512 and 256 KiB;
        // 128 is not above 200, so it gives up there.
        for (size_t request = m_PoolSize; request > 2 * size; request /= 2)
        {
            char* memory = static_cast<char*>(LowLevelAllocator::Malloc(request));
            if (memory == nullptr)
                continue;
            TlsfHeap* heap = TlsfHeap::Create(memory, request);
            if (heap == nullptr)
            {
                LowLevelAllocator::Free(memory);
                // Only a refusal by the system leads to a smaller attempt; a heap that cannot be
                // set up ends the search.
                break;
            }
            *pool = Pool{nullptr, nullptr, heap, memory, request, 0};
            Add(m_TotalReservedBytes, request);
            return pool;
        }
        LowLevelAllocator::Free(pool);
        return nullptr;
    }

    void ReleasePool(PoolList& list, Pool* pool)
    {
        Unlink(list, pool);
        Subtract(m_TotalReservedBytes, pool->size);
        LowLevelAllocator::Free(pool->memory);
        LowLevelAllocator::Free(pool);
    }

    void FreeFromPool(PoolList& list, Pool* pool, void* ptr)
    {
        // The size has to be read before the heap takes the block back.
        RegisterDeallocationData(TlsfHeap::GetBlockSize(ptr), 0);
        pool->heap->Free(ptr);
        if (--pool->liveBlocks == 0)
            ReleasePool(list, pool);
    }

    void* AllocateLargeBlock(size_t size, size_t alignment)
    {
        const size_t systemSize = AllocationHeader::SystemBlockSize(size, alignment);
        // The record is obtained before the block, so a failure here costs no probing and leaves
        // no block without a record.
        LargeBlock* record = static_cast<LargeBlock*>(LowLevelAllocator::Malloc(sizeof(LargeBlock)));
        // A system size of zero counts as a failed request.
        char* systemBlock = systemSize != 0 && record != nullptr ? ProbeSystemBlock(size, systemSize) : nullptr;
        if (systemBlock == nullptr)
        {
            LowLevelAllocator::Free(record);
            return nullptr;
        }
        void* ptr = AllocationHeader::Write(systemBlock, size, AllocationHeader::PaddingFor(systemBlock, alignment));
        *record = LargeBlock{m_LargeBlocks, systemBlock, ptr, systemSize, size};
        m_LargeBlocks = record;
        // Header and padding go to bookkeeping, and the reserved bytes grow by the user size
        // alone. FreeLargeBlock must mirror these amounts.
        RegisterAllocationData(size, systemSize - size);
        Add(m_TotalReservedBytes, size);
        return ptr;
    }

    // Tries up to five times, pausing longer after each refusal: 0.05, 0.1, 0.15, then 0.2. The
    // fifth refusal returns null without a pause.
    char* ProbeSystemBlock(size_t size, size_t systemSize)
    {
        for (int probe = 1;; ++probe)
        {
            if (char* block = static_cast<char*>(LowLevelAllocator::Malloc(systemSize)))
                return block;
            if (probe == kLargeBlockProbes)
                break;
            PrintConsole(
                "DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation %llu.\n",
                probe, static_cast<unsigned long long>(size));
            Thread::Sleep(probe * 0.05);
        }
        PrintConsole("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n",
                     static_cast<unsigned long long>(size));
        return nullptr;
    }

    bool FreeLargeBlock(void* ptr)
    {
        // Walking the links rather than the blocks lets the first block be unlinked like the
        // others, without a special case.
        for (LargeBlock** link = &m_LargeBlocks; *link != nullptr; link = &(*link)->next)
        {
            LargeBlock* block = *link;
            if (block->ptr != ptr)
                continue;
            *link = block->next;
            RegisterDeallocationData(block->size, block->systemSize - block->size);
            Subtract(m_TotalReservedBytes, block->size);
            LowLevelAllocator::Free(block->systemBlock);
            LowLevelAllocator::Free(block);
            return true;
        }
        return false;
    }

    Pool* FindPool(PoolList& list, const void* ptr)
    {
        const char* address = static_cast<const char*>(ptr);
        for (Pool* pool = list.first; pool != nullptr; pool = pool->next)
        {
            if (address >= pool->memory && address < pool->memory + pool->size)
                return pool;
        }
        return nullptr;
    }

    // Searches both lists, because an address does not tell which one served it and a block
    // resized in place stays in its pool whatever its new size.
    Pool* FindPool(const void* ptr)
    {
        Pool* pool = FindPool(m_PoolLists[0], ptr);
        return pool != nullptr ? pool : FindPool(m_PoolLists[1], ptr);
    }

    LargeBlock* FindLargeBlock(const void* ptr)
    {
        for (LargeBlock* block = m_LargeBlocks; block != nullptr; block = block->next)
        {
            if (block->ptr == ptr)
                return block;
        }
        return nullptr;
    }

    static void Unlink(PoolList& list, Pool* pool)
    {
        (pool->prev != nullptr ? pool->prev->next : list.first) = pool->next;
        (pool->next != nullptr ? pool->next->prev : list.last) = pool->prev;
        pool->prev = pool->next = nullptr;
    }

    // The pool must be in no list, since its old links are overwritten. In an empty list it
    // becomes the last pool too.
    static void PushFront(PoolList& list, Pool* pool)
    {
        pool->next = list.first;
        pool->prev = nullptr;
        (list.first != nullptr ? list.first->prev : list.last) = pool;
        list.first = pool;
    }

    // The first size asked of the system for a pool. Smaller pools can exist, so code that needs
    // the real extent reads Pool::size.
    size_t m_PoolSize;
    size_t m_SplitThreshold;
    bool m_UseLocking;
    // Index 0 holds pools for rounded sizes below m_SplitThreshold, index 1 those for the rest.
    PoolList m_PoolLists[2];
    LargeBlock* m_LargeBlocks = nullptr;
    Mutex m_Mutex;
};
