#pragma once

#include "Runtime/Core/Threads/Semaphore.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Carries commands and their data from one producer thread to one consumer.
//
// Ring mode: both threads share a fixed buffer. The writer appends values and
// publishes how far it has written (WriteSubmitData); the reader follows and
// publishes how far it has read (ReadSubmitData). A side that runs out of
// room or data spins, then sleeps until the other side publishes.
// Growable mode: one thread writes into a buffer that grows on demand and
// reads it back after WriteSubmitData.
// External mode: reads a block of memory the stream does not own.
//
// Streaming data cuts a block into chunks that are published one by one, so
// a block larger than the ring passes through it.
class CommandStreamBuffer
{
public:
    enum Mode
    {
        kModeRing = 0,
        kModeExternal = 1,
        kModeGrowable = 2,
    };

    CommandStreamBuffer() = default;
    CommandStreamBuffer(Mode mode, size_t size);
    ~CommandStreamBuffer();
    CommandStreamBuffer(const CommandStreamBuffer&) = delete;
    CommandStreamBuffer& operator=(const CommandStreamBuffer&) = delete;

    void Create(Mode mode, size_t size);
    // Reads `size` bytes of external memory, all readable at once.
    void CreateReadOnly(const void* memory, size_t size);
    // Frees an owned buffer and returns to the constructed state.
    void Destroy();
    // All positions back to 0, so a growable buffer can be filled again.
    void Rewind();

    Mode GetMode() const { return m_Mode; }
    // Growable: the bytes written so far; otherwise the buffer size.
    size_t GetCurrentSize() const;
    const void* GetBuffer() const { return m_Buffer; }
    // The chunk size producers use for streaming data through a ring.
    size_t GetMaxChunkSize() const { return m_Size / 2; }
    double GetWriterBlockedSeconds() const { return m_WriterBlockedSeconds; }
    double GetReaderBlockedSeconds() const { return m_ReaderBlockedSeconds; }
    // Frame statistics measure one frame's waiting at a time.
    void ResetWriterBlockedSeconds() { m_WriterBlockedSeconds = 0.0; }
    void ResetReaderBlockedSeconds() { m_ReaderBlockedSeconds = 0.0; }

    template<class T>
    void WriteValueType(const T& value)
    {
        if (void* slot = ReserveWrite(sizeof(T), alignof(T)))
            std::memcpy(slot, &value, sizeof(T));
    }
    // Room for `bytes` at the next multiple of `alignment`, for the caller to
    // fill in place; null when there is none (reported).
    void* GetWriteDataPointer(size_t bytes, size_t alignment) { return ReserveWrite(bytes, alignment); }
    // Publishes everything written so far and wakes a waiting reader.
    void WriteSubmitData();
    // Wakes a reader that sleeps for data, publishing nothing: it looks again
    // and sleeps on.
    void WakeReader() { WakeSide(m_ReaderWaiting, m_ReaderSemaphore); }
    void WriteStreamingData(const void* data, size_t size, size_t alignment, size_t chunkSize);

    // A value read past the end of a growable or external stream is reported
    // and read as T().
    template<class T>
    T ReadValueType()
    {
        T value{};
        if (const void* slot = ReserveRead(sizeof(T), alignof(T)))
            std::memcpy(&value, slot, sizeof(T));
        return value;
    }
    // The next `bytes` at the next multiple of `alignment`, read in place;
    // valid until ReadSubmitData. Null when the data ends first (reported).
    const void* GetReadDataPointer(size_t bytes, size_t alignment) { return ReserveRead(bytes, alignment); }
    // Publishes everything read so far and wakes a waiting writer.
    void ReadSubmitData();
    // A null destination skips the data.
    void ReadStreamingData(void* destination, size_t size, size_t alignment, size_t chunkSize);

private:
    struct Side
    {
        size_t position = 0;
        size_t limit = 0;  // how far this side may go without checking
        uint32_t base = 0; // bytes of all earlier laps around the ring
    };

    void* ReserveWrite(size_t bytes, size_t alignment);
    const void* ReserveRead(size_t bytes, size_t alignment);
    bool HandleWriteOverflow(size_t& position, size_t& end);
    bool HandleReadOverflow(size_t& position, size_t& end);
    size_t WriterLimitNow() const;
    size_t ReaderLimitNow() const;
    // Spins, then publishes ownPosition and sleeps, until limitNow() reaches
    // `end`; returns that limit.
    template<class LimitNow>
    size_t WaitForRoom(size_t end, LimitNow limitNow, const std::atomic<uint32_t>& otherPublished,
                       std::atomic<uint32_t>& ownPublished, uint32_t ownPosition, std::atomic<int>& ownWaiting,
                       Semaphore& ownSemaphore, std::atomic<int>& otherWaiting, Semaphore& otherSemaphore,
                       double& blockedSeconds);
    static void WakeSide(std::atomic<int>& waiting, Semaphore& semaphore);
    size_t ChunkSizeFor(size_t requested, size_t total) const;
    void ResetPositions();

    Mode m_Mode = kModeExternal;
    uint8_t* m_Buffer = nullptr;
    size_t m_Size = 0;
    size_t m_MinimumGrowth = 8192;
    int m_SpinCount = 10000;
    Side m_Writer;
    Side m_Reader;
    std::atomic<uint32_t> m_PublishedWrite{0};
    std::atomic<uint32_t> m_PublishedRead{0};
    std::atomic<int> m_WriterWaiting{0};
    std::atomic<int> m_ReaderWaiting{0};
    Semaphore m_WriterSemaphore;
    Semaphore m_ReaderSemaphore;
    double m_WriterBlockedSeconds = 0.0;
    double m_ReaderBlockedSeconds = 0.0;
};
