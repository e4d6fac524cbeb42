#pragma once

#include "Runtime/Core/Graphics/TextureFormat.h"

#include <cstddef>
#include <cstdint>

// Pictures larger than this on either side are refused from their header,
// before anything is allocated for their pixels: no texture can be larger.
constexpr int kMaxDecodedImageSide = 16384;

// Reads one picture from a stream of bytes. Any failure marks the decoder
// failed, with size 0x0, and later calls do nothing; failures are not logged.
class ImageDecoder
{
public:
    // Copies up to size bytes into buffer and returns how many it copied.
    using ReadFunction = std::size_t (*)(void* context, void* buffer, std::size_t size);

    virtual ~ImageDecoder() = default;

    // Reads from memory that must outlive the decoder; null data fails.
    void SetMemorySource(const void* data, std::size_t size);
    // Stores the source and reads the header.
    void SetReadCallback(void* context, ReadFunction read);
    // Decodes the whole picture into pixels in the given format, rows
    // rowBytes apart; flip writes the file's first row into the last row.
    virtual void Decode(std::uint8_t* pixels, int rowBytes, bool flip, TextureFormat format) = 0;

    bool IsFailed() const { return m_Failed; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }

protected:
    virtual void ReadHeader() = 0;
    void Fail();
    // Reads through the source; fewer bytes than asked means the source ran dry.
    std::size_t Read(void* buffer, std::size_t size) { return m_Read(m_ReadContext, buffer, size); }
    bool SetSize(std::uint32_t width, std::uint32_t height);

    bool m_Failed = false;
    int m_Width = 0;
    int m_Height = 0;

private:
    static std::size_t ReadMemory(void* context, void* buffer, std::size_t size);

    void* m_ReadContext = nullptr;
    ReadFunction m_Read = nullptr;
    const std::uint8_t* m_MemoryData = nullptr;
    std::size_t m_MemoryRemaining = 0;
};
