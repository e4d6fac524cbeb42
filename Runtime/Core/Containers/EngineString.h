#pragma once

#include "Runtime/Core/Memory/AllocationFunctions.h"

#include <cstddef>
#include <string>

// Hands a string's heap storage to the memory manager under a fixed label,
// 16-byte aligned.
template<class T, MemoryLabel Label>
class LabelledStringAllocator
{
public:
    typedef T value_type;
    template<class U>
    struct rebind
    {
        typedef LabelledStringAllocator<U, Label> other;
    };

    LabelledStringAllocator() = default;
    template<class U>
    LabelledStringAllocator(const LabelledStringAllocator<U, Label>&) noexcept
    {
    }

    T* allocate(size_t count) { return static_cast<T*>(AllocateRequired(ArrayBytes(count, sizeof(T)), 16, Label)); }
    void deallocate(T* ptr, size_t) noexcept { FreeWithLabel(ptr, Label); }

    template<class U>
    bool operator==(const LabelledStringAllocator<U, Label>&) const noexcept
    {
        return true;
    }
};

// The engine's character string; its heap storage is labelled String.
typedef std::basic_string<char, std::char_traits<char>, LabelledStringAllocator<char, kMemString>> EngineString;
// Short-lived text: heap storage from the calling thread's temporary allocator,
// so it must die on the thread that made it.
typedef std::basic_string<char, std::char_traits<char>, LabelledStringAllocator<char, kMemTempAlloc>> TempString;
