/*
 * Serves fixed-size blocks from a free list threaded through the blocks themselves: Allocate pops
 * the head, Deallocate pushes onto it, and AddBubble refills an empty list by linking up the
 * blocks of a new bubble. Nothing here locks, so a pool shared between threads needs outside
 * synchronisation. The second half keeps the process-wide list of pools, created on first use or
 * at startup, whichever comes first, and torn down together with its pools by the registered
 * clean-up function.
 */
#include "Runtime/Core/Memory/MemoryPool.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
const int kBubbleGranularity = 4096;
// The pool's reports carry fixed line numbers, the same in every build.
const int kTooLargeReportLine = 142;
const int kOutOfMemoryReportLine = 123;

// Block sizes need not be multiples of 8, so links are copied, not dereferenced.
void* NextFreeBlock(void* block)
{
    void* next;
    std::memcpy(&next, block, sizeof(next));
    return next;
}

void SetNextFreeBlock(void* block, void* next)
{
    std::memcpy(block, &next, sizeof(next));
}
} // namespace

MemoryPool::MemoryPool(bool, const char*, int blockSize, int bubbleSize, MemoryLabel label, int alignment)
    : m_BlockSize(std::max(blockSize, 8)), m_Bubbles(label), m_Label(label), m_Alignment(alignment)
{
    // A bubble smaller than one block would add no blocks and grow forever.
    int wanted = std::max(bubbleSize, m_BlockSize);
    // Rounds up to whole granules: a wanted size of 5000 becomes 8192. With 48-byte blocks that
    // gives 170 blocks, and the last 32 bytes stay unused.
    m_BubbleSize = (wanted + kBubbleGranularity - 1) / kBubbleGranularity * kBubbleGranularity;
    m_BlocksPerBubble = m_BubbleSize / m_BlockSize;
}

MemoryPool::~MemoryPool()
{
    Destroy();
}

void* MemoryPool::Allocate(size_t size)
{
    if (size > static_cast<size_t>(m_BlockSize))
    {
        char message[128];
        std::snprintf(message, sizeof(message), "requested larger amount than block size! requested: %d, blocksize: %d",
                      static_cast<int>(size), m_BlockSize);
        ReportMessage(message, 0, __FILE__, kTooLargeReportLine, kLogModeError);
        return nullptr;
    }
    if (m_FreeList == nullptr)
        AddBubble();
    // Still null when growth is off or the bubble could not be allocated; the caller then gets
    // null.
    void* block = m_FreeList;
    if (block)
        m_FreeList = NextFreeBlock(block);
    return block;
}

void MemoryPool::AddBubble()
{
    if (!m_AllowGrowth)
        return;
    uint8_t* bubble = static_cast<uint8_t*>(AllocateWithLabel(m_BubbleSize, m_Alignment, m_Label, kAllocateMayFail));
    if (bubble == nullptr)
    {
        ReportMessage("out of memory!", 0, __FILE__, kOutOfMemoryReportLine, kLogModeError);
        return;
    }
    m_Bubbles.push_back(bubble);
    // Links the blocks in address order, so a fresh bubble is handed out from its start upwards.
    for (int i = 0; i < m_BlocksPerBubble - 1; ++i)
        SetNextFreeBlock(bubble + i * m_BlockSize, bubble + (i + 1) * m_BlockSize);
    SetNextFreeBlock(bubble + (m_BlocksPerBubble - 1) * m_BlockSize, m_FreeList);
    m_FreeList = bubble;
}

void MemoryPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    // The link overwrites the block's first bytes, so its contents are lost here. The block must
    // belong to this pool and not already be on the list, or the chain is corrupted.
    SetNextFreeBlock(block, m_FreeList);
    m_FreeList = block;
}

void MemoryPool::Destroy()
{
    // Bubbles go back whole, so blocks still in use become invalid. The emptied pool stays usable:
    // the next Allocate adds a bubble.
    for (void* bubble : m_Bubbles)
        FreeWithLabel(bubble, m_Label);
    m_Bubbles.clear();
    m_FreeList = nullptr;
}

namespace
{
dynamic_array<MemoryPool*>* gRegisteredPools = nullptr;

dynamic_array<MemoryPool*>& RegisteredPools()
{
    // Lets a pool register before the startup function has run.
    if (gRegisteredPools == nullptr)
        gRegisteredPools = NewWithLabel<dynamic_array<MemoryPool*>>(kMemPoolAlloc, kMemPoolAlloc);
    return *gRegisteredPools;
}

void CreateRegisteredPools(void*)
{
    RegisteredPools();
}

void DestroyRegisteredPools(void*)
{
    if (gRegisteredPools == nullptr)
        return;
    for (MemoryPool* pool : *gRegisteredPools)
        delete pool;
    DeleteWithLabel(gRegisteredPools, kMemPoolAlloc);
    gRegisteredPools = nullptr;
}

StartupCleanupRegistration gRegisteredPoolsRegistration(CreateRegisteredPools, DestroyRegisteredPools, 0);
} // namespace

void RegisterMemoryPool(MemoryPool* pool)
{
    RegisteredPools().push_back(pool);
}
