#include "Runtime/Physics/MemoryStream.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int kStreamAlignment = 16;
// Writes of up to this many bytes grow the buffer by this much; larger ones
// by twice their size.
constexpr uint32_t kStreamGrowth = 4096;
} // namespace

MemoryStream::MemoryStream(void* buffer, uint32_t size) : m_OwnsBuffer(buffer == nullptr), m_Capacity(size)
{
    m_Buffer = m_OwnsBuffer ? static_cast<uint8_t*>(AllocateRequired(size, kStreamAlignment, kMemFile))
                            : static_cast<uint8_t*>(buffer);
}

MemoryStream::~MemoryStream()
{
    if (m_OwnsBuffer)
        FreeWithLabel(m_Buffer, kMemFile);
}

uint32_t MemoryStream::Write(const void* source, uint32_t count)
{
    if (uint64_t(m_WrittenLength) + count >= m_Capacity)
    {
        const uint32_t capacity = m_Capacity + (count <= kStreamGrowth ? kStreamGrowth : 2 * count);
        uint8_t* grown = static_cast<uint8_t*>(AllocateRequired(capacity, kStreamAlignment, kMemFile));
        if (m_WrittenLength > 0)
            std::memcpy(grown, m_Buffer, m_WrittenLength);
        // A caller's buffer is never freed; the grown one is the stream's own.
        if (m_OwnsBuffer)
            FreeWithLabel(m_Buffer, kMemFile);
        m_Buffer = grown;
        m_Capacity = capacity;
        m_OwnsBuffer = true;
    }
    if (count > 0)
        std::memcpy(m_Buffer + m_WrittenLength, source, count);
    m_WrittenLength += count;
    return count;
}

uint32_t MemoryStream::Read(void* destination, uint32_t count)
{
    const uint32_t end = GetLength();
    const uint32_t copied = std::min(count, end - std::min(end, m_ReadPosition));
    if (copied > 0)
        std::memcpy(destination, m_Buffer + m_ReadPosition, copied);
    m_ReadPosition += copied;
    return copied;
}
