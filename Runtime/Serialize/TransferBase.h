#pragma once

#include "Runtime/Serialize/SerializeFlags.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>
#include <cstring>

namespace motrix::memory
{
class Allocator;
}

// What every back-end shares: the flags word and the spelling of the visits
// that are the same on all of them. Derived is the back-end itself, so that
// every nested visit is compiled for it (no virtual dispatch per field).
template<class Derived>
class TransferBase
{
public:
    explicit TransferBase(uint32_t flags) : m_Flags(flags) {}

    uint32_t GetFlags() const { return m_Flags; }
    bool HasFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }

    // A field that holds an object pointer directly, stored like a PPtr.
    template<class T>
    void TransferObjectPointer(T*& pointer, const char* name, uint32_t metaFlags = 0)
    {
        ObjectPointerField<T> field{pointer};
        Self().Transfer(field, name, metaFlags);
    }

    // Only the type-tree builder keeps versions; the binary back-ends always
    // carry the current layout.
    void SetVersion(int) {}

    // Where the records of a flat animation constant that a transfer creates
    // come from: the owner of the constant installs its arena before the
    // constant is transferred. Null when none is installed.
    motrix::memory::Allocator* GetAllocator() const { return m_Allocator; }
    void SetAllocator(motrix::memory::Allocator* allocator) { m_Allocator = allocator; }

protected:
    Derived& Self() { return static_cast<Derived&>(*this); }

    uint32_t m_Flags;
    motrix::memory::Allocator* m_Allocator = nullptr;
};

// Before a reader fills an array: one without storage takes the label of the
// object being read, and one that shows foreign memory (a resource image)
// takes its own copy first, so that reading never writes into that memory.
template<class T>
void PrepareArrayForRead(dynamic_array<T>& data, MemoryLabel label)
{
    if (data.capacity() == 0)
        data = dynamic_array<T>(label);
    else
        data.make_owned();
}
template<class Container>
void PrepareArrayForRead(Container&, MemoryLabel)
{
}

// Reverses the bytes of each unit-byte word of [data, data + size).
inline void SwapWords(void* data, size_t size, size_t unit)
{
    uint8_t* bytes = static_cast<uint8_t*>(data);
    for (size_t offset = 0; offset + unit <= size; offset += unit)
    {
        if (unit == 2)
        {
            uint16_t value;
            memcpy(&value, bytes + offset, 2);
            value = __builtin_bswap16(value);
            memcpy(bytes + offset, &value, 2);
        }
        else if (unit == 4)
        {
            uint32_t value;
            memcpy(&value, bytes + offset, 4);
            value = __builtin_bswap32(value);
            memcpy(bytes + offset, &value, 4);
        }
        else if (unit == 8)
        {
            uint64_t value;
            memcpy(&value, bytes + offset, 8);
            value = __builtin_bswap64(value);
            memcpy(bytes + offset, &value, 8);
        }
    }
}

template<class T>
inline void SwapEndianBytes(T& value)
{
    SwapWords(&value, sizeof(T), sizeof(T));
}
