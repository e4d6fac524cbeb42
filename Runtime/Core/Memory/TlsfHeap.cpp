/*
 * Implements a two-level segregated-fit heap inside one caller-supplied buffer: the control
 * structure, then the blocks, then a zero-sized sentinel. Allocation rounds the request to a size
 * class, finds a non-empty list through two bitmaps and splits off what it does not need. Freeing
 * merges a block with free neighbours before listing it, so two free blocks do not stay adjacent.
 * Flags in the size words and a back pointer kept inside free payload make both neighbours
 * reachable without a search. The code takes no lock, so callers must serialise access to a heap.
 */
#include "Runtime/Core/Memory/TlsfHeap.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationHeader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace
{
typedef TlsfHeap::Block Block;

// Block sizes are multiples of 8, which leaves the low bits of the size word for flags: this block
// is free, and the block before it is free.
constexpr size_t kFreeBit = 1;
constexpr size_t kPrevFreeBit = 2;
constexpr size_t kFlagBits = kFreeBit | kPrevFreeBit;

constexpr size_t kGranularity = 8;
constexpr int kSecondLevelLog2 = 5;
constexpr int kFirstLevelShift = 8; // sizes below 1 << 8 share first-level class 0
constexpr size_t kSmallBlockSize = size_t(1) << kFirstLevelShift;
// The size word of a used block is its only overhead: the previous-block
// pointer lives in the last bytes of the previous (free) block.
constexpr size_t kBlockOverhead = sizeof(size_t);
constexpr size_t kBlockStartOffset = offsetof(Block, sizeAndFlags) + sizeof(size_t);
// A free block stores its two list links in its own payload, and the next block's prevPhysical in
// its last 8 bytes: 16 + 8 = 24.
constexpr size_t kBlockSizeMin = sizeof(Block) - sizeof(Block*);
// With 25 first-level classes this is 1 << 32; sizes at or above it have no class.
constexpr size_t kBlockSizeMax = size_t(1) << (TlsfHeap::kFirstLevelCount + kFirstLevelShift - 1);
// A first block's size word and the zero-sized sentinel's size word.
constexpr size_t kPoolOverhead = 2 * kBlockOverhead;
// A gap cut off in front of an aligned block must be able to hold a free block.
constexpr size_t kGapMinimum = sizeof(Block);

size_t BlockSize(const Block* block)
{
    return block->sizeAndFlags & ~kFlagBits;
}
// Keeps the flags already in the word, so a new block's word must be cleared before this is
// called.
void SetBlockSize(Block* block, size_t size)
{
    block->sizeAndFlags = size | (block->sizeAndFlags & kFlagBits);
}
bool IsLast(const Block* block)
{
    return BlockSize(block) == 0;
}
bool IsFree(const Block* block)
{
    return (block->sizeAndFlags & kFreeBit) != 0;
}
bool IsPrevFree(const Block* block)
{
    return (block->sizeAndFlags & kPrevFreeBit) != 0;
}
void SetFlag(Block* block, size_t flag, bool on)
{
    block->sizeAndFlags = on ? (block->sizeAndFlags | flag) : (block->sizeAndFlags & ~flag);
}

char* ToPointer(const Block* block)
{
    return const_cast<char*>(reinterpret_cast<const char*>(block)) + kBlockStartOffset;
}
Block* FromPointer(const void* ptr)
{
    return reinterpret_cast<Block*>(const_cast<char*>(static_cast<const char*>(ptr)) - kBlockStartOffset);
}
Block* OffsetToBlock(const void* ptr, ptrdiff_t offset)
{
    return reinterpret_cast<Block*>(const_cast<char*>(static_cast<const char*>(ptr)) + offset);
}
// A block record starts with prevPhysical, which overlaps the last 8 payload bytes of the block
// before it; hence the overhead is subtracted. For a record at 0x1000 with size 104, the payload
// runs from 0x1010 to 0x1078, and the next record starts at 0x1070.
Block* NextBlock(const Block* block)
{
    return OffsetToBlock(ToPointer(block), BlockSize(block) - kBlockOverhead);
}

// Writes into the last 8 payload bytes of `block`, so those bytes must not hold live user data.
Block* LinkNext(Block* block)
{
    Block* next = NextBlock(block);
    next->prevPhysical = block;
    return next;
}

void MarkAsFree(Block* block)
{
    SetFlag(LinkNext(block), kPrevFreeBit, true);
    SetFlag(block, kFreeBit, true);
}

void MarkAsUsed(Block* block)
{
    SetFlag(NextBlock(block), kPrevFreeBit, false);
    SetFlag(block, kFreeBit, false);
}

int FloorLog2(size_t value)
{
    return static_cast<int>(std::bit_width(value)) - 1;
}

// Sizes below 256 get linear classes 8 bytes apart. Above that, the first level is the power of
// two and the second splits it into 32 equal steps. Size 1000 has log2 9, so fl = 2 and sl = (1000
// >> 4) - 32 = 30, the class for 992 to 1007.
void MappingInsert(size_t size, int& fl, int& sl)
{
    if (size < kSmallBlockSize)
    {
        fl = 0;
        sl = static_cast<int>(size / kGranularity);
        return;
    }
    const int log2 = FloorLog2(size);
    fl = log2 - (kFirstLevelShift - 1);
    sl = static_cast<int>(size >> (log2 - kSecondLevelLog2)) - (1 << kSecondLevelLog2);
}

// Rounds the request up to the next class boundary so that any block of the
// class found is large enough.
void MappingSearch(size_t size, int& fl, int& sl)
{
    // 1000 becomes 1015, which maps to sl 31, where blocks start at 1008. A free block of exactly
    // 1000 bytes is passed over in exchange for not having to scan a list.
    if (size >= kSmallBlockSize)
        size += (size_t(1) << (FloorLog2(size) - kSecondLevelLog2)) - 1;
    MappingInsert(size, fl, sl);
}

// Returns 0 for a request no class can hold. A request of 0 bytes becomes a minimum block of 24.
size_t AdjustRequestSize(size_t size)
{
    if (size >= kBlockSizeMax)
        return 0;
    return std::max(AlignSize(size, kGranularity), kBlockSizeMin);
}

// The remainder loses 8 bytes to its own size word, so 32 spare bytes are needed to leave a valid
// 24-byte block.
bool CanSplit(const Block* block, size_t size)
{
    return BlockSize(block) >= sizeof(Block) + size;
}

// Cuts `block` after `size` bytes; the remainder becomes a free block.
Block* Split(Block* block, size_t size)
{
    // Splitting a 1000-byte block at 104 leaves 1000 - 104 - 8 = 888 bytes. The remainder's size
    // word lies where payload used to be, so it is zeroed before SetBlockSize preserves its flags.
    Block* remaining = OffsetToBlock(ToPointer(block), size - kBlockOverhead);
    const size_t remainingSize = BlockSize(block) - (size + kBlockOverhead);
    remaining->sizeAndFlags = 0;
    SetBlockSize(remaining, remainingSize);
    SetBlockSize(block, size);
    MarkAsFree(remaining);
    return remaining;
}

// The size word of `block` becomes payload: 104 and 200 merge into 312. `block` must already be
// out of its free list.
Block* Absorb(Block* previous, Block* block)
{
    SetBlockSize(previous, BlockSize(previous) + BlockSize(block) + kBlockOverhead);
    LinkNext(previous);
    return previous;
}

void PrintBlock(void* ptr, size_t size, bool used, void*)
{
    PrintConsole("\t%p %s size: %x (%p)\n", ptr, used ? "used" : "free", static_cast<unsigned>(size),
                 static_cast<void*>(FromPointer(ptr)));
}
} // namespace

