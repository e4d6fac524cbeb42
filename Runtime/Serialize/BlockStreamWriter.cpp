/*
 * Copies bytes into the one block it holds and swaps that block for the next as soon as it is
 * full. Begin has to come first and End last, and between calls m_Current stays below m_Limit.
 */
#include "Runtime/Serialize/BlockStreamWriter.h"

#include <algorithm>

void BlockStreamWriter::Begin(CacheWriterBase& cacheWriter)
{
    m_CacheWriter = &cacheWriter;
    m_BlockSize = cacheWriter.BlockSize();
    m_BlockIndex = 0;
    cacheWriter.AcquireBlock(0, &m_Begin, &m_Limit);
    m_Current = m_Begin;
}

bool BlockStreamWriter::End()
{
    // The position depends on the pointers cleared below, so it is taken first.
    const size_t position = Position();
    m_CacheWriter->ReleaseBlock(m_BlockIndex);
    m_Current = m_Begin = m_Limit = nullptr;
    return m_CacheWriter->FinishWriting(position);
}

void BlockStreamWriter::Write(const void* src, size_t size)
{
    // An empty array may have no storage.
    if (size == 0)
        return;
    // An exact fit takes the slow path, because filling the block must also move on to the next.
    if (size_t(m_Limit - m_Current) > size)
    {
        memcpy(m_Current, src, size);
        m_Current += size;
        return;
    }
    const uint8_t* in = static_cast<const uint8_t*>(src);
    while (size > 0)
    {
        // WriteSlow crosses at most one block limit, so larger input is cut up.
        const size_t piece = std::min(size, m_BlockSize);
        WriteSlow(in, piece);
        in += piece;
        size -= piece;
    }
}

void BlockStreamWriter::WriteSlow(const void* src, size_t size)
{
    const uint8_t* in = static_cast<const uint8_t*>(src);
    const size_t head = std::min(size, size_t(m_Limit - m_Current));
    memcpy(m_Current, in, head);
    m_Current += head;
    // At 250 in a 256-byte block, 10 bytes split into 6 here and 4 in the next block.
    if (m_Current < m_Limit)
        return;
    m_CacheWriter->ReleaseBlock(m_BlockIndex);
    ++m_BlockIndex;
    m_CacheWriter->AcquireBlock(m_BlockIndex, &m_Begin, &m_Limit);
    m_Current = m_Begin;
    memcpy(m_Current, in + head, size - head);
    m_Current += size - head;
}

void BlockStreamWriter::Align()
{
    static const uint8_t kZeros[4] = {};
    // Offset 6 adds 2 zeros and offset 8 adds none.
    Write(kZeros, (4 - size_t(m_Current - m_Begin) % 4) % 4);
}
