#include "Runtime/Core/Streams/CommandStreamBuffer.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Threads/TimeBase.h"

#include <algorithm>

namespace
{
const size_t kBufferAlignment = 64;
const uint32_t kStreamingChunkMarker = 1234;

size_t AlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// Chunks start aligned only for alignments above 4; their lengths are
// rounded up to at least 4 so the marker that follows stays aligned.
size_t ChunkStartAlignment(size_t alignment)
{
    return alignment > 4 ? alignment : 1;
}

size_t ChunkReservedLength(size_t length, size_t alignment)
{
    return AlignUp(length, std::max<size_t>(alignment, 4));
}

// Positions are 32-bit and wrap; the difference of two of them is meaningful
// as long as the two are less than 2 GiB apart.
size_t ClampedDistance(int64_t distance, size_t size)
{
    return static_cast<size_t>(std::clamp<int64_t>(distance, 0, static_cast<int64_t>(size)));
}
} // namespace

CommandStreamBuffer::CommandStreamBuffer(Mode mode, size_t size)
{
    Create(mode, size);
}

CommandStreamBuffer::~CommandStreamBuffer()
{
    Destroy();
}

void CommandStreamBuffer::Create(Mode mode, size_t size)
{
    Destroy();
    m_Mode = mode;
    m_Size = size;
    if (size != 0)
        m_Buffer = static_cast<uint8_t*>(AllocateWithLabel(size, kBufferAlignment, kMemUtility));
    // Without memory (already reported) the stream has no room rather than a dangling size.
    if (m_Buffer == nullptr)
        m_Size = 0;
    ResetPositions();
}

void CommandStreamBuffer::CreateReadOnly(const void* memory, size_t size)
{
    Destroy();
    m_Mode = kModeExternal;
    m_Buffer = static_cast<uint8_t*>(const_cast<void*>(memory));
    m_Size = size;
    ResetPositions();
    m_Writer.limit = 0;
    m_Reader.limit = size;
    m_PublishedWrite.store(static_cast<uint32_t>(size));
}

void CommandStreamBuffer::Destroy()
{
    if (m_Mode != kModeExternal)
        FreeWithLabel(m_Buffer, kMemUtility);
    m_Mode = kModeExternal;
    m_Buffer = nullptr;
    m_Size = 0;
    ResetPositions();
    m_WriterSemaphore.Reset();
    m_ReaderSemaphore.Reset();
    m_WriterBlockedSeconds = 0.0;
    m_ReaderBlockedSeconds = 0.0;
}

void CommandStreamBuffer::Rewind()
{
    ResetPositions();
}

void CommandStreamBuffer::ResetPositions()
{
    m_Writer = Side();
    m_Reader = Side();
    m_Writer.limit = m_Mode == kModeExternal ? 0 : m_Size;
    m_PublishedWrite.store(0);
    m_PublishedRead.store(0);
    m_WriterWaiting.store(0);
    m_ReaderWaiting.store(0);
}

size_t CommandStreamBuffer::GetCurrentSize() const
{
    return m_Mode == kModeGrowable ? m_Writer.position : m_Size;
}

void* CommandStreamBuffer::ReserveWrite(size_t bytes, size_t alignment)
{
    size_t position = AlignUp(m_Writer.position, alignment);
    size_t end = position + bytes;
    if (end > m_Writer.limit && !HandleWriteOverflow(position, end))
        return nullptr;
    m_Writer.position = end;
    return m_Buffer + position;
}

const void* CommandStreamBuffer::ReserveRead(size_t bytes, size_t alignment)
{
    size_t position = AlignUp(m_Reader.position, alignment);
    size_t end = position + bytes;
    if (end > m_Reader.limit && !HandleReadOverflow(position, end))
        return nullptr;
    m_Reader.position = end;
    return m_Buffer + position;
}

size_t CommandStreamBuffer::WriterLimitNow() const
{
    int64_t distance = static_cast<int64_t>(m_Size) +
                       static_cast<int32_t>(m_PublishedRead.load(std::memory_order_seq_cst) - m_Writer.base);
    return ClampedDistance(distance, m_Size);
}

size_t CommandStreamBuffer::ReaderLimitNow() const
{
    int64_t distance = static_cast<int32_t>(m_PublishedWrite.load(std::memory_order_seq_cst) - m_Reader.base);
    return ClampedDistance(distance, m_Size);
}

bool CommandStreamBuffer::HandleWriteOverflow(size_t& position, size_t& end)
{
    if (m_Mode == kModeGrowable)
    {
        size_t grownSize = m_Size + std::max(m_MinimumGrowth, end - position);
        // The grown buffer keeps the alignment it was created with, so that a
        // position aligned in the stream stays aligned in memory.
        void* grown = ReallocateWithLabel(m_Buffer, grownSize, kBufferAlignment, kMemUtility);
        if (grown == nullptr)
            return false; // the memory manager has reported it; the old buffer stays
        m_Buffer = static_cast<uint8_t*>(grown);
        m_Size = grownSize;
        m_Writer.limit = m_Size;
        return true;
    }
    if (m_Mode != kModeRing || end - position > m_Size)
    {
        // Writing into read-only memory, or a value larger than the whole
        // ring, would never get room: refuse instead of waiting forever.
        ReportMessage("CommandStreamBuffer: no room for the write", 0, __FILE__, __LINE__, kLogModeError);
        return false;
    }
    if (end > m_Size)
    {
        end -= position;
        position = 0;
        m_Writer.position = 0;
        m_Writer.base += static_cast<uint32_t>(m_Size);
    }
    m_Writer.limit = WaitForRoom(
        end, [this] { return WriterLimitNow(); }, m_PublishedRead, m_PublishedWrite,
        m_Writer.base + static_cast<uint32_t>(m_Writer.position), m_WriterWaiting, m_WriterSemaphore, m_ReaderWaiting,
        m_ReaderSemaphore, m_WriterBlockedSeconds);
    return true;
}

