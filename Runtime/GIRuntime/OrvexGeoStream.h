#pragma once

#include "Platform/GI/GIKitStream.h"

#include <cstdint>

class FileAccessor;

// The kit's stream over an open file, with a 4,096-byte window that serves
// the many small reads of headers from memory; a transfer the window cannot
// hold goes straight between the file and the caller's buffer.
class OrvexGeoStream final : public GIKit::Stream
{
public:
    static constexpr uint32_t kWindowSize = 4096;

    // The accessor must be open and outlive the stream.
    explicit OrvexGeoStream(FileAccessor& accessor);
    // Writes what the window still holds of earlier writes, so that the last
    // small writes reach the file.
    ~OrvexGeoStream() override;

    size_t Write(const void* source, size_t elementSize, size_t count) override;
    size_t Read(void* destination, size_t elementSize, size_t count) override;
    int64_t GetPosition() const override { return int64_t(m_Position); }
    // Keeps the window; always true.
    bool SetPosition(int64_t position) override;
    // Never set: running out of bytes shows as IsOk turning false.
    bool IsEof() const override { return m_IsEof; }
    bool IsOk() const override { return m_IsOk; }

    // The file's bytes after the current position, which bound every count a
    // reader takes from the file.
    uint64_t BytesLeft() const;

private:
    bool WindowHolds(uint64_t bytes) const;
    bool FlushWindow();

    FileAccessor& m_Accessor;
    bool m_IsOk = true;
    bool m_IsEof = false;
    // The window holds written bytes that the file does not have yet.
    bool m_WindowDirty = false;
    uint64_t m_Position = 0;
    uint64_t m_WindowStart = 0;
    uint64_t m_WindowValid = 0;
    uint8_t m_Window[kWindowSize];
};
