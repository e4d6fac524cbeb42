// The program's global operator new/delete, routed through the memory manager
// under the NewDelete label. Linked into every program as an object library
// (and left out of sanitizer builds, whose runtime replaces these itself).
#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstddef>
#include <new>

namespace
{
// Shared by the four throwing forms: the manager answers null on failure and this turns it into
// std::bad_alloc, while other pointers pass through unchanged.
void* CheckedResult(void* ptr)
{
    // A throwing operator new must not return null.
    if (ptr == nullptr)
        throw std::bad_alloc();
    return ptr;
}

// Serves the four aligned forms, throwing or not, so it hands a null on and leaves the throw to
// CheckedResult.
void* AlignedNew(std::size_t size, std::align_val_t alignment)
{
    // A zero size becomes 4, as in GlobalOperatorNew, so an empty request still asks for a real
    // block.
    return AllocateWithLabel(size == 0 ? 4 : size, static_cast<int>(alignment), kMemNewDelete, kAllocateOptionNone,
                             "Overloaded New", 0);
}
} // namespace

void* operator new(std::size_t size)
{
    return CheckedResult(GlobalOperatorNew(size));
}

void* operator new[](std::size_t size)
{
    return CheckedResult(GlobalOperatorNewArray(size));
}

// Callers of the nothrow forms test for null themselves, so CheckedResult is left out; a throw
// from this noexcept function would end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return GlobalOperatorNewNothrow(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return GlobalOperatorNewNothrow(size);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return CheckedResult(AlignedNew(size, alignment));
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return CheckedResult(AlignedNew(size, alignment));
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AlignedNew(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AlignedNew(size, alignment);
}

void operator delete(void* ptr) noexcept
{
    GlobalOperatorDelete(ptr);
}

void operator delete[](void* ptr) noexcept
{
    GlobalOperatorDeleteArray(ptr);
}

// Called by the language when a constructor throws after a nothrow new, to give the storage back.
void operator delete(void* ptr, const std::nothrow_t&) noexcept
{
    GlobalOperatorDelete(ptr);
}

void operator delete[](void* ptr, const std::nothrow_t&) noexcept
{
    GlobalOperatorDeleteArray(ptr);
}

// The size is ignored, because the manager finds a block's owner from its address.
void operator delete(void* ptr, std::size_t) noexcept
{
    GlobalOperatorDelete(ptr);
}

void operator delete[](void* ptr, std::size_t) noexcept
{
    GlobalOperatorDeleteArray(ptr);
}

// Aligned blocks are taken under the same NewDelete label as plain ones, so they need no free path
// of their own and the alignment can be ignored.
void operator delete(void* ptr, std::align_val_t) noexcept
{
    GlobalOperatorDelete(ptr);
}

void operator delete[](void* ptr, std::align_val_t) noexcept
{
    GlobalOperatorDeleteArray(ptr);
}

void operator delete(void* ptr, std::size_t, std::align_val_t) noexcept
{
    GlobalOperatorDelete(ptr);
}

void operator delete[](void* ptr, std::size_t, std::align_val_t) noexcept
{
    GlobalOperatorDeleteArray(ptr);
}

void operator delete(void* ptr, std::align_val_t, const std::nothrow_t&) noexcept
{
    GlobalOperatorDelete(ptr);
}

void operator delete[](void* ptr, std::align_val_t, const std::nothrow_t&) noexcept
{
    GlobalOperatorDeleteArray(ptr);
}
