/*
 * Serves temporary allocations from one malloc'ed block used as a stack, and passes what does not
 * fit to the allocator of kMemTempJobAlloc. Freeing and resizing pick the same side by testing
 * whether the pointer lies in the block. All block state is reached through m_State, which
 * BindToThread redirects from the object to thread-local storage. The overflow's live bytes and
 * peak are tracked so that FrameMaintenance can later swap in a larger block, which it does only
 * when neither side holds anything.
 */
#include "Runtime/Core/Memory/StackAllocator.h"

#include "Runtime/Core/Memory/MemoryManager.h"

#include <algorithm>
#include <cstdlib>

// constinit rules out dynamic initialisation, so the state is usable before any constructor has
// run on the thread.
thread_local constinit StackAllocatorState t_TempAllocState;

namespace
{
constexpr size_t kLinearGrowthLimit = 1024 * 1024;

// 1, 2, 4, ... up to 1 MiB, then 1 MiB steps: the first value not below `needed`.
size_t GrownCapacity(size_t needed)
{
    // For example, 75,536 gives 131,072, while 2.5 MiB passes 1 and 2 MiB and stops at 3 MiB.
    size_t capacity = 1;
    while (capacity < needed)
        capacity = capacity < kLinearGrowthLimit ? capacity * 2 : capacity + kLinearGrowthLimit;
    return capacity;
}

BaseAllocator* OverflowAllocator()
{
    return GetMemoryManager().GetAllocator(kMemTempJobAlloc);
}
} // namespace

StackAllocator::StackAllocator(size_t blockSize, const char* name) : BaseAllocator(name)
{
    m_OwnState.statistics = &m_Statistics;
    char* block = static_cast<char*>(std::malloc(blockSize));
    // If malloc failed, the zero capacity leaves no room in the block and requests go to the
    // overflow allocator.
    ReplaceBlock(block, block != nullptr ? blockSize : 0);
}

StackAllocator::~StackAllocator()
{
    std::free(m_State->block);
    // A bound thread's TempAlloc no longer finds a block.
    *m_State = StackAllocatorState();
}

void StackAllocator::BindToThread()
{
    // The copy carries the statistics pointer along, so counts still land in this object. From
    // here on m_State points into this thread's storage, so the allocator must be destroyed before
    // the thread ends.
    t_TempAllocState = *m_State;
    m_State = &t_TempAllocState;
}

void StackAllocator::ReplaceBlock(char* block, size_t capacity)
{
    // Neither frees the old block nor touches top: callers release the old block themselves and
    // call this only with an empty stack.
    m_State->block = block;
    // Bytes past the statistics' range are never handed out.
    m_State->blockEnd = block + std::min(capacity, StackAllocatorStatistics::kMaxBlockSize);
    m_State->next = AlignPointer(block, 16);
    Set(m_TotalReservedBytes, capacity);
}

void* StackAllocator::Allocate(size_t size, int alignment)
{
    if (void* ptr = AllocateInBlock(size, static_cast<size_t>(std::max(alignment, 1))))
        return ptr;
    return AllocateOverflow(size, alignment);
}

void* StackAllocator::AllocateInBlock(size_t size, size_t alignment)
{
    StackAllocatorState& state = *m_State;
    // The header is rounded up to the alignment too, so that the result stays aligned. With the
    // end at 0x1008, alignment 64 and size 100, the start is 0x1040, the header takes 64 bytes,
    // the result is 0x1080 and the block must reach 0x1100.
    const uintptr_t aligned = AlignSize(reinterpret_cast<uintptr_t>(state.End()), alignment);
    const size_t header = AlignSize(StackAllocatorState::kHeaderSize, alignment);
    const size_t needed = AlignSize(size + header, alignment);
    // Sizes below 2^31 and alignments below 2^31 keep the sum far from overflowing.
    if (size >= StackAllocatorState::kMaxInBlockSize || aligned + needed > reinterpret_cast<uintptr_t>(state.blockEnd))
        return nullptr;
    char* result = reinterpret_cast<char*>(aligned + header);
    return state.Place(result, size, AlignPointer(result + size, 16));
}

bool StackAllocator::TryDeallocate(void* ptr)
{
    if (m_State->FreeTop(ptr))
        return true;
    // Null counts as freed; for other pointers outside the block the overflow allocator decides
    // the answer.
    if (!m_State->InBlock(ptr))
        return ptr == nullptr || DeallocateOverflow(ptr);
    FreeInBlock(static_cast<char*>(ptr));
    return true;
}

void StackAllocator::FreeInBlock(char* ptr)
{
    StackAllocatorState& state = *m_State;
    // The word holds the size shifted left by one, with the freed flag in bit 0: 40 live bytes
    // read as 80, and as 81 once freed.
    const uint32_t word = state.ReadWord(ptr);
    m_Statistics.RemoveAllocation(word >> 1);
    if (ptr != state.top)
    {
        // With A, B and C stacked, freeing B only marks it; freeing C then pops both and leaves A
        // on top.
        state.WriteWord(ptr, word | 1);
        return;
    }
    // Pop the top and every freed allocation right beneath it.
    char* top = state.ReadPrevious(ptr);
    while (top != nullptr && (state.ReadWord(top) & 1) != 0)
        top = state.ReadPrevious(top);
    state.top = top;
    state.next = AlignPointer(state.End(), 16);
}

