/*
 * Declares a block reader whose callers pair AcquireBlock with ReleaseBlock, or copy any span with
 * ReadRange. Requests and buffers live inside the object, so it cannot be copied and waits for its
 * slots' reads on destruction.
 */
#pragma once

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Serialize/CacheReaderBase.h"

#include <string>

// Reads a file block by block through the asynchronous read manager, keeping
// two blocks in memory: the one handed out and the next one, prefetched.
class FileCacherRead : public CacheReaderBase
{
public:
    // The file's length is taken once here; later growth is not seen.
    FileCacherRead(const char* path, size_t blockSize);
    ~FileCacherRead() override;
    FileCacherRead(const FileCacherRead&) = delete;
    FileCacherRead& operator=(const FileCacherRead&) = delete;

    void ReadRange(void* dst, size_t position, size_t size) override;
    void AcquireBlock(size_t index, uint8_t** begin, uint8_t** end) override;
    void ReleaseBlock(size_t index) override;
    size_t BlockSize() const override { return m_BlockSize; }
    EngineString SourceName() const override { return m_Path.c_str(); }
    size_t TotalLength() const override { return m_FileLength; }

private:
    // Marks a slot that has held no block yet, so FindSlot cannot match it to a real index.
    static constexpr size_t kNoBlock = SIZE_MAX;

    struct CacheSlot
    {
        AsyncReadRequest request;
        uint8_t* buffer = nullptr;
        size_t blockIndex = kNoBlock;
        bool locked = false;
    };

    static bool IsInFlight(const CacheSlot& slot) { return slot.request.status == kAsyncReadQueued; }
    void StartRead(CacheSlot& slot, size_t index);
    int FindSlot(size_t index) const;
    int ChooseFreeSlot();

    std::string m_Path;
    size_t m_BlockSize;
    size_t m_FileLength;
    CacheSlot m_Slots[2];
    // Separate from the slots' requests, so ReadRange leaves the cached blocks in place.
    AsyncReadRequest m_RangeRequest;
};
