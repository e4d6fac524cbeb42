#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace GIKit
{
// Where the kit takes its memory. The engine installs one of its own; until it
// does, the kit uses the C library's aligned allocation. Every request comes
// with a description of what it is for (a static text), which the engine's
// allocator keeps with the block.
class Allocator
{
public:
    virtual void* Allocate(size_t size, size_t alignment, const char* description) = 0;
    virtual void Free(void* ptr) = 0;

protected:
    ~Allocator() = default;
};

// Installs the allocator (null goes back to the C library's); memory taken
// from one allocator must be freed before another is installed.
void SetAllocator(Allocator* allocator);
// Null when the request cannot be served; size 0 still answers a block.
void* AlignedAlloc(size_t size, size_t alignment, const char* description);
// Null is ignored.
void AlignedFree(void* ptr);

// Constructs a kit object in memory from the kit's allocator, aligned to the
// alignment asked for or the type's own, whichever is larger; null when there
// is none.
template<class T, class... Args>
T* New(const char* description, size_t alignment, Args&&... args)
{
    void* memory = AlignedAlloc(sizeof(T), alignment < alignof(T) ? alignof(T) : alignment, description);
    return memory != nullptr ? ::new (memory) T(std::forward<Args>(args)...) : nullptr;
}

// Destroys an object made by New; T may be a base with a virtual destructor
// at the object's own address. Null is ignored.
template<class T>
void Delete(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    AlignedFree(object);
}
} // namespace GIKit
