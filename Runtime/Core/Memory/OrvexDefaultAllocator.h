#pragma once

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationHeader.h"
#include "Runtime/Core/Memory/AllocationOwnershipTable.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

#include <algorithm>
#include <cstring>

// The general heap: every block is a system block with the common header, and
// the ownership table answers Contains exactly for the blocks it handed out.
template<class LowLevelAllocator>
class OrvexDefaultAllocator : public BaseAllocator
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
        const size_t align = BlockAlignment(alignment);
        const size_t oldSize = AllocationHeader::GetSize(ptr);
        const size_t oldPadding = AllocationHeader::GetPadding(ptr);
        const size_t systemSize = AllocationHeader::SystemBlockSize(size, align);
        if (systemSize == 0)
            return nullptr;
        UnregisterBlock(ptr, oldSize);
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

    void Deallocate(void* ptr) override
    {
        if (ptr == nullptr)
            return;
        UnregisterBlock(ptr, AllocationHeader::GetSize(ptr));
        LowLevelAllocator::Free(AllocationHeader::GetSystemBlock(ptr));
    }

    // One lock for the ownership test and the release: this is the path of
    // every free under a label that is not dedicated.
    bool TryDeallocate(void* ptr) override
    {
        {
            MutexLock lock(m_Mutex);
            if (!m_Table.Contains(ptr))
                return false;
            UnregisterBlockLocked(ptr, AllocationHeader::GetSize(ptr));
        }
        LowLevelAllocator::Free(AllocationHeader::GetSystemBlock(ptr));
        return true;
    }

    bool Contains(const void* ptr) override
    {
        MutexLock lock(m_Mutex);
        return m_Table.Contains(ptr);
    }

    size_t GetPtrSize(const void* ptr) override { return AllocationHeader::GetSize(ptr); }

private:
    // Bookkeeping charged per block: the header plus the alignment slack.
    static constexpr size_t kBlockOverhead = 23;

    // Blocks start on 16-byte granules so that the ownership table can tell them apart.
    static size_t BlockAlignment(int alignment) { return std::max<size_t>(16, static_cast<size_t>(alignment)); }

    bool RegisterBlock(void* ptr, size_t size)
    {
        MutexLock lock(m_Mutex);
        const size_t tableBytes = m_Table.GetBookkeepingBytes();
        if (!m_Table.Insert(ptr))
        {
            ReportMessage("Using memoryadresses from more that 16GB of memory", 0, __FILE__, 121, kLogModeError);
            return false;
        }
        RegisterAllocationData(size, kBlockOverhead + m_Table.GetBookkeepingBytes() - tableBytes);
        m_TotalReservedBytes += size + kBlockOverhead;
        return true;
    }

    void UnregisterBlock(void* ptr, size_t size)
    {
        MutexLock lock(m_Mutex);
        UnregisterBlockLocked(ptr, size);
    }

    void UnregisterBlockLocked(void* ptr, size_t size)
    {
        const size_t tableBytes = m_Table.GetBookkeepingBytes();
        m_Table.Remove(ptr);
        RegisterDeallocationData(size, kBlockOverhead + tableBytes - m_Table.GetBookkeepingBytes());
        m_TotalReservedBytes -= size + kBlockOverhead;
    }

    Mutex m_Mutex;
    AllocationOwnershipTable m_Table;
};
