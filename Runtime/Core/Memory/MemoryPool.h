#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstddef>

// Fixed-size blocks carved from larger bubbles. Free blocks form a list
// through their first 8 bytes; bubbles are returned only by Destroy.
class MemoryPool
{
public:
    // threadSafe and name are accepted for the callers' sake and not used.
    // Blocks are at least 8 bytes; the bubble size is rounded up to a
    // multiple of 4096 that holds at least one block.
    MemoryPool(bool threadSafe, const char* name, int blockSize, int bubbleSize, MemoryLabel label = kMemPoolAlloc,
               int alignment = 16);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    void* Allocate() { return Allocate(m_BlockSize); }
    // Null, after a report, when size exceeds the block size or memory runs out.
    void* Allocate(size_t size);
    void Deallocate(void* block);
    void Destroy();

    int GetBlockSize() const { return m_BlockSize; }
    int GetBubbleSize() const { return m_BubbleSize; }
    size_t GetBubbleCount() const { return m_Bubbles.size(); }

private:
    void AddBubble();

    int m_BlockSize;
    int m_BubbleSize;
    int m_BlocksPerBubble;
    bool m_AllowGrowth = true;
    dynamic_array<void*> m_Bubbles;
    MemoryLabel m_Label;
    int m_Alignment;
    void* m_FreeList = nullptr;
};

// Hands a pool made with `new` to the process-wide list, which destroys and
// deletes every registered pool at clean-up.
void RegisterMemoryPool(MemoryPool* pool);