void* StackAllocator::AllocateOverflow(size_t size, int alignment)
{
    BaseAllocator* overflow = OverflowAllocator();
    void* ptr = overflow->Allocate(size, static_cast<int>(AlignSize(static_cast<size_t>(alignment), 16)));
    if (ptr == nullptr)
        return nullptr;
    // Counts the size the overflow allocator reports, the same figure DeallocateOverflow
    // subtracts.
    m_OverflowBytes += overflow->GetPtrSize(ptr);
    m_OverflowPeak = std::max(m_OverflowPeak, m_OverflowBytes);
    return ptr;
}

bool StackAllocator::DeallocateOverflow(void* ptr)
{
    BaseAllocator* overflow = OverflowAllocator();
    if (!overflow->Contains(ptr))
        return false;
    // The size must be read before the block is freed; the clamp keeps the unsigned counter from
    // wrapping below zero.
    m_OverflowBytes -= std::min(m_OverflowBytes, overflow->GetPtrSize(ptr));
    overflow->Deallocate(ptr);
    return true;
}

void* StackAllocator::Reallocate(void* ptr, size_t size, int alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    StackAllocatorState& state = *m_State;
    if (!state.InBlock(ptr))
    {
        BaseAllocator* overflow = OverflowAllocator();
        // Read first, because ptr may no longer be valid after the reallocation.
        const size_t oldSize = overflow->GetPtrSize(ptr);
        void* result = overflow->Reallocate(ptr, size, static_cast<int>(AlignSize(static_cast<size_t>(alignment), 16)));
        if (result != nullptr)
        {
            m_OverflowBytes = m_OverflowBytes - std::min(m_OverflowBytes, oldSize) + overflow->GetPtrSize(result);
            m_OverflowPeak = std::max(m_OverflowPeak, m_OverflowBytes);
        }
        return result;
    }
    const size_t oldSize = state.SizeOf(ptr);
    const size_t align = static_cast<size_t>(std::max(alignment, 1));
    const char* freeStart = AlignPointer(state.End(), align);
    const size_t freeSpace = freeStart < state.blockEnd ? static_cast<size_t>(state.blockEnd - freeStart) : 0;
    const bool aligned = reinterpret_cast<uintptr_t>(ptr) % align == 0;
    // Shrinking works in place anywhere, growing only at the top: a 100-byte top can become 300
    // bytes if more than 200 are free above it. A pointer that misses the requested alignment has
    // to move.
    if ((size <= oldSize || ptr == state.top) && aligned && oldSize + freeSpace > size)
    {
        state.WriteWord(ptr, static_cast<uint32_t>(size << 1) | (state.ReadWord(ptr) & 1));
        // Below the top, a shrunk allocation gives no space back, as the ones above it stay where
        // they are.
        if (ptr == state.top)
            state.next = AlignPointer(static_cast<char*>(ptr) + size, 16);
        m_Statistics.AddBytes(size - oldSize);
        return ptr;
    }
    void* result = Allocate(size, alignment);
    if (result == nullptr)
        return nullptr;
    // Copy before freeing, since freeing may pop the old allocation. If the new one lies above it
    // in the block, the old one is only marked and its space returns when the new one is popped.
    std::memcpy(result, ptr, std::min(oldSize, size));
    Deallocate(ptr);
    return result;
}

bool StackAllocator::Contains(const void* ptr)
{
    const StackAllocatorState& state = *m_State;
    // With an empty stack, addresses in the block belong to no allocation.
    if (ptr != nullptr && (ptr == state.top || (state.top != nullptr && state.InBlock(ptr))))
        return true;
    return OverflowAllocator()->Contains(ptr);
}

size_t StackAllocator::GetPtrSize(const void* ptr)
{
    return m_State->InBlock(ptr) ? StackAllocatorState::SizeOf(ptr) : OverflowAllocator()->GetPtrSize(ptr);
}

void StackAllocator::FrameMaintenance(bool /*cleanup*/)
{
    if (m_State->top != nullptr || m_OverflowBytes != 0 || m_OverflowPeak == 0)
        return;
    // Sized for the old block plus the overflow peak: 65,536 and 10,000 bytes give 131,072. If
    // malloc fails, the peak is kept and the next call tries again.
    const size_t capacity = GrownCapacity(m_OverflowPeak + static_cast<size_t>(m_State->blockEnd - m_State->block));
    char* block = static_cast<char*>(std::malloc(capacity));
    if (block == nullptr)
        return;
    std::free(m_State->block);
    ReplaceBlock(block, capacity);
    m_OverflowBytes = 0;
    m_OverflowPeak = 0;
}

bool StackAllocator::SetBlockSize(size_t size)
{
    // Live allocations would move with the block under their owners' feet.
    if (m_State->top != nullptr)
        return false;
    // Live overflow allocations do not prevent the swap, as they lie outside the block and their
    // counters are left alone.
    char* block = static_cast<char*>(std::malloc(size));
    if (block == nullptr)
        return false;
    std::free(m_State->block);
    ReplaceBlock(block, size);
    return true;
}
