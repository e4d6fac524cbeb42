/*
 * Reads and writes a file at a position of its own, through one window that serves both
 * directions. A read loads the aligned block around the position, while a write gathers bytes in
 * the window and marks it dirty until FlushWindow puts them in the file. Errors clear m_IsOk,
 * which nothing here sets again, so one check can cover several transfers.
 */
#include "Runtime/GIRuntime/OrvexGeoStream.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Files/FileAccessor.h"

#include <cstring>

OrvexGeoStream::OrvexGeoStream(FileAccessor& accessor) : m_Accessor(accessor) {}

OrvexGeoStream::~OrvexGeoStream()
{
    FlushWindow();
}

bool OrvexGeoStream::SetPosition(int64_t position)
{
    m_Position = uint64_t(position);
    return true;
}

uint64_t OrvexGeoStream::BytesLeft() const
{
    uint64_t size = m_Accessor.GetSize();
    return size > m_Position ? size - m_Position : 0;
}

bool OrvexGeoStream::WindowHolds(uint64_t bytes) const
{
    // Subtracting keeps a large byte count from wrapping the sum. With a start of 4,096, 100 valid
    // bytes and position 4,150, up to 46 bytes are held.
    return m_Position >= m_WindowStart && m_Position - m_WindowStart <= m_WindowValid &&
           bytes <= m_WindowValid - (m_Position - m_WindowStart);
}

size_t OrvexGeoStream::Read(void* destination, size_t elementSize, size_t count)
{
    size_t bytes = ArrayBytes(count, elementSize);
    if (bytes == 0)
        return 0;
    if (bytes == SIZE_MAX || m_Position > UINT64_MAX - bytes)
    {
        m_IsOk = false;
        return 0;
    }
    if (!WindowHolds(bytes))
    {
        // Position 5,000 gives block 4,096, and 100 bytes from there fit in it; 200 bytes at 8,100
        // would cross 8,192 and load no block.
        uint64_t blockStart = m_Position / kWindowSize * kWindowSize;
        if (m_Position + bytes <= blockStart + kWindowSize)
        {
            // Pending writes must go out before the block overwrites the buffer.
            if (!FlushWindow())
            {
                m_IsOk = false;
                return 0;
            }
            uint64_t arrived = 0;
            if (!m_Accessor.ReadAt(blockStart, kWindowSize, m_Window, arrived))
            {
                m_WindowValid = 0;
                m_IsOk = false;
                return 0;
            }
            m_WindowStart = blockStart;
            m_WindowValid = arrived;
        }
    }
    if (WindowHolds(bytes))
    {
        std::memcpy(destination, m_Window + (m_Position - m_WindowStart), bytes);
    }
    else
    {
        uint64_t arrived = 0;
        if (!m_Accessor.ReadAt(m_Position, bytes, destination, arrived))
            arrived = 0;
        // The position stays put on a short read: 10 bytes of 4-byte elements return 2.
        if (arrived < bytes)
        {
            m_IsOk = false;
            return size_t(arrived / elementSize);
        }
    }
    m_Position += bytes;
    return count;
}

bool OrvexGeoStream::FlushWindow()
{
    uint64_t written = 0;
    bool flushed = !m_WindowDirty ||
                   (m_Accessor.WriteAt(m_WindowStart, m_WindowValid, m_Window, written) && written == m_WindowValid);
    m_WindowStart = m_Position;
    m_WindowValid = 0;
    m_WindowDirty = false;
    return flushed;
}

size_t OrvexGeoStream::Write(const void* source, size_t elementSize, size_t count)
{
    size_t bytes = ArrayBytes(count, elementSize);
    if (bytes == SIZE_MAX || m_Position > UINT64_MAX - bytes)
    {
        m_IsOk = false;
        return 0;
    }
    // A write may begin right at the end of the valid bytes but not beyond, since a flush would
    // then write the gap too.
    bool outsideWindow = m_Position < m_WindowStart || m_Position > m_WindowStart + m_WindowValid ||
                         m_Position + bytes > m_WindowStart + kWindowSize;
    if (outsideWindow && !FlushWindow())
    {
        m_IsOk = false;
        return 0;
    }
    if (m_Position + bytes <= m_WindowStart + kWindowSize)
    {
        uint64_t offset = m_Position - m_WindowStart;
        std::memcpy(m_Window + offset, source, bytes);
        if (offset + bytes > m_WindowValid)
            m_WindowValid = offset + bytes;
        m_WindowDirty = true;
    }
    else
    {
        // Only transfers over 4,096 bytes come here, and the flush above has emptied the window,
        // so it holds no older copy of them.
        uint64_t written = 0;
        if (!m_Accessor.WriteAt(m_Position, bytes, source, written) || written < bytes)
        {
            m_IsOk = false;
            return 0;
        }
    }
    m_Position += bytes;
    return count;
}
