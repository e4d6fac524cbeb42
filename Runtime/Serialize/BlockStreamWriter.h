#pragma once

#include "Runtime/Serialize/CacheReaderBase.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Appends bytes to a cache writer's blocks; values that cross a block limit are
// split out of line.
class BlockStreamWriter
{
public:
    BlockStreamWriter() = default;
    BlockStreamWriter(const BlockStreamWriter&) = delete;
    BlockStreamWriter& operator=(const BlockStreamWriter&) = delete;

    void Begin(CacheWriterBase& cacheWriter);
    // Releases the block and finishes the stream at the current position.
    bool End();

    size_t Position() const { return m_BlockIndex * m_BlockSize + size_t(m_Current - m_Begin); }

    template<class T>
    void WriteValue(const T& value)
    {
        if (m_Limit - m_Current > ptrdiff_t(sizeof(T)))
        {
            memcpy(m_Current, &value, sizeof(T));
            m_Current += sizeof(T);
        }
        else
            WriteSlow(&value, sizeof(T));
    }

    void Write(const void* src, size_t size);
    // At most one block's worth of bytes.
    void WriteSlow(const void* src, size_t size);
    // Writes zero bytes up to the next multiple of 4.
    void Align();

private:
    uint8_t* m_Current = nullptr;
    uint8_t* m_Begin = nullptr;
    uint8_t* m_Limit = nullptr;
    size_t m_BlockIndex = 0;
    size_t m_BlockSize = 0;
    CacheWriterBase* m_CacheWriter = nullptr;
};