size_t TlsfHeap::GetMinimumPoolSize()
{
    return sizeof(TlsfHeap) + kPoolOverhead + kBlockSizeMin;
}

TlsfHeap* TlsfHeap::Create(void* memory, size_t bytes)
{
    // The minimum is tested first so that the subtraction in the second test cannot wrap.
    if (bytes < GetMinimumPoolSize() || bytes - sizeof(TlsfHeap) - kPoolOverhead >= kBlockSizeMax)
    {
        PrintConsole("tlsf_create: Pool size must be at least %d bytes.\n", static_cast<int>(GetMinimumPoolSize()));
        return nullptr;
    }
    TlsfHeap* heap = new (memory) TlsfHeap();
    // Lists end at this self-linked block instead of at null, so inserting and removing can write
    // through both links without testing them.
    heap->m_NullBlock.nextFree = &heap->m_NullBlock;
    heap->m_NullBlock.prevFree = &heap->m_NullBlock;
    heap->m_FirstLevelBitmap = 0;
    for (int fl = 0; fl < kFirstLevelCount; ++fl)
    {
        heap->m_SecondLevelBitmap[fl] = 0;
        for (int sl = 0; sl < kSecondLevelCount; ++sl)
            heap->m_FreeLists[fl][sl] = &heap->m_NullBlock;
    }
    heap->AddPool(bytes - sizeof(TlsfHeap));
    return heap;
}