bool CommandStreamBuffer::HandleReadOverflow(size_t& position, size_t& end)
{
    if (m_Mode != kModeRing)
    {
        // No other thread will publish more: the data simply ends here.
        m_Reader.limit = ReaderLimitNow();
        if (end <= m_Reader.limit)
            return true;
        ReportMessage("CommandStreamBuffer: read past the end of the data", 0, __FILE__, __LINE__, kLogModeError);
        return false;
    }
    if (end - position > m_Size)
    {
        ReportMessage("CommandStreamBuffer: read larger than the ring", 0, __FILE__, __LINE__, kLogModeError);
        return false;
    }
    if (end > m_Size)
    {
        end -= position;
        position = 0;
        m_Reader.position = 0;
        m_Reader.base += static_cast<uint32_t>(m_Size);
    }
    m_Reader.limit = WaitForRoom(
        end, [this] { return ReaderLimitNow(); }, m_PublishedWrite, m_PublishedRead,
        m_Reader.base + static_cast<uint32_t>(m_Reader.position), m_ReaderWaiting, m_ReaderSemaphore, m_WriterWaiting,
        m_WriterSemaphore, m_ReaderBlockedSeconds);
    return true;
}

template<class LimitNow>
size_t CommandStreamBuffer::WaitForRoom(size_t end, LimitNow limitNow, const std::atomic<uint32_t>& otherPublished,
                                        std::atomic<uint32_t>& ownPublished, uint32_t ownPosition,
                                        std::atomic<int>& ownWaiting, Semaphore& ownSemaphore,
                                        std::atomic<int>& otherWaiting, Semaphore& otherSemaphore,
                                        double& blockedSeconds)
{
    size_t limit = limitNow();
    while (limit < end)
    {
        for (int spin = 0; spin < m_SpinCount && limit < end; ++spin)
            limit = limitNow();
        if (limit >= end)
            break;

        // Before sleeping, publish this side's progress: the other side may
        // be waiting for exactly the data (or room) not yet submitted, and
        // would otherwise wait forever too.
        ownPublished.store(ownPosition, std::memory_order_seq_cst);

        // Raise the flag before the last check: the other side publishes
        // before it looks at the flag, so one of the two sees the other.
        uint32_t seen = otherPublished.load(std::memory_order_seq_cst);
        ownWaiting.fetch_add(1, std::memory_order_seq_cst);
        if (otherPublished.load(std::memory_order_seq_cst) != seen || limitNow() >= end)
            WakeSide(ownWaiting, ownSemaphore);
        // The other side may itself wait for what this side has published.
        WakeSide(otherWaiting, otherSemaphore);
        uint64_t start = GetMonotonicTicks();
        ownSemaphore.WaitForSignal();
        blockedSeconds += MachTimeToNanoseconds(GetMonotonicTicks() - start) * 1e-9;
        limit = limitNow();
    }
    return limit;
}

void CommandStreamBuffer::WakeSide(std::atomic<int>& waiting, Semaphore& semaphore)
{
    int expected = 1;
    if (waiting.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
        semaphore.Signal();
}

void CommandStreamBuffer::WriteSubmitData()
{
    m_PublishedWrite.store(m_Writer.base + static_cast<uint32_t>(m_Writer.position), std::memory_order_seq_cst);
    WakeSide(m_ReaderWaiting, m_ReaderSemaphore);
}

void CommandStreamBuffer::ReadSubmitData()
{
    m_PublishedRead.store(m_Reader.base + static_cast<uint32_t>(m_Reader.position), std::memory_order_seq_cst);
    WakeSide(m_WriterWaiting, m_WriterSemaphore);
}

size_t CommandStreamBuffer::ChunkSizeFor(size_t requested, size_t total) const
{
    // A chunk above half the ring could never fit beside its alignment and
    // marker; both sides apply the same cap, so they agree on the layout.
    size_t chunk = requested == 0 ? total : requested;
    if (m_Mode == kModeRing)
        chunk = std::min(chunk, std::max<size_t>(GetMaxChunkSize() & ~size_t(3), 4));
    return std::max<size_t>(chunk, 1);
}

void CommandStreamBuffer::WriteStreamingData(const void* data, size_t size, size_t alignment, size_t chunkSize)
{
    const uint8_t* source = static_cast<const uint8_t*>(data);
    WriteValueType<uint32_t>(static_cast<uint32_t>(size));
    size_t chunk = ChunkSizeFor(chunkSize, size);
    for (size_t done = 0; done < size;)
    {
        size_t length = std::min(chunk, size - done);
        void* slot = ReserveWrite(ChunkReservedLength(length, alignment), ChunkStartAlignment(alignment));
        if (slot == nullptr)
            return;
        std::memcpy(slot, source + done, length);
        WriteValueType<uint32_t>(kStreamingChunkMarker);
        WriteSubmitData();
        done += length;
    }
    WriteSubmitData();
}

void CommandStreamBuffer::ReadStreamingData(void* destination, size_t size, size_t alignment, size_t chunkSize)
{
    uint8_t* target = static_cast<uint8_t*>(destination);
    ReadValueType<uint32_t>();
    size_t chunk = ChunkSizeFor(chunkSize, size);
    for (size_t done = 0; done < size;)
    {
        size_t length = std::min(chunk, size - done);
        const void* slot = ReserveRead(ChunkReservedLength(length, alignment), ChunkStartAlignment(alignment));
        if (slot == nullptr)
            return;
        if (target)
            std::memcpy(target + done, slot, length);
        ReadValueType<uint32_t>();
        ReadSubmitData();
        done += length;
    }
}
