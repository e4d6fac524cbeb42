#pragma once

#include "Runtime/Core/Memory/AllocationFunctions.h"

#include <cstddef>
#include <type_traits>

// Scratch memory for the length of a scope: small requests live in the object
// itself (on the caller's stack, 16-byte aligned), larger ones come from
// TempAlloc and are freed by the destructor.
class ScopedTempAllocation
{
public:
    // Requests whose size plus alignment slack stays below this live on the stack.
    static constexpr size_t kStackLimit = 2000;
    static constexpr size_t kAlignment = 16;

    explicit ScopedTempAllocation(size_t bytes)
        : m_Heap(FitsOnStack(bytes) ? nullptr : AllocateRequired(bytes, kAlignment, kMemTempAlloc))
    {
    }
    ~ScopedTempAllocation() { FreeWithLabel(m_Heap, kMemTempAlloc); }
    ScopedTempAllocation(const ScopedTempAllocation&) = delete;
    ScopedTempAllocation& operator=(const ScopedTempAllocation&) = delete;

    static bool FitsOnStack(size_t bytes) { return bytes < kStackLimit - (kAlignment - 1); }
    void* Get() { return m_Heap != nullptr ? m_Heap : m_Stack; }
    bool IsOnStack() const { return m_Heap == nullptr; }

private:
    alignas(kAlignment) unsigned char m_Stack[kStackLimit];
    void* m_Heap;
};

// A scratch array of trivial elements (left uninitialised) in a ScopedTempAllocation.
template<class T>
class ScopedTempArray
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "scratch arrays hold plain data");
    static_assert(alignof(T) <= ScopedTempAllocation::kAlignment);

public:
    explicit ScopedTempArray(size_t count) : m_Allocation(ArrayBytes(count, sizeof(T))), m_Size(count) {}

    T* data() { return static_cast<T*>(m_Allocation.Get()); }
    size_t size() const { return m_Size; }
    T& operator[](size_t index) { return data()[index]; }
    T* begin() { return data(); }
    T* end() { return data() + m_Size; }
    bool IsOnStack() const { return m_Allocation.IsOnStack(); }

private:
    ScopedTempAllocation m_Allocation;
    size_t m_Size;
};
