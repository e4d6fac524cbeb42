#pragma once

#include "Runtime/Core/Memory/MemoryLabels.h"
#include "Runtime/Motrix/Memory/InPlaceAllocator.h"
#include "Runtime/Motrix/Memory/MotrixAllocator.h"

#include <cstddef>

// A record whose references are all self-relative can be copied into one
// contiguous block and used there in place: its flat form. The records are
// copied by a function that allocates depth first in field order, so a copy
// through an InPlaceAllocator over one block lays the records out in the
// block in that order. Owners keep the block's byte size beside the pointer
// (0 for a structured record made by the create functions).
namespace motrix::memory
{
// Hands out the blocks of another allocator and sums the bytes a copy takes
// when its allocations follow each other in one block that starts at the
// greatest alignment.
class BlockSizeCounter final : public Allocator
{
public:
    explicit BlockSizeCounter(Allocator& backing) : m_Backing(backing) {}
    ~BlockSizeCounter() = default;

    void* Allocate(size_t size, size_t alignment) override
    {
        m_Size = ((m_Size + alignment - 1) & ~(alignment - 1)) + size;
        return m_Backing.Allocate(size, alignment);
    }
    void Deallocate(void* block) override { m_Backing.Deallocate(block); }
    size_t Size() const { return m_Size; }

private:
    Allocator& m_Backing;
    size_t m_Size = 0;
};

constexpr size_t kFlatBlockAlignment = 16;

// The bytes of the flat form of source; 0 when a scratch copy cannot be had.
template<class T, class Copy, class Destroy>
size_t FlatRecordSize(const T& source, Copy copy, Destroy destroy)
{
    MotrixAllocator scratch(kMemTempAlloc);
    BlockSizeCounter counter(scratch);
    T* measured = copy(source, counter);
    if (measured == nullptr)
        return 0;
    destroy(measured, counter);
    return counter.Size();
}

// Copies source into a block of exactly size bytes; null when it does not fit.
template<class T, class Copy>
T* CopyRecordInPlace(const T& source, void* block, size_t size, Copy copy)
{
    InPlaceAllocator inPlace(block, size);
    return copy(source, inPlace);
}

// Releases an owner's record: a flat one as one block, a structured one
// through destroy.
template<class T, class Destroy>
void ReleaseOwnedRecord(T*& record, size_t& flatSize, Allocator& allocator, Destroy destroy)
{
    if (record != nullptr && flatSize != 0)
        allocator.Deallocate(record);
    else if (record != nullptr)
        destroy(record, allocator);
    record = nullptr;
    flatSize = 0;
}

// Replaces a structured record by its flat copy from the allocator. Nothing
// for a record that is flat already or absent, nor when no block can be had.
template<class T, class Copy, class Destroy>
void FlattenRecord(T*& record, size_t& flatSize, Allocator& allocator, Copy copy, Destroy destroy)
{
    if (record == nullptr || flatSize != 0)
        return;
    const size_t size = FlatRecordSize(*record, copy, destroy);
    void* block = size != 0 ? allocator.Allocate(size, kFlatBlockAlignment) : nullptr;
    T* flat = block != nullptr ? CopyRecordInPlace(*record, block, size, copy) : nullptr;
    if (flat == nullptr)
    {
        allocator.Deallocate(block);
        return;
    }
    destroy(record, allocator);
    record = flat;
    flatSize = size;
}

// Writes a flat copy of source over the owner's record: into its flat block
// when that has room, else into a new block from the allocator after the
// old record is released. When no block can be had, the record is null and
// the size the one the copy needs.
template<class T, class Copy, class Destroy>
void CopyBackRecord(const T& source, T*& record, size_t& flatSize, Allocator& allocator, Copy copy, Destroy destroy)
{
    if (&source == record)
        return;
    const size_t size = FlatRecordSize(source, copy, destroy);
    if (record != nullptr && flatSize >= size && size != 0)
    {
        if (T* copied = CopyRecordInPlace(source, record, flatSize, copy))
        {
            record = copied;
            flatSize = size;
            return;
        }
    }
    ReleaseOwnedRecord(record, flatSize, allocator, destroy);
    void* block = size != 0 ? allocator.Allocate(size, kFlatBlockAlignment) : nullptr;
    record = block != nullptr ? CopyRecordInPlace(source, block, size, copy) : nullptr;
    if (record == nullptr)
        allocator.Deallocate(block);
    flatSize = size;
}
} // namespace motrix::memory
