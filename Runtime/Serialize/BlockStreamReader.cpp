#include "Runtime/Serialize/BlockStreamReader.h"

#include "Runtime/Core/Log/LogAssert.h"

#include <algorithm>

namespace
{
constexpr int kCorruptedFileMode = kLogModeInternalError | kLogModeFatal | kLogModeError;
}

BlockStreamReader::~BlockStreamReader()
{
    if (m_BlockIndex != kNoBlock)
        m_Cacher->ReleaseBlock(m_BlockIndex);
}

void BlockStreamReader::Begin(CacheReaderBase& cacher, size_t start, size_t size)
{
    m_Cacher = &cacher;
    m_BlockSize = cacher.BlockSize();
    m_RangeStart = start;
    // A size read from a damaged header may be anything; the range then ends
    // where positions end and the stream's length bounds every read.
    m_RangeEnd = size > SIZE_MAX - start ? SIZE_MAX : start + size;
    m_Failed = false;
    m_ActiveResourceImage = nullptr;
    m_Current = m_Begin = m_End = nullptr;
    m_BlockStart = start;
    m_BlockIndex = kNoBlock;
    Seek(start);
}

size_t BlockStreamReader::End()
{
    const size_t position = Position();
    CheckBounds(position, 0);
    ReleaseBlock(position);
    return position;
}

size_t BlockStreamReader::BytesRemaining() const
{
    const size_t position = Position();
    return m_Failed || position >= m_RangeEnd ? 0 : m_RangeEnd - position;
}

size_t BlockStreamReader::BlockIndexFor(size_t position) const
{
    // The range end on a block boundary belongs to the block that ends there,
    // so that reaching the end never asks for a block past the data.
    if (position == m_RangeEnd && position > m_RangeStart && position % m_BlockSize == 0)
        return position / m_BlockSize - 1;
    return position / m_BlockSize;
}

void BlockStreamReader::AcquireBlock(size_t index)
{
    m_BlockIndex = index;
    m_BlockStart = index * m_BlockSize;
    m_Cacher->AcquireBlock(index, &m_Begin, &m_End);
    if (m_RangeEnd >= m_BlockStart && m_RangeEnd - m_BlockStart < size_t(m_End - m_Begin))
        m_End = m_Begin + (m_RangeEnd - m_BlockStart);
}

void BlockStreamReader::ReleaseBlock(size_t position)
{
    if (m_BlockIndex != kNoBlock)
        m_Cacher->ReleaseBlock(m_BlockIndex);
    m_BlockIndex = kNoBlock;
    m_Current = m_Begin = m_End = nullptr;
    m_BlockStart = position;
}

void BlockStreamReader::Seek(size_t position)
{
    if (!CheckBounds(position, 0))
        return;
    const size_t index = BlockIndexFor(position);
    if (index != m_BlockIndex)
    {
        ReleaseBlock(position);
        AcquireBlock(index);
    }
    const size_t offset = position - m_BlockStart;
    // A block shorter than its share of the stream (a failed file read) holds
    // nothing there: the stream keeps no block and later reads yield zeros.
    if (offset > size_t(m_End - m_Begin))
    {
        ReleaseBlock(position);
        return;
    }
    m_Current = m_Begin + offset;
}

void BlockStreamReader::ReadSlow(void* dst, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(dst);
    size_t position = Position();
    if (!CheckBounds(position, size))
    {
        memset(out, 0, size);
        return;
    }
    while (size > 0)
    {
        Seek(position);
        const size_t count = std::min(size, size_t(m_End - m_Current));
        if (count == 0)
        {
            memset(out, 0, size);
            return;
        }
        memcpy(out, m_Current, count);
        m_Current += count;
        out += count;
        position += count;
        size -= count;
    }
}

void BlockStreamReader::Read(void* dst, size_t size)
{
    // An empty array may have no storage and the stream no block.
    if (size == 0)
        return;
    if (size_t(m_End - m_Current) >= size)
    {
        memcpy(dst, m_Current, size);
        m_Current += size;
        return;
    }
    uint8_t* out = static_cast<uint8_t*>(dst);
    size_t position = Position();
    if (!CheckBounds(position, size))
    {
        memset(out, 0, size);
        return;
    }
    const size_t head = std::min(size, (m_BlockSize - position % m_BlockSize) % m_BlockSize);
    ReadSlow(out, head);
    position += head;
    size_t remaining = size - head;
    const size_t whole = remaining / m_BlockSize * m_BlockSize;
    if (whole > 0)
    {
        // Whole blocks go straight from the cacher into the destination.
        ReleaseBlock(position + whole);
        m_Cacher->ReadRange(out + head, position, whole);
        remaining -= whole;
    }
    ReadSlow(out + head + whole, remaining);
}

void BlockStreamReader::Skip(size_t size)
{
    if (size_t(m_End - m_Current) >= size)
    {
        m_Current += size;
        return;
    }
    const size_t position = Position();
    if (CheckBounds(position, size))
        Seek(position + size);
}

void BlockStreamReader::Align()
{
    Skip((4 - Position() % 4) % 4);
}

bool BlockStreamReader::CheckBounds(size_t position, size_t size)
{
    if (m_Failed)
        return false;
    const size_t total = m_Cacher->TotalLength();
    const bool outside = size > total || position > total - size || size > m_RangeEnd || position > m_RangeEnd - size ||
                         position < m_RangeStart;
    if (outside)
        Fail();
    return !outside;
}

bool BlockStreamReader::CheckCount(int64_t count, size_t elementSize)
{
    if (m_Failed)
        return false;
    if (count < 0 || uint64_t(count) > BytesRemaining() / std::max<size_t>(elementSize, 1))
    {
        Fail();
        return false;
    }
    return true;
}

const uint8_t* BlockStreamReader::ResourceImageData(size_t offset, size_t size)
{
    const ResourceImage* image = m_ActiveResourceImage != nullptr ? *m_ActiveResourceImage : nullptr;
    if (image == nullptr || image->GetData() == nullptr)
    {
        EngineString message = "Resource image for '" + m_Cacher->SourceName() + "' couldn't be loaded!";
        ErrorString(message.c_str());
        return nullptr;
    }
    // Offsets and sizes come from the file: they must lie inside the image.
    if (size > image->GetSize() || offset > image->GetSize() - size)
    {
        if (!m_Failed)
            Fail();
        return nullptr;
    }
    return image->GetData() + offset;
}

void BlockStreamReader::Fail()
{
    EngineString message = "The file '" + m_Cacher->SourceName() +
                           "' is corrupted! Remove it and launch orvex again!\n[Position out of bounds!]";
    ReportMessage(message.c_str(), 0, __FILE__, __LINE__, kCorruptedFileMode);
    m_Failed = true;
    // Every later inline read now misses and takes the slow path, which yields zeros.
    m_End = m_Current;
}
