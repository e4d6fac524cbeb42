#pragma once

#include <cstddef>
#include <cstdint>

// A two-level segregated-fit heap inside one pool of memory. The control
// structure sits at the start of the pool and the rest becomes one free block.
// Block sizes are multiples of 8 bytes; sizes below 256 bytes fall in 32 classes
// of 8 bytes, larger ones in 25 power-of-two classes of 32 subclasses each.
class TlsfHeap
{
public:
    // Reports each block of a pool: its user pointer, size and whether it is used.
    typedef void (*BlockWalker)(void* ptr, size_t size, bool used, void* userData);

    static constexpr int kFirstLevelCount = 25;
    static constexpr int kSecondLevelCount = 32;

    // Builds the heap at the start of `memory`; null (with a console line) when
    // the pool is smaller than GetMinimumPoolSize() or too large for the classes.
    static TlsfHeap* Create(void* memory, size_t bytes);
    static size_t GetMinimumPoolSize();

    // Null when no free block fits. Alignments are rounded up to multiples of 8.
    void* Allocate(size_t size, size_t alignment);
    // Grows or shrinks in place when the neighbour allows, else moves the block;
    // null leaves the old block untouched.
    void* Reallocate(void* ptr, size_t size, size_t alignment);
    void Free(void* ptr);
    static size_t GetBlockSize(const void* ptr);

    // Number of inconsistencies found in headers, free lists and bit maps.
    int CheckIntegrity() const;
    // Visits every block of the pool in address order; a null walker prints each
    // block to the console.
    void WalkPool(BlockWalker walker, void* userData) const;

    struct Block
    {
        // Valid only while the previous block is free: it lies in that block's last bytes.
        Block* prevPhysical;
        size_t sizeAndFlags;
        Block* nextFree;
        Block* prevFree;
    };

private:
    TlsfHeap() = default;
    void AddPool(size_t poolBytes);

    Block* FindFreeBlock(size_t size);
    void InsertFreeBlock(Block* block);
    void RemoveFreeBlock(Block* block);
    void RemoveFreeBlock(Block* block, int fl, int sl);
    Block* MergeWithPrevious(Block* block);
    Block* MergeWithNext(Block* block);
    void TrimFree(Block* block, size_t size);
    void TrimUsed(Block* block, size_t size);
    Block* TrimFreeLeading(Block* block, size_t size);
    void* PrepareUsed(Block* block, size_t size);
    Block* FirstBlock() const;
    int CheckFreeLists() const;
    int CheckPhysicalBlocks() const;

    Block m_NullBlock;
    uint32_t m_FirstLevelBitmap;
    uint32_t m_SecondLevelBitmap[kFirstLevelCount];
    Block* m_FreeLists[kFirstLevelCount][kSecondLevelCount];
};
