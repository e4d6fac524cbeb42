#pragma once

#include "Runtime/Core/Memory/AllocationFunctions.h"

#include <new>
#include <utility>

// Constructs a T in storage taken under a memory label. The memory manager
// rounds the alignment up to at least 16.
template<class T, class... Args>
T* NewWithLabel(MemoryLabel label, Args&&... args)
{
    void* storage = AllocateRequired(sizeof(T), int(alignof(T)), label);
    return ::new (storage) T(std::forward<Args>(args)...);
}

// Destroys an object made by NewWithLabel and frees its storage under the same
// label. T may be a base class with a virtual destructor, as long as the object
// starts at the same address as its base (single inheritance). Null is ignored.
template<class T>
void DeleteWithLabel(T* object, MemoryLabel label)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeWithLabel(object, label);
}