TlsfHeap::Block* TlsfHeap::FirstBlock() const
{
    // The record starts 8 bytes before the end of the control structure, which puts its size word
    // directly after it. The overlapping prevPhysical is not touched, because the first block's
    // previous-free flag stays clear.
    return OffsetToBlock(this + 1, -static_cast<ptrdiff_t>(kBlockOverhead));
}

void TlsfHeap::AddPool(size_t bytes)
{
    const size_t poolBytes = (bytes - kPoolOverhead) / kGranularity * kGranularity;
    Block* block = FirstBlock();
    block->sizeAndFlags = poolBytes;
    SetFlag(block, kFreeBit, true);
    InsertFreeBlock(block);
    // The sentinel has size 0 and is not marked free, which ends walks and stops merging at the
    // end of the pool. LinkNext finds it through the size set above.
    Block* sentinel = LinkNext(block);
    sentinel->sizeAndFlags = 0;
    SetFlag(sentinel, kPrevFreeBit, true);
}

void TlsfHeap::InsertFreeBlock(Block* block)
{
    int fl, sl;
    MappingInsert(BlockSize(block), fl, sl);
    Block* current = m_FreeLists[fl][sl];
    block->nextFree = current;
    block->prevFree = &m_NullBlock;
    current->prevFree = block;
    m_FreeLists[fl][sl] = block;
    m_FirstLevelBitmap |= 1u << fl;
    m_SecondLevelBitmap[fl] |= 1u << sl;
}

// `fl` and `sl` must name the list the block is in. When the list empties, its bit is cleared, and
// the first-level bit too once no second-level bit remains; otherwise FindFreeBlock would pick the
// null block.
void TlsfHeap::RemoveFreeBlock(Block* block, int fl, int sl)
{
    Block* prev = block->prevFree;
    Block* next = block->nextFree;
    next->prevFree = prev;
    prev->nextFree = next;
    if (m_FreeLists[fl][sl] != block)
        return;
    m_FreeLists[fl][sl] = next;
    if (next == &m_NullBlock)
    {
        m_SecondLevelBitmap[fl] &= ~(1u << sl);
        if (m_SecondLevelBitmap[fl] == 0)
            m_FirstLevelBitmap &= ~(1u << fl);
    }
}

// Derives the list from the current size, so a block must be removed before its size changes.
void TlsfHeap::RemoveFreeBlock(Block* block)
{
    int fl, sl;
    MappingInsert(BlockSize(block), fl, sl);
    RemoveFreeBlock(block, fl, sl);
}

TlsfHeap::Block* TlsfHeap::FindFreeBlock(size_t size)
{
    int fl, sl;
    MappingSearch(size, fl, sl);
    // Rounding up can carry a request near the limit into a first-level class that does not exist.
    if (fl >= kFirstLevelCount)
        return nullptr;
    // Looks for the smallest sufficient class in the same first level, then for the lowest
    // non-empty higher level, where any block is large enough. The block returned is off its list
    // but still flagged free.
    uint32_t secondMap = m_SecondLevelBitmap[fl] & (~0u << sl);
    if (secondMap == 0)
    {
        // Shifting a 32-bit value by 32 is undefined, hence the guard.
        const uint32_t firstMap = fl + 1 < 32 ? m_FirstLevelBitmap & (~0u << (fl + 1)) : 0;
        if (firstMap == 0)
            return nullptr;
        fl = std::countr_zero(firstMap);
        secondMap = m_SecondLevelBitmap[fl];
    }
    sl = std::countr_zero(secondMap);
    Block* block = m_FreeLists[fl][sl];
    RemoveFreeBlock(block, fl, sl);
    return block;
}

