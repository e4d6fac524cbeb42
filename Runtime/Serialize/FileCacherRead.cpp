/*
 * Serves a file in fixed-size blocks from two slots, each with its own buffer and asynchronous
 * request. AcquireBlock finds or starts the wanted block, starts the following one in the other
 * slot, and only then waits, so both reads overlap. ReadRange goes around the slots with a request
 * of its own.
 */
#include "Runtime/Serialize/FileCacherRead.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Files/FileOperations.h"

#include <algorithm>

FileCacherRead::FileCacherRead(const char* path, size_t blockSize)
    : m_Path(PathToAbsolute(path)), m_BlockSize(blockSize), m_FileLength(size_t(GetFileLength(m_Path.c_str())))
{
    for (CacheSlot& slot : m_Slots)
        slot.buffer = static_cast<uint8_t*>(AllocateWithLabel(blockSize, 16, kMemFile));
}

FileCacherRead::~FileCacherRead()
{
    for (CacheSlot& slot : m_Slots)
    {
        // A queued read may still write into the buffer, so it has to finish before the memory is
        // freed.
        GetAsyncReadManager().WaitDone(slot.request);
        FreeWithLabel(slot.buffer, kMemFile);
    }
    GetAsyncReadManager().CloseCachedFile(m_Path.c_str());
}

void FileCacherRead::StartRead(CacheSlot& slot, size_t index)
{
    // Set even for a block past the end, so FindSlot finds it and it is not started again.
    slot.blockIndex = index;
    const size_t offset = index * m_BlockSize;
    // A block at or past the end of the file is not asked for: it holds nothing.
    if (offset >= m_FileLength)
    {
        slot.request.size = 0;
        slot.request.status = kAsyncReadNeverQueued;
        return;
    }
    slot.request.path = m_Path;
    slot.request.buffer = slot.buffer;
    slot.request.offset = offset;
    // The last block may be short: with 100-byte blocks and a 250-byte file, block 2 starts at 200
    // and asks for 50 bytes.
    slot.request.size = std::min(m_BlockSize, m_FileLength - offset);
    GetAsyncReadManager().Request(slot.request);
}

int FileCacherRead::FindSlot(size_t index) const
{
    for (int i = 0; i < 2; ++i)
    {
        if (m_Slots[i].blockIndex == index)
            return i;
    }
    return -1;
}

int FileCacherRead::ChooseFreeSlot()
{
    if (!IsInFlight(m_Slots[1]))
        return 1;
    if (!IsInFlight(m_Slots[0]))
        return 0;
    GetAsyncReadManager().WaitDone(m_Slots[0].request);
    return 0;
}

void FileCacherRead::AcquireBlock(size_t index, uint8_t** begin, uint8_t** end)
{
    int chosen = FindSlot(index);
    if (chosen < 0)
    {
        chosen = ChooseFreeSlot();
        StartRead(m_Slots[chosen], index);
    }
    CacheSlot& other = m_Slots[1 - chosen];
    // For example, acquiring block 0 then 1 finds 1 already prefetched and reuses block 0's slot
    // for block 2. A slot still being read is left alone, and the prefetch is skipped.
    if (!IsInFlight(other) && other.blockIndex != index + 1)
        StartRead(other, index + 1);

    CacheSlot& slot = m_Slots[chosen];
    GetAsyncReadManager().WaitDone(slot.request);
    slot.locked = true;
    *begin = slot.buffer;
    // A failed read hands out an empty block rather than stale bytes.
    const bool done = slot.request.status == kAsyncReadDone;
    *end = slot.buffer + (done ? size_t(slot.request.size) : 0);
}

void FileCacherRead::ReleaseBlock(size_t index)
{
    const int slot = FindSlot(index);
    if (slot >= 0)
        m_Slots[slot].locked = false;
}

void FileCacherRead::ReadRange(void* dst, size_t position, size_t size)
{
    // Testing the position first keeps the unsigned subtraction from wrapping.
    if (position > m_FileLength || m_FileLength - position < size)
        ReportMessage("m_FileSize - position < size", 0, __FILE__, __LINE__,
                      kLogModeInternalError | kLogModeFatal | kLogModeError);
    m_RangeRequest.path = m_Path;
    m_RangeRequest.buffer = dst;
    m_RangeRequest.offset = position;
    m_RangeRequest.size = size;
    GetAsyncReadManager().Request(m_RangeRequest);
    GetAsyncReadManager().WaitDone(m_RangeRequest);
}
