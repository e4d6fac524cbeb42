#pragma once

#include "Runtime/Core/Memory/AllocationSet.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

#include <atomic>

// Memory handed between threads (job data): any thread allocates by bumping an
// offset in the current block with atomic adds and frees by counting the
// block's live allocations down; a block with no live allocation is reused.
// The mutex is taken only to switch blocks. When every block is busy, or for a
// request too large for a block, memory comes from the TempOverflow label.
class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    ThreadsafeLinearAllocator(size_t blockSize, int maxBlocks, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* ptr, size_t size, int alignment) override;
    void Deallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;
    size_t GetAllocatedBytes() override;
    size_t GetReservedBytes() override;

    // Index of the block allocations go to, -1 while everything overflows.
    int GetCurrentBlockIndex() const { return m_CurrentBlock.load(); }

private:
    struct BlockRecord
    {
        char* memory;
        std::atomic<uint32_t> usedOffset;
        std::atomic<uint32_t> liveAllocations;
    };

    void* AllocateInBlocks(size_t reservation, size_t size, int alignment);
    void* AllocateOverflow(size_t reservation, size_t size, int alignment);
    // Under m_Mutex (or during construction): makes an empty or new block current.
    bool SelectBlock();
    // Under m_Mutex: resets an empty block for reuse; false when it holds live allocations.
    bool ClaimEmptyBlock(int index);
    bool InBlocks(const void* ptr) const;

    BlockRecord* m_Blocks;
    std::atomic<int> m_NumBlocks{0};
    std::atomic<int> m_CurrentBlock{-1};
    std::atomic<int> m_NumOverflowAllocations{0};
    size_t m_BlockSize;
    int m_MaxBlocks;
    Mutex m_Mutex;
    // The overflow blocks lie inside blocks of another allocator, which cannot
    // recognise them; they are kept here to answer Contains.
    Mutex m_OverflowMutex;
    AllocationSet m_OverflowBlocks;
};
