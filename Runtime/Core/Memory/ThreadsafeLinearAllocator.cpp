/*
 * Hands out memory by advancing an atomic offset in the current block and puts a 16-byte header in
 * front of each result. The header tells Deallocate where the memory came from: a block index, or
 * the overflow path with the distance back to its start. A block's live count protects it, since
 * it is raised before the offset moves and a block is reset only from a count of zero. Block
 * switches happen under m_Mutex, and a current index of -1 sends requests to overflow until a
 * freed block is claimed again.
 */
#include "Runtime/Core/Memory/ThreadsafeLinearAllocator.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Memory/AllocationHeader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
constexpr uint32_t kLiveMarker = 0xCACEF00D;
constexpr uint32_t kFreedMarker = 0xCDCDCDCD;
constexpr uint32_t kOverflowBit = 1;
constexpr int kDistanceShift = 9;
constexpr size_t kHeaderSize = 16;
// With the alignment added, this covers the worst case: 16 header bytes plus at most alignment - 1
// bytes of padding. For alignment 16 that is 16 + 15 = 31.
constexpr size_t kReservationSlack = 15;
// Set in a block's live count while the block is being reset for reuse: a
// thread that raced onto the block through a stale index backs off.
constexpr uint32_t kClaimBit = 0x80000000u;

// `word` packs three values: bit 0 marks overflow, bits 1 to 8 hold the block index, and the bits
// from 9 up hold the distance from the reservation's start to the result. The index must therefore
// stay below 256 and the distance below 8 MiB.
struct Header
{
    uint64_t size;
    uint32_t word;
    uint32_t marker;
};
static_assert(sizeof(Header) == kHeaderSize);

// Copies with memcpy because an alignment below 8 can leave the header at an address unsuited to
// direct access.
Header ReadHeader(const void* ptr)
{
    Header header;
    std::memcpy(&header, static_cast<const char*>(ptr) - kHeaderSize, sizeof(header));
    return header;
}

// For a reservation at 0x1008 with alignment 16, the result is 0x1018 rounded up to 0x1020, a
// distance of 24. In block 3 the word becomes (24 << 9) | 6 = 12294.
void* WriteHeader(char* reservation, size_t size, int alignment, uint32_t location)
{
    char* result = AlignPointer(reservation + kHeaderSize, static_cast<size_t>(std::max(alignment, 1)));
    const uint32_t distance = static_cast<uint32_t>(result - reservation);
    const Header header{size, (distance << kDistanceShift) | location, kLiveMarker};
    std::memcpy(result - kHeaderSize, &header, sizeof(header));
    return result;
}
} // namespace

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(size_t blockSize, int maxBlocks, const char* name)
    : BaseAllocator(name),
      m_Blocks(static_cast<BlockRecord*>(std::malloc(sizeof(BlockRecord) * static_cast<size_t>(maxBlocks)))),
      m_BlockSize(blockSize), m_MaxBlocks(m_Blocks != nullptr ? maxBlocks : 0)
{
    // If the record array could not be allocated, m_MaxBlocks is 0, so this fails, the current
    // index stays -1 and requests go to overflow.
    SelectBlock();
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    // The array is raw memory in which records are constructed one at a time, so just the first
    // m_NumBlocks are destroyed.
    for (int i = 0; i < m_NumBlocks.load(); ++i)
    {
        std::free(m_Blocks[i].memory);
        m_Blocks[i].~BlockRecord();
    }
    std::free(m_Blocks);
}

bool ThreadsafeLinearAllocator::ClaimEmptyBlock(int index)
{
    BlockRecord& block = m_Blocks[index];
    uint32_t expected = 0;
    if (!block.liveAllocations.compare_exchange_strong(expected, kClaimBit))
        return false;
    block.usedOffset.store(0);
    // Subtracts the bit instead of storing 0: a thread that raced in may have added 1 and will
    // take it off again, and a plain store would make that subtraction wrap below zero.
    block.liveAllocations.fetch_sub(kClaimBit);
    return true;
}

bool ThreadsafeLinearAllocator::SelectBlock()
{
    const int current = m_CurrentBlock.load();
    const int count = m_NumBlocks.load();
    for (int i = 0; i < count; ++i)
    {
        if (i != current && ClaimEmptyBlock(i))
        {
            m_CurrentBlock.store(i);
            return true;
        }
    }
    if (count == m_MaxBlocks)
        return false;
    char* memory = static_cast<char*>(std::malloc(m_BlockSize));
    if (memory == nullptr)
        return false;
    BlockRecord* block = new (&m_Blocks[count]) BlockRecord();
    block->memory = memory;
    // Published after the record is filled in, because InBlocks reads records up to this count
    // without a lock.
    m_NumBlocks.store(count + 1);
    m_CurrentBlock.store(count);
    return true;
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, int alignment)
{
    const size_t slack = static_cast<size_t>(std::max(alignment, 0)) + kReservationSlack;
    // Keeps size + slack from wrapping to a small reservation.
    if (size > SIZE_MAX - slack)
        return nullptr;
    const size_t reservation = size + slack;
    if (reservation < m_BlockSize)
    {
        if (void* ptr = AllocateInBlocks(reservation, size, alignment))
            return ptr;
    }
    return AllocateOverflow(reservation, size, alignment);
}

