#pragma once

#include "Runtime/Motrix/Memory/OffsetPtr.h"

#include <cstddef>
#include <new>

namespace motrix::memory
{
// Where the evaluation core takes the memory of its run-time records. Each
// owner of records chooses the implementation (a labelled heap, an asset's
// arena); the records are created and destroyed through the one they came
// from.
class Allocator
{
public:
    // A block of size bytes at the given alignment (a power of two), or null.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    // Gives back a block of this allocator; null is ignored.
    virtual void Deallocate(void* block) = 0;

protected:
    ~Allocator() = default;
};

// A new record of T with its defaults, from the allocator; null without an
// allocator or memory. Records of flat constants are never destroyed one by
// one: they go with their arena.
template<class T>
T* NewRecord(Allocator* allocator, size_t alignment)
{
    void* memory = allocator != nullptr ? allocator->Allocate(sizeof(T), alignment) : nullptr;
    return memory != nullptr ? new (memory) T() : nullptr;
}

// Gives an array count default elements in one block from the allocator,
// for builders of flat constants. False, with the array left empty, without
// memory; no block for no elements.
template<class T>
bool NewRecordArray(OffsetArray<T>& array, uint32_t count, Allocator& allocator, size_t alignment = alignof(T))
{
    array.m_Count = 0;
    array.m_Data.Set(nullptr);
    if (count == 0)
        return true;
    T* elements = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignment));
    if (elements == nullptr)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        new (&elements[i]) T();
    array.m_Count = count;
    array.m_Data.Set(elements);
    return true;
}
} // namespace motrix::memory