TlsfHeap::Block* TlsfHeap::MergeWithPrevious(Block* block)
{
    if (!IsPrevFree(block))
        return block;
    // prevPhysical is valid only while the previous block is free; otherwise those bytes are that
    // block's user data.
    Block* previous = block->prevPhysical;
    RemoveFreeBlock(previous);
    return Absorb(previous, block);
}

TlsfHeap::Block* TlsfHeap::MergeWithNext(Block* block)
{
    Block* next = NextBlock(block);
    if (!IsFree(next))
        return block;
    RemoveFreeBlock(next);
    return Absorb(block, next);
}

// Used while `block` is still flagged free, so the remainder gets a back pointer and the
// previous-free flag. PrepareUsed clears that flag through MarkAsUsed right afterwards.
void TlsfHeap::TrimFree(Block* block, size_t size)
{
    if (!CanSplit(block, size))
        return;
    Block* remaining = Split(block, size);
    LinkNext(block);
    SetFlag(remaining, kPrevFreeBit, true);
    InsertFreeBlock(remaining);
}

void TlsfHeap::TrimUsed(Block* block, size_t size)
{
    if (!CanSplit(block, size))
        return;
    // No LinkNext on `block` here: it stays in use, and the back pointer would overwrite its last
    // 8 bytes of data. The remainder may border a free block, so it is merged before being listed.
    Block* remaining = Split(block, size);
    SetFlag(remaining, kPrevFreeBit, false);
    InsertFreeBlock(MergeWithNext(remaining));
}

TlsfHeap::Block* TlsfHeap::TrimFreeLeading(Block* block, size_t size)
{
    if (!CanSplit(block, size))
        return block;
    // The front part gets `size` - 8 bytes and the remainder's size word takes the other 8, so the
    // remainder's pointer lies exactly `size` bytes further on. The front part goes back to the
    // free lists.
    Block* remaining = Split(block, size - kBlockOverhead);
    SetFlag(remaining, kPrevFreeBit, true);
    LinkNext(block);
    InsertFreeBlock(block);
    return remaining;
}

void* TlsfHeap::PrepareUsed(Block* block, size_t size)
{
    TrimFree(block, size);
    MarkAsUsed(block);
    return ToPointer(block);
}

void* TlsfHeap::Allocate(size_t size, size_t alignment)
{
    alignment = AlignSize(std::max(alignment, kGranularity), kGranularity);
    const size_t adjusted = AdjustRequestSize(size);
    if (adjusted == 0)
        return nullptr;
    size_t searchSize = adjusted;
    if (alignment > kGranularity)
    {
        // Enough room for the request, the shift to an aligned address and a gap large enough to
        // become a block, wherever the block found happens to start.
        searchSize = AdjustRequestSize(adjusted + alignment + kGapMinimum);
        if (searchSize == 0)
            return nullptr;
    }
    Block* block = FindFreeBlock(searchSize);
    if (block == nullptr)
        return nullptr;
    char* ptr = ToPointer(block);
    char* aligned = AlignPointer(ptr, alignment);
    size_t gap = aligned - ptr;
    if (gap != 0 && gap < kGapMinimum)
    {
        // A gap below 32 bytes cannot form a block, so the pointer moves to a later aligned
        // address. With alignment 16 and a gap of 8, it advances by 24, is rounded up to 32, and
        // the gap becomes 40.
        aligned = AlignPointer(aligned + std::max(kGapMinimum - gap, alignment), alignment);
        gap = aligned - ptr;
    }
    if (gap != 0)
        block = TrimFreeLeading(block, gap);
    return PrepareUsed(block, adjusted);
}

