#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"

#include <new>
#include <utility>

// Objects of the file system live under named memory labels. To replace with a
// typed labelled new from Runtime/Core/Memory should one be added there.
namespace FilesMemory
{
template<class T, class... Args>
T* NewWithLabel(MemoryLabel label, Args&&... args)
{
    void* storage = AllocateWithLabel(sizeof(T), int(alignof(T)), label);
    return ::new (storage) T(std::forward<Args>(args)...);
}

// T may be a base class with a virtual destructor; every class here uses single inheritance.
template<class T>
void DeleteWithLabel(T* object, MemoryLabel label)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeWithLabel(object, label);
}
} // namespace FilesMemory
