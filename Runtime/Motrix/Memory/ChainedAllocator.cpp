/*
 * Serves requests by moving a cursor through the newest block of a linked chain. Each block is one
 * heap allocation with its header in front of its data. Allocate and Reserve both grow the chain
 * through AppendBlock, which moves the cursor to the new block, so bytes left in the previous one
 * are not used again. Reset frees the whole chain.
 */
#include "Runtime/Motrix/Memory/ChainedAllocator.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"

#include <algorithm>

namespace motrix::memory
{
namespace
{
constexpr size_t kBlockAlignment = 16;

size_t AlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}
} // namespace

bool ChainedAllocator::AppendBlock(size_t capacity)
{
    // Rounding the header up keeps the data 16-aligned: a 24-byte header takes 32 bytes.
    const size_t headerBytes = AlignUp(sizeof(Block), kBlockAlignment);
    // Without this test the sum below could wrap round to a small allocation.
    if (capacity > SIZE_MAX - headerBytes)
        return false;
    void* memory = AllocateWithLabel(headerBytes + capacity, kBlockAlignment, kMemAnimation);
    if (memory == nullptr)
        return false;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    block->dataStart = static_cast<uint8_t*>(memory) + headerBytes;
    block->capacity = capacity;
    if (m_LastBlock != nullptr)
        m_LastBlock->next = block;
    else
        m_FirstBlock = block;
    m_LastBlock = block;
    m_Cursor = block->dataStart;
    return true;
}

void* ChainedAllocator::Allocate(size_t size, size_t alignment)
{
    // The largest padding alignment can need; the block for a record that
    // does not fit the last one holds the record at any placement.
    const size_t slack = alignment - 1;
    if (size > SIZE_MAX - slack)
        return nullptr;
    if (m_LastBlock == nullptr && !AppendBlock(m_DefaultBlockSize))
        return nullptr;

    const uintptr_t blockEnd = reinterpret_cast<uintptr_t>(m_LastBlock->dataStart) + m_LastBlock->capacity;
    uintptr_t start = AlignUp(reinterpret_cast<uintptr_t>(m_Cursor), alignment);
    // Comparing the room left with size avoids computing start + size, which could overflow for a
    // huge request.
    if (start > blockEnd || blockEnd - start < size)
    {
        if (!AppendBlock(std::max(m_DefaultBlockSize, size + slack)))
            return nullptr;
        start = AlignUp(reinterpret_cast<uintptr_t>(m_Cursor), alignment);
    }
    m_Cursor = reinterpret_cast<uint8_t*>(start + size);
    return reinterpret_cast<void*>(start);
}

void ChainedAllocator::Reserve(size_t size)
{
    if (size == 0)
        return;
    // A failure is not reported; the chain is unchanged and later Allocate calls open blocks
    // themselves.
    AppendBlock(m_FirstBlock == nullptr ? size : std::max(m_DefaultBlockSize, size));
}

void ChainedAllocator::Reset()
{
    Block* block = m_FirstBlock;
    while (block != nullptr)
    {
        // The link lies inside the memory about to be freed, so it is read first.
        Block* next = block->next;
        FreeWithLabel(block, kMemAnimation);
        block = next;
    }
    m_FirstBlock = nullptr;
    m_LastBlock = nullptr;
    m_Cursor = nullptr;
}
} // namespace motrix::memory
