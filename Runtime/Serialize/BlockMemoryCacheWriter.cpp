/*
 * Stores the stream in separately allocated blocks that are created when first acquired and
 * trimmed when writing finishes. Growing moves only the array of pointers, so a block's own
 * address stays valid until that block is freed.
 */
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemoryLabel label) : m_Label(label), m_Blocks(label)
{
    m_Blocks.reserve(256);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    ResizeBlocks(0);
}

bool BlockMemoryCacheWriter::FinishWriting(size_t size)
{
    m_Size = size;
    // Keeps one block beyond the full ones: 0 bytes keep 1 block, 300 keep 2 and 512 keep 3.
    ResizeBlocks(size / kBlockSize + 1);
    return true;
}

void BlockMemoryCacheWriter::AcquireBlock(size_t index, uint8_t** begin, uint8_t** end)
{
    if (index >= m_Blocks.size())
        ResizeBlocks(index + 1);
    *begin = m_Blocks[index];
    *end = *begin + kBlockSize;
    ++m_LockCount;
}

void BlockMemoryCacheWriter::ReleaseBlock(size_t)
{
    --m_LockCount;
}

void BlockMemoryCacheWriter::ResizeBlocks(size_t count)
{
    while (m_Blocks.size() > count)
    {
        FreeWithLabel(m_Blocks.back(), m_Label);
        m_Blocks.pop_back();
    }
    // At least doubling the capacity keeps block-by-block growth from moving the pointer array
    // each time.
    if (count > m_Blocks.capacity())
        m_Blocks.reserve(std::max(count, m_Blocks.capacity() * 2));
    while (m_Blocks.size() < count)
        m_Blocks.push_back(static_cast<uint8_t*>(AllocateWithLabel(kBlockSize, 16, m_Label)));
}
