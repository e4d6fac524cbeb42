#pragma once

#include "Runtime/Core/Memory/AllocationHeader.h"
#include "Runtime/Core/Memory/BaseAllocator.h"

#include <cstring>

// A thread's temporary memory: allocations bump a pointer through one block,
// each preceded by a header that links it to the allocation below it. Freeing
// the most recent allocation pops it together with every freed one beneath;
// a freed allocation lower down waits until everything above it is gone.
// Requests that do not fit spill to the allocator of TempJobAlloc; the block
// grows at the next frame maintenance with nothing allocated.
// Used by its own thread only; its statistics may be read from any thread.
// Allocation and release inside the block are defined here so that the
// memory manager's TempAlloc path compiles down to a few instructions.
class StackAllocator final : public BaseAllocator
{
public:
    StackAllocator(size_t blockSize, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, int alignment) override
    {
        if (void* ptr = AllocateInBlock(size, alignment))
            return ptr;
        return AllocateOverflow(size, alignment);
    }

    void* Reallocate(void* ptr, size_t size, int alignment) override;
    void Deallocate(void* ptr) override { TryDeallocate(ptr); }

    // Answers false only for a block neither in the stack nor in its overflow allocator.
    bool TryDeallocate(void* ptr) override
    {
        return DeallocateInBlock(ptr) || ptr == nullptr || DeallocateOverflow(ptr);
    }

    // Allocation inside the block only: null when the request does not fit.
    // This and DeallocateInBlock are the TempAlloc path of the memory
    // manager, which must not pay for a call.
    [[gnu::always_inline]] void* AllocateInBlock(size_t size, int alignment)
    {
        const size_t align = static_cast<size_t>(alignment > 1 ? alignment : 1);
        // Alignments that are not powers of two are rare enough to be placed out of line.
        if ((align & (align - 1)) != 0)
            return AllocateInBlockAligned(size, align);
        const uintptr_t aligned = (reinterpret_cast<uintptr_t>(m_TopEnd) + align - 1) & ~(align - 1);
        const size_t header = (kHeaderSize + align - 1) & ~(align - 1);
        const size_t needed = (size + header + align - 1) & ~(align - 1);
        return PlaceInBlock(size, aligned, header, needed);
    }

    // Frees `ptr` when it lies in the block; false for any other pointer.
    [[gnu::always_inline]] bool DeallocateInBlock(void* ptr)
    {
        if (!InBlock(ptr))
            return false;
        const uint32_t word = ReadWord(ptr);
        Subtract(m_TotalAllocatedBytes, static_cast<size_t>(word >> 1));
        Subtract(m_NumAllocations, 1u);
        if (ptr != m_Top)
        {
            WriteWord(ptr, word | 1);
            return true;
        }
        // Pop the top and every freed allocation right beneath it.
        char* top = ReadPrevious(ptr);
        while (top != nullptr && (ReadWord(top) & 1) != 0)
            top = ReadPrevious(top);
        m_Top = top;
        m_TopEnd = top != nullptr ? top + SizeOf(top) : m_Block;
        return true;
    }

    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;
    size_t GetBookkeepingBytes() override { return kHeaderBookkeeping * GetAllocationCount(); }
    void FrameMaintenance(bool cleanup) override;

    // Replaces the block by one of `size` bytes; false (block kept) while the
    // block holds live allocations or when the system refuses the memory.
    bool SetBlockSize(size_t size);
    // Live bytes that did not fit in the block.
    size_t GetOverflowBytes() const { return m_OverflowBytes; }

private:
    // Below each allocation: the previous allocation's address, then the
    // 32-bit word (size << 1) | freed right under the returned pointer.
    static constexpr size_t kHeaderSize = 16;
    static constexpr size_t kHeaderBookkeeping = 16;
    static constexpr size_t kMaxInBlockSize = size_t(1) << 31;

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

    bool InBlock(const void* ptr) const
    {
        return reinterpret_cast<uintptr_t>(ptr) - reinterpret_cast<uintptr_t>(m_Block) < m_Capacity;
    }

    // Places an allocation at `aligned` + `header` when `needed` bytes from
    // `aligned` fit in the block.
    [[gnu::always_inline]] void* PlaceInBlock(size_t size, uintptr_t aligned, size_t header, size_t needed)
    {
        const uintptr_t blockEnd = reinterpret_cast<uintptr_t>(m_Block) + m_Capacity;
        if (size >= kMaxInBlockSize || aligned >= blockEnd || blockEnd - aligned < needed)
            return nullptr;
        char* result = reinterpret_cast<char*>(aligned + header);
        WritePrevious(result, m_Top);
        WriteWord(result, static_cast<uint32_t>(size << 1));
        m_Top = result;
        m_TopEnd = result + size;
        AddAllocatedBytes(size);
        Add(m_NumAllocations, 1u);
        return result;
    }

    void* AllocateInBlockAligned(size_t size, size_t align);
    void* AllocateOverflow(size_t size, int alignment);
    bool DeallocateOverflow(void* ptr);

    char* m_Block = nullptr;
    size_t m_Capacity = 0;
    char* m_Top = nullptr;
    // Just past the top allocation, or the block start: where the next one goes.
    char* m_TopEnd = nullptr;
    size_t m_OverflowBytes = 0;
    size_t m_OverflowPeak = 0;
};
