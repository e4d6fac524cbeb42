#pragma once

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationHeader.h"
#include "Runtime/Core/Memory/AllocationOwnershipTable.h"
#include "Runtime/Core/Memory/BaseAllocator.h"

#include <algorithm>
#include <cstring>

// The general heap: every block is a system block with the common header, and
// the ownership table answers Contains exactly for the blocks it handed out.
// Any number of threads allocate and free at once: the table locks only the
// part of it a block falls in, and counts the allocated bytes and their peak
// without a counter that every thread writes; the other statistics follow
// from the table.
template<class LowLevelAllocator>
class OrvexDefaultAllocator final : public BaseAllocator
{
public:
    explicit OrvexDefaultAllocator(const char* name) : BaseAllocator(name) {}

    void* Allocate(size_t size, int alignment) override
    {
        const size_t align = BlockAlignment(alignment);
        const size_t systemSize = AllocationHeader::SystemBlockSize(size, align);
        char* systemBlock = systemSize != 0 ? static_cast<char*>(LowLevelAllocator::Malloc(systemSize)) : nullptr;
        if (systemBlock == nullptr)
            return nullptr;
        void* ptr = AllocationHeader::Write(systemBlock, size, AllocationHeader::PaddingFor(systemBlock, align));
        if (!RegisterBlock(ptr, size))
        {
            LowLevelAllocator::Free(systemBlock);
            return nullptr;
        }
        return ptr;
    }

    void* Reallocate(void* ptr, size_t size, int alignment) override
    {
        if (ptr == nullptr)
            return Allocate(size, alignment);
        // Once the table holds no further region, the C library could move the
        // block to an address the table cannot record after it has freed the
        // old one: the block moves through a new allocation instead, so that a
        // refusal leaves the caller's block as it was.
        if (m_Table.IsFull())
            return MoveToNewBlock(ptr, size, alignment);
        const size_t align = BlockAlignment(alignment);
        const size_t systemSize = AllocationHeader::SystemBlockSize(size, align);
        if (systemSize == 0 || !m_Table.Remove(ptr, &AllocationHeader::GetSize))
            return nullptr;
        const size_t oldSize = AllocationHeader::GetSize(ptr);
        const size_t oldPadding = AllocationHeader::GetPadding(ptr);
        char* systemBlock =
            static_cast<char*>(LowLevelAllocator::Realloc(AllocationHeader::GetSystemBlock(ptr), systemSize));
        if (systemBlock == nullptr)
        {
            RegisterBlock(ptr, oldSize);
            return nullptr;
        }
        const size_t padding = AllocationHeader::PaddingFor(systemBlock, align);
        if (padding != oldPadding)
        {
            const size_t headerSize = AllocationHeader::kHeaderSize;
            std::memmove(systemBlock + padding + headerSize, systemBlock + oldPadding + headerSize,
                         std::min(oldSize, size));
        }
        void* result = AllocationHeader::Write(systemBlock, size, padding);
        if (!RegisterBlock(result, size))
        {
            LowLevelAllocator::Free(systemBlock);
            return nullptr;
        }
        return result;
    }

    // Frees only blocks of this allocator: the system block of any other
    // pointer lies elsewhere than its header would say.
    void Deallocate(void* ptr) override { TryDeallocate(ptr); }

    // The ownership test and the release are one table operation: this is
    // the path of every free under a label that is not dedicated.
    bool TryDeallocate(void* ptr) override
    {
        if (!m_Table.Remove(ptr, &AllocationHeader::GetSize))
            return false;
        LowLevelAllocator::Free(AllocationHeader::GetSystemBlock(ptr));
        return true;
    }

    bool Contains(const void* ptr) override { return m_Table.Contains(ptr); }
    size_t GetPtrSize(const void* ptr) override { return AllocationHeader::GetSize(ptr); }

    size_t GetAllocatedBytes() override { return m_Table.GetAllocatedBytes(); }
    size_t GetPeakAllocatedBytes() override { return m_Table.GetPeakAllocatedBytes(); }
    uint32_t GetAllocationCount() override { return static_cast<uint32_t>(m_Table.GetCount()); }
    size_t GetReservedBytes() override { return GetAllocatedBytes() + kBlockOverhead * m_Table.GetCount(); }
    size_t GetBookkeepingBytes() override
    {
        return kBlockOverhead * m_Table.GetCount() + m_Table.GetBookkeepingBytes();
    }

private:
    // Bookkeeping charged per block: the header plus the alignment slack.
    static constexpr size_t kBlockOverhead = 23;

    // Blocks start on 16-byte granules so that the ownership table can tell them apart.
    static size_t BlockAlignment(int alignment) { return std::max<size_t>(16, static_cast<size_t>(alignment)); }

    void* MoveToNewBlock(void* ptr, size_t size, int alignment)
    {
        if (!m_Table.Contains(ptr))
            return nullptr;
        void* result = Allocate(size, alignment);
        if (result == nullptr)
            return nullptr;
        std::memcpy(result, ptr, std::min(size, AllocationHeader::GetSize(ptr)));
        Deallocate(ptr);
        return result;
    }

    // A block the table cannot record is refused: unrecorded, it would be
    // neither found by Contains nor freed by this allocator.
    bool RegisterBlock(void* ptr, size_t size)
    {
        if (m_Table.Insert(ptr, size))
            return true;
        ReportMessage("Using memoryadresses from more that 16GB of memory", 0, __FILE__, 121, kLogModeError);
        return false;
    }

    AllocationOwnershipTable m_Table;
};