void* ThreadsafeLinearAllocator::AllocateInBlocks(size_t reservation, size_t size, int alignment)
{
    for (;;)
    {
        const int index = m_CurrentBlock.load();
        if (index < 0)
            return nullptr;
        BlockRecord& block = m_Blocks[index];
        // Counting in comes before moving the offset, so the block cannot be reset between the two
        // steps. If the claim bit is set, the thread takes its count back and reloads the index.
        if ((block.liveAllocations.fetch_add(1) & kClaimBit) != 0)
        {
            block.liveAllocations.fetch_sub(1);
            continue;
        }
        const uint32_t end =
            block.usedOffset.fetch_add(static_cast<uint32_t>(reservation)) + static_cast<uint32_t>(reservation);
        // A failed bump is not undone. With a 1024-byte block at offset 960, a reservation of 100
        // gives 1060, and from then on smaller requests fail there too until the block is reset.
        if (end <= m_BlockSize)
            return WriteHeader(block.memory + end - reservation, size, alignment, static_cast<uint32_t>(index) << 1);
        block.liveAllocations.fetch_sub(1);
        MutexLock lock(m_Mutex);
        // Another thread may have switched blocks while this one waited for the mutex; then the
        // loop simply retries with the new index.
        if (m_CurrentBlock.load() == index && !SelectBlock())
        {
            int expected = index;
            m_CurrentBlock.compare_exchange_strong(expected, -1);
        }
    }
}

void* ThreadsafeLinearAllocator::AllocateOverflow(size_t reservation, size_t size, int alignment)
{
    m_NumOverflowAllocations.fetch_add(1);
    char* memory =
        static_cast<char*>(AllocateWithLabel(reservation, 16, kMemTempOverflow, kAllocateMayFail, __FILE__, __LINE__));
    void* result = memory != nullptr ? WriteHeader(memory, size, alignment, kOverflowBit) : nullptr;
    bool recorded = false;
    if (result != nullptr)
    {
        MutexLock lock(m_OverflowMutex);
        recorded = m_OverflowBlocks.Insert(result, size);
    }
    // A pointer missing from the set would not be recognised by Contains, so a failed insert gives
    // up the memory as well.
    if (!recorded)
    {
        FreeWithLabel(memory, kMemTempOverflow);
        m_NumOverflowAllocations.fetch_sub(1);
        return nullptr;
    }
    return result;
}

void ThreadsafeLinearAllocator::Deallocate(void* ptr)
{
    if (ptr == nullptr)
        return;
    const Header header = ReadHeader(ptr);
    const uint32_t freed = kFreedMarker;
    // Overwrites the marker, the last four header bytes; the header was copied first.
    std::memcpy(static_cast<char*>(ptr) - sizeof(freed), &freed, sizeof(freed));
    if ((header.word & kOverflowBit) != 0)
    {
        {
            // The entry is removed before the memory is released. In the other order, another
            // thread could receive the same address and record it, only for this Remove to delete
            // the new entry.
            MutexLock lock(m_OverflowMutex);
            m_OverflowBlocks.Remove(ptr);
        }
        FreeWithLabel(static_cast<char*>(ptr) - (header.word >> kDistanceShift), kMemTempOverflow);
        m_NumOverflowAllocations.fetch_sub(1);
        return;
    }
    const int index = static_cast<int>((header.word >> 1) & 0xFF);
    // The thread that drops the last live allocation has more to do only while everything
    // overflows; otherwise SelectBlock finds the empty block when it next needs one.
    if (m_Blocks[index].liveAllocations.fetch_sub(1) != 1 || m_CurrentBlock.load() != -1)
        return;
    MutexLock lock(m_Mutex);
    if (m_CurrentBlock.load() == -1 && ClaimEmptyBlock(index))
        m_CurrentBlock.store(index);
}

void* ThreadsafeLinearAllocator::Reallocate(void* ptr, size_t size, int alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    const size_t oldSize = GetPtrSize(ptr);
    // The header keeps the old size when the pointer is reused, so a later growth up to that size
    // also stays in place.
    if (oldSize >= size && reinterpret_cast<uintptr_t>(ptr) % static_cast<size_t>(std::max(alignment, 1)) == 0)
        return ptr;
    void* result = Allocate(size, alignment);
    // The old allocation is untouched on failure and still belongs to the caller.
    if (result == nullptr)
        return nullptr;
    std::memcpy(result, ptr, std::min(oldSize, size));
    Deallocate(ptr);
    return result;
}

bool ThreadsafeLinearAllocator::InBlocks(const void* ptr) const
{
    const char* address = static_cast<const char*>(ptr);
    const int count = m_NumBlocks.load();
    for (int i = 0; i < count; ++i)
    {
        if (address >= m_Blocks[i].memory && address < m_Blocks[i].memory + m_BlockSize)
            return true;
    }
    return false;
}

bool ThreadsafeLinearAllocator::Contains(const void* ptr)
{
    if (InBlocks(ptr))
        return true;
    if (m_NumOverflowAllocations.load() == 0)
        return false;
    MutexLock lock(m_OverflowMutex);
    return m_OverflowBlocks.Contains(ptr);
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* ptr)
{
    return static_cast<size_t>(ReadHeader(ptr).size);
}

size_t ThreadsafeLinearAllocator::GetAllocatedBytes()
{
    size_t total = 0;
    const int count = m_NumBlocks.load();
    for (int i = 0; i < count; ++i)
    {
        // Freed allocations and padding count for as long as one allocation in the block is live.
        // The cap is needed because failed bumps push the offset past the block's end.
        if ((m_Blocks[i].liveAllocations.load() & ~kClaimBit) != 0)
            total += std::min<size_t>(m_Blocks[i].usedOffset.load(), m_BlockSize);
    }
    return total;
}

size_t ThreadsafeLinearAllocator::GetReservedBytes()
{
    return m_BlockSize * static_cast<size_t>(m_NumBlocks.load());
}
