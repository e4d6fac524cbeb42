#pragma once

#include "Runtime/Core/Memory/AllocationHeader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The statistics of one stack allocator. Only the thread that owns the
// allocator writes them and any thread may read them, so every access is
// atomic: plain loads and stores, no read-modify-write. The live allocations
// and their bytes share one word, the count above the bytes, so that one add
// counts an allocation; the bytes fit in 32 bits because a stack allocator
// uses at most kMaxBlockSize bytes of its block.
struct StackAllocatorStatistics
{
    static constexpr size_t kMaxBlockSize = (size_t(1) << 32) - 1;
    static constexpr uint64_t kOneAllocation = uint64_t(1) << 32;

    uint64_t usage = 0;
    size_t peakAllocatedBytes = 0;

    template<class T>
    static T Load(const T& statistic)
    {
        return __atomic_load_n(&statistic, __ATOMIC_RELAXED);
    }
    template<class T>
    static void Store(T& statistic, T value)
    {
        __atomic_store_n(&statistic, value, __ATOMIC_RELAXED);
    }

    size_t AllocatedBytes() const { return static_cast<uint32_t>(Load(usage)); }
    uint32_t AllocationCount() const { return static_cast<uint32_t>(Load(usage) >> 32); }
    size_t PeakAllocatedBytes() const { return Load(peakAllocatedBytes); }

    // Adds `delta` (modulo the type's range, so that a shrink is an add) to the
    // allocated bytes and raises the peak to them.
    void AddBytes(size_t delta) { SetUsage(Load(usage) + delta); }
    void AddAllocation(size_t size) { SetUsage(Load(usage) + kOneAllocation + size); }
    void RemoveAllocation(size_t size) { Store(usage, Load(usage) - kOneAllocation - size); }

private:
    void SetUsage(uint64_t value)
    {
        Store(usage, value);
        const size_t allocated = static_cast<uint32_t>(value);
        if (allocated > Load(peakAllocatedBytes))
            Store(peakAllocatedBytes, allocated);
    }
};

// A stack allocator's block: where the next allocation goes and which one is
// on top. Below each allocation lies its header: the previous allocation's
// address, then the 32-bit word (size << 1) | freed right under the returned
// pointer. The stack allocator that serves a thread's TempAlloc keeps this in
// the thread's t_TempAllocState, where the labelled entry points bump it
// without a call; every other stack allocator keeps its own. Used by its own
// thread only.
struct StackAllocatorState
{
    static constexpr size_t kHeaderSize = 16;
    static constexpr size_t kMaxInBlockSize = size_t(1) << 31;

    char* block = nullptr;
    char* blockEnd = nullptr;
    // The most recent live allocation, or null.
    char* top = nullptr;
    // The end of the top allocation (or the block start) rounded up to 16:
    // where the next allocation goes at the default alignment. Kept rounded so
    // that one allocation's position follows from the last by a single add.
    char* next = nullptr;
    // The owning allocator's; null while the record serves no allocator.
    StackAllocatorStatistics* statistics = nullptr;

    // Allocation inside the block at the default alignment, 16: null when the
    // request does not fit, which is always the case for a record without a block.
    [[gnu::always_inline]] void* Allocate(size_t size)
    {
        const size_t needed = kHeaderSize + AlignSize(size, 16);
        // Sizes below 2^31 keep the sum far from overflowing.
        if (size >= kMaxInBlockSize ||
            reinterpret_cast<uintptr_t>(next) + needed > reinterpret_cast<uintptr_t>(blockEnd))
            return nullptr;
        return Place(next + kHeaderSize, size, next + needed);
    }

    // Writes the header of an allocation of `size` bytes at `result` and makes
    // it the top; `end` is its end rounded up to 16.
    [[gnu::always_inline]] void* Place(char* result, size_t size, char* end)
    {
        // The header goes last: its bytes may alias anything, and every field
        // written after it would be read back from memory first.
        char* previous = top;
        top = result;
        next = end;
        statistics->AddAllocation(size);
        WritePrevious(result, previous);
        WriteWord(result, static_cast<uint32_t>(size << 1));
        return result;
    }

    // Frees `ptr` when it is the top allocation and the one beneath it is live
    // or absent, the usual last-in first-out case; false for anything else.
    [[gnu::always_inline]] bool FreeTop(void* ptr)
    {
        if (ptr != top || ptr == nullptr)
            return false;
        char* previous = ReadPrevious(ptr);
        char* end = block;
        if (previous != nullptr)
        {
            const uint32_t word = ReadWord(previous);
            // Popping the freed allocations beneath as well is left to the allocator.
            if ((word & 1) != 0)
                return false;
            end = previous + (word >> 1);
        }
        statistics->RemoveAllocation(SizeOf(ptr));
        top = previous;
        next = AlignPointer(end, 16);
        return true;
    }

    // The end of the top allocation, or the block start.
    char* End() const { return top != nullptr ? top + SizeOf(top) : block; }

    bool InBlock(const void* ptr) const
    {
        return reinterpret_cast<uintptr_t>(ptr) - reinterpret_cast<uintptr_t>(block) <
               static_cast<uintptr_t>(blockEnd - block);
    }

    static uint32_t ReadWord(const void* ptr)
    {
        uint32_t word;
        std::memcpy(&word, static_cast<const char*>(ptr) - sizeof(word), sizeof(word));
        return word;
    }
    static void WriteWord(void* ptr, uint32_t word)
    {
        std::memcpy(static_cast<char*>(ptr) - sizeof(word), &word, sizeof(word));
    }
    static char* ReadPrevious(const void* ptr)
    {
        char* previous;
        std::memcpy(&previous, static_cast<const char*>(ptr) - kHeaderSize, sizeof(previous));
        return previous;
    }
    static void WritePrevious(void* ptr, char* previous)
    {
        std::memcpy(static_cast<char*>(ptr) - kHeaderSize, &previous, sizeof(previous));
    }
    static size_t SizeOf(const void* ptr) { return ReadWord(ptr) >> 1; }
};

// The block of the calling thread's TempAlloc stack allocator; empty (no
// block) while the thread has none.
extern thread_local constinit StackAllocatorState t_TempAllocState;
