/*
 * Builds the blob as a stack of open blocks over one growing buffer. PushBlock appends a zeroed
 * block at the buffer's end, and members are written at the cursor of the innermost one.
 * TransferOffsetPtr stores a relative offset to where the next block will land and raises
 * m_NewBlock, which makes the following visit open that block. Once the target is written and its
 * block popped, ReduceCopy may replace it with an identical earlier run of bytes.
 */
#include "Runtime/Serialize/BlobWriter.h"

#include "Runtime/Serialize/TransferBase.h"

#include <cstring>

namespace
{
constexpr size_t kNullRecordValue = 0xFFFFF;

// A platform number not listed gets 4-byte pointers, so each further target with 8-byte pointers
// needs its own case.
size_t PointerWidthFor(int targetPlatform)
{
    switch (targetPlatform)
    {
    case BlobWriter::kTargetUnspecified:
    case 19:
    case 24:
    case 25: return 8;
    default: return 4;
    }
}
} // namespace

BlobWriter::BlobWriter(dynamic_array<uint8_t>& buffer, uint32_t flags, int targetPlatform)
    : m_Buffer(buffer), m_TargetPlatform(targetPlatform), m_PointerWidth(PointerWidthFor(targetPlatform)),
      m_Swap((flags & kSerializeSwapBytes) != 0)
{
}

// The alignment must be a power of two, as AlignUp masks with it: a buffer of 13 bytes with
// alignment 8 puts the block at 16. Padding and members not yet written read as zero. Clearing
// m_NewBlock keeps the structure's own members in this block.
void BlobWriter::PushBlock(size_t size, const void* data, size_t alignment)
{
    const size_t offset = AlignUp(m_Buffer.size(), alignment);
    m_Blocks.push_back(BlockContext{offset, 0, data, size});
    m_Buffer.resize(offset + size, 0);
    m_NewBlock = false;
}

void BlobWriter::AlignCursor(size_t alignment)
{
    BlockContext& block = m_Blocks.back();
    // The absolute position is aligned, not the cursor: offset 20, cursor 5 and alignment 4 give
    // 25, then 28, so the cursor becomes 8.
    block.cursor = AlignUp(block.offset + block.cursor, alignment) - block.offset;
}

void BlobWriter::StoreAt(size_t position, const void* data, size_t size)
{
    // Blocks are sized for their structure; a caller's block that is too small
    // grows the buffer rather than be written past.
    if (m_Buffer.size() < position + size)
        m_Buffer.resize(position + size, 0);
    // The address is taken after the resize, which may move the storage. Swapping then happens in
    // the buffer and leaves the caller's value untouched.
    memcpy(m_Buffer.data() + position, data, size);
    if (m_Swap)
        SwapWords(m_Buffer.data() + position, size, size);
}

void BlobWriter::WriteValue(const void* data, size_t size)
{
    BlockContext& block = m_Blocks.back();
    StoreAt(block.offset + block.cursor, data, size);
    block.cursor += size;
}

void BlobWriter::WritePointerValue(size_t position, int64_t value)
{
    if (m_PointerWidth == 8)
        StoreAt(position, &value, 8);
    else
    {
        // With 4-byte pointers an offset has to fit in a signed 32-bit value; higher bits are
        // dropped.
        const int32_t narrow = int32_t(value);
        StoreAt(position, &narrow, 4);
    }
}

void BlobWriter::TransferOffsetPtr(bool hasTarget, ReduceCopyRecord& record, size_t alignment)
{
    m_NewBlock = hasTarget;
    BlockContext& block = m_Blocks.back();
    const size_t pointer = block.offset + block.cursor;
    // This must match the offset PushBlock computes next, so nothing may be appended in between
    // and both need the same alignment. A pointer at 8 with 20 bytes in the buffer and alignment 8
    // gets target 24 and stores 16.
    const size_t target = AlignUp(m_Buffer.size(), alignment);
    WritePointerValue(pointer, hasTarget ? int64_t(target) - int64_t(pointer) : 0);
    record = hasTarget ? ReduceCopyRecord{pointer, target, m_Buffer.size()}
                       : ReduceCopyRecord{kNullRecordValue, kNullRecordValue, kNullRecordValue};
    // Steps over the whole slot, including the second word that an unspecified target adds and
    // that is not written here.
    block.cursor += PointerSlotSize();
}

bool BlobWriter::MayStillChange(size_t begin, size_t end, size_t pointerPosition) const
{
    // The pointer is about to be rewritten.
    if (begin < pointerPosition + m_PointerWidth && pointerPosition < end)
        return true;
    // Open blocks have members still to be written after their cursor.
    for (const BlockContext& block : m_Blocks)
    {
        // Half-open ranges overlap: a block at 0 with size 32 and cursor 16 rules out [8, 20) but
        // not [0, 16). The pointer needs its own test above because the cursor has already passed
        // it.
        if (begin < block.offset + block.size && block.offset + block.cursor < end)
            return true;
    }
    return false;
}

void BlobWriter::ReduceCopy(const ReduceCopyRecord& record, size_t stride)
{
    if (!m_ReduceCopies || record.pointerPosition == kNullRecordValue || stride == 0)
        return;
    const size_t end = m_Buffer.size();
    // An empty target has no bytes to compare and would match anywhere.
    if (record.targetPosition >= end)
        return;
    const size_t length = end - record.targetPosition;
    const uint8_t* bytes = m_Buffer.data();
    // The copy must end before the recorded length: everything after it is cut.
    for (size_t candidate = 0; candidate + length <= record.sizeBeforeTarget; candidate += stride)
    {
        if (MayStillChange(candidate, candidate + length, record.pointerPosition) ||
            memcmp(bytes + candidate, bytes + record.targetPosition, length) != 0)
            continue;
        // The first match is the lowest one. A pointer at 40 with its copy at 16 stores -24, and
        // the cut below also drops the padding before the target.
        WritePointerValue(record.pointerPosition, int64_t(candidate) - int64_t(record.pointerPosition));
        m_Buffer.resize(record.sizeBeforeTarget);
        return;
    }
}
