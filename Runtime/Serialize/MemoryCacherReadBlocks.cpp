/*
 * Serves a stream split into blocks from memory: ReadRange leaves the copying to ReadCacherRange,
 * and AcquireBlock hands out pointers into the caller's blocks.
 */
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"

#include <algorithm>

MemoryCacherReadBlocks::MemoryCacherReadBlocks(uint8_t* const* blocks, size_t totalLength, size_t blockSize)
    : m_Blocks(blocks), m_TotalLength(totalLength), m_BlockSize(blockSize)
{
}

void MemoryCacherReadBlocks::ReadRange(void* dst, size_t position, size_t size)
{
    ReadCacherRange(*this, dst, position, size);
}

void MemoryCacherReadBlocks::AcquireBlock(size_t index, uint8_t** begin, uint8_t** end)
{
    // The last block may be short: with 10 bytes in blocks of 4, block 2 spans 2 bytes.
    const size_t start = index * m_BlockSize;
    if (start >= m_TotalLength)
    {
        *begin = *end = nullptr;
        return;
    }
    *begin = m_Blocks[index];
    *end = *begin + std::min(m_BlockSize, m_TotalLength - start);
}