void* TlsfHeap::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Free(ptr);
        return nullptr;
    }
    Block* block = FromPointer(ptr);
    const Block* next = NextBlock(block);
    const size_t currentSize = BlockSize(block);
    // Growing over the next block also gains its size word. The sum counts only if that block is
    // free, as tested below.
    const size_t combinedSize = currentSize + BlockSize(next) + kBlockOverhead;
    const size_t adjusted = AdjustRequestSize(size);
    // Too large a size returns null and leaves the original block allocated, as does a failed move
    // below.
    if (adjusted == 0)
        return nullptr;
    const bool aligned = reinterpret_cast<uintptr_t>(ptr) % std::max(alignment, kGranularity) == 0;
    const bool fitsInPlace = adjusted <= currentSize || (IsFree(next) && adjusted <= combinedSize);
    if (!aligned || !fitsInPlace)
    {
        void* moved = Allocate(size, alignment);
        if (moved != nullptr)
        {
            std::memcpy(moved, ptr, std::min(currentSize, size));
            Free(ptr);
        }
        return moved;
    }
    if (adjusted > currentSize)
    {
        MergeWithNext(block);
        // The block after the absorbed one still has its previous-free flag set, and this clears
        // it. TrimUsed then returns the surplus.
        MarkAsUsed(block);
    }
    TrimUsed(block, adjusted);
    return ptr;
}

void TlsfHeap::Free(void* ptr)
{
    if (ptr == nullptr)
        return;
    Block* block = FromPointer(ptr);
    // Marking comes first because it writes the back pointer and flag the next block relies on.
    // Listing comes last, since the class depends on the size after both merges.
    MarkAsFree(block);
    block = MergeWithPrevious(block);
    block = MergeWithNext(block);
    InsertFreeBlock(block);
}

size_t TlsfHeap::GetBlockSize(const void* ptr)
{
    return BlockSize(FromPointer(ptr));
}

void TlsfHeap::WalkPool(BlockWalker walker, void* userData) const
{
    if (walker == nullptr)
        walker = PrintBlock;
    // The next block is found after the walker returns, so a walker must not free or resize the
    // block it is given.
    for (Block* block = FirstBlock(); !IsLast(block); block = NextBlock(block))
        walker(ToPointer(block), BlockSize(block), !IsFree(block), userData);
}

// Counts violations instead of stopping at the first. A list must be non-empty exactly when its
// second-level bit is set, and each listed block must be free, fully merged, of valid size and in
// the class its size maps to.
int TlsfHeap::CheckFreeLists() const
{
    int errors = 0;
    for (int fl = 0; fl < kFirstLevelCount; ++fl)
    {
        for (int sl = 0; sl < kSecondLevelCount; ++sl)
        {
            const bool firstBit = (m_FirstLevelBitmap & (1u << fl)) != 0;
            const bool secondBit = (m_SecondLevelBitmap[fl] & (1u << sl)) != 0;
            const Block* block = m_FreeLists[fl][sl];
            errors += (!firstBit && secondBit) ? 1 : 0;
            errors += (secondBit != (block != &m_NullBlock)) ? 1 : 0;
            for (; block != &m_NullBlock; block = block->nextFree)
            {
                int blockFl, blockSl;
                MappingInsert(BlockSize(block), blockFl, blockSl);
                errors += IsFree(block) ? 0 : 1;
                errors += IsPrevFree(block) ? 1 : 0; // free neighbours are always merged
                errors += IsFree(NextBlock(block)) ? 1 : 0;
                errors += IsPrevFree(NextBlock(block)) ? 0 : 1;
                errors += BlockSize(block) >= kBlockSizeMin ? 0 : 1;
                errors += (blockFl == fl && blockSl == sl) ? 0 : 1;
            }
        }
    }
    return errors;
}

int TlsfHeap::CheckPhysicalBlocks() const
{
    int errors = 0;
    // Nothing precedes the first block, so its previous-free flag must be clear.
    bool previousFree = false;
    for (const Block* block = FirstBlock(); !IsLast(block); block = NextBlock(block))
    {
        errors += IsPrevFree(block) == previousFree ? 0 : 1;
        errors += (previousFree && IsFree(block)) ? 1 : 0;
        previousFree = IsFree(block);
        // The back pointer is checked just for free blocks, since in a used block those bytes hold
        // user data.
        if (previousFree)
            errors += NextBlock(block)->prevPhysical == block ? 0 : 1;
    }
    return errors;
}

int TlsfHeap::CheckIntegrity() const
{
    return CheckFreeLists() + CheckPhysicalBlocks();
}
