#pragma once

#include "Runtime/Motrix/Memory/Allocator.h"

#include <cstddef>
#include <cstdint>

namespace motrix::memory
{
// An arena for the flat constants of an animation asset: records are cut in
// order from a chain of blocks (label Animation) and are released all at
// once; freeing one record does nothing. Filled while its asset loads, read
// afterwards; it takes no lock.
class ChainedAllocator : public Allocator
{
public:
    explicit ChainedAllocator(size_t defaultBlockSize) : m_DefaultBlockSize(defaultBlockSize) {}
    ChainedAllocator(const ChainedAllocator&) = delete;
    ChainedAllocator& operator=(const ChainedAllocator&) = delete;
    ~ChainedAllocator() { Reset(); }

    // Null when a block is needed and cannot be had; the arena is then as it was.
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}

    // Makes the next allocations of up to size bytes in total (their
    // alignment padding included) come from one fresh block: an asset calls
    // it with the stored size of its constant before reading it.
    void Reserve(size_t size);
    // Frees every block; the default block size stays.
    void Reset();

    size_t GetDefaultBlockSize() const { return m_DefaultBlockSize; }
    void SetDefaultBlockSize(size_t size) { m_DefaultBlockSize = size; }

private:
    struct Block
    {
        Block* next;
        uint8_t* dataStart;
        size_t capacity;
    };

    // Links a new block of the given capacity at the end of the chain and
    // moves the cursor to its start; false, with nothing changed, on failure.
    bool AppendBlock(size_t capacity);

    Block* m_FirstBlock = nullptr;
    Block* m_LastBlock = nullptr;
    uint8_t* m_Cursor = nullptr;
    size_t m_DefaultBlockSize;
};
} // namespace motrix::memory
