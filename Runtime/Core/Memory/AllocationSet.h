#pragma once

#include <cstddef>

// The live blocks of an allocator that cannot tell its blocks from others by
// their address: block pointer -> requested size, in an open-addressing table
// whose storage comes straight from the system (it serves operator new, so it
// must not allocate through it). Not synchronised: the owner locks.
class AllocationSet
{
public:
    AllocationSet() = default;
    ~AllocationSet();
    AllocationSet(const AllocationSet&) = delete;
    AllocationSet& operator=(const AllocationSet&) = delete;

    // False when the table cannot grow.
    bool Insert(const void* ptr, size_t size);
    // Removes the block; false when it is not in the set.
    bool Remove(const void* ptr);
    bool Contains(const void* ptr) const { return Find(ptr) != nullptr; }
    // The recorded size, or 0 for a block not in the set.
    size_t GetSize(const void* ptr) const;
    size_t GetCount() const { return m_Count; }
    // Bytes of the table itself.
    size_t GetTableBytes() const { return m_Capacity * sizeof(Entry); }

private:
    struct Entry
    {
        const void* ptr;
        size_t size;
    };

    size_t SlotOf(const void* ptr) const;
    const Entry* Find(const void* ptr) const;
    bool Grow();
    void Place(const Entry& entry);

    Entry* m_Entries = nullptr;
    size_t m_Capacity = 0;
    size_t m_Count = 0;
};
