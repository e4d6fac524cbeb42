#pragma once

#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/SerializedFile/ResourceImage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

// A file's resource images by ResourceImageSlot; an empty slot is null.
typedef std::array<const ResourceImage*, kResourceImageCount> ResourceImageSlots;

// Walks a cacher's blocks for one object's byte range [start, start + size).
// Values inside the locked block are copied inline; crossing a block goes out
// of line. The locked block's end never passes the range end, so every read
// that would leave the range takes the slow path and is checked there. A read
// out of bounds is reported once; from then on every read yields zeros.
class BlockStreamReader
{
public:
    BlockStreamReader() = default;
    BlockStreamReader(const BlockStreamReader&) = delete;
    BlockStreamReader& operator=(const BlockStreamReader&) = delete;
    ~BlockStreamReader();

    void Begin(CacheReaderBase& cacher, size_t start, size_t size);
    // Releases the block and returns the final position.
    size_t End();

    size_t Position() const { return m_BlockStart + size_t(m_Current - m_Begin); }
    bool HasFailed() const { return m_Failed; }
    // Bytes between the position and the range end.
    size_t BytesRemaining() const;
    CacheReaderBase& Cacher() const { return *m_Cacher; }

    template<class T>
    void ReadValue(T& value)
    {
        if (m_End - m_Current >= ptrdiff_t(sizeof(T)))
        {
            memcpy(&value, m_Current, sizeof(T));
            m_Current += sizeof(T);
        }
        else
            ReadSlow(&value, sizeof(T));
    }

    // A value at an absolute position; the stream is left right after it.
    template<class T>
    void ReadAt(T& value, size_t position)
    {
        Seek(position);
        ReadValue(value);
    }

    void Read(void* dst, size_t size);
    void ReadSlow(void* dst, size_t size);
    void Seek(size_t position);
    void Skip(size_t size);
    // Skips to the next multiple of 4.
    void Align();

    // The file's resource images (not owned); they must outlive the stream.
    void SetResourceImages(const ResourceImageSlots& images) { m_ResourceImages = images; }
    const ResourceImageSlots& ResourceImages() const { return m_ResourceImages; }
    // While an image is active, the next array read takes its elements from
    // that image instead of the stream; the reader clears it afterwards.
    void SetActiveResourceImage(int slot) { m_ActiveResourceImage = &m_ResourceImages[size_t(slot)]; }
    void ClearActiveResourceImage() { m_ActiveResourceImage = nullptr; }
    bool HasActiveResourceImage() const { return m_ActiveResourceImage != nullptr; }
    // The size bytes at offset inside the active image. Null when no image is
    // loaded there (reported) or when the bytes lie outside it (the stream fails
    // with the corrupted-file report).
    const uint8_t* ResourceImageData(size_t offset, size_t size);

    // False, with the stream failed, when [position, position + size) leaves the range or the stream.
    bool CheckBounds(size_t position, size_t size);
    // An untrusted element count: false, with the stream failed, when count
    // elements of at least elementSize bytes cannot fit in the bytes that remain.
    bool CheckCount(int64_t count, size_t elementSize);

private:
    static constexpr size_t kNoBlock = SIZE_MAX;

    size_t BlockIndexFor(size_t position) const;
    void AcquireBlock(size_t index);
    // Holds no block; the position stays at `position`.
    void ReleaseBlock(size_t position);
    void Fail();

    uint8_t* m_Current = nullptr;
    uint8_t* m_Begin = nullptr;
    uint8_t* m_End = nullptr;
    size_t m_BlockStart = 0;
    CacheReaderBase* m_Cacher = nullptr;
    size_t m_BlockIndex = kNoBlock;
    size_t m_BlockSize = 0;
    size_t m_RangeStart = 0;
    size_t m_RangeEnd = 0;
    bool m_Failed = false;
    ResourceImageSlots m_ResourceImages = {};
    // Points into m_ResourceImages; the slot may be empty.
    const ResourceImage* const* m_ActiveResourceImage = nullptr;
};
