/*
 * Feeds a picture's bytes to a derived decoder through one read callback. A memory source is just
 * another callback, with the decoder itself as context, and either way the header is read as soon
 * as the source is set.
 */
#include "Runtime/Graphics/ImageCodecs/ImageDecoder.h"

#include <algorithm>
#include <cstring>

void ImageDecoder::SetMemorySource(const void* data, std::size_t size)
{
    if (data == nullptr)
        return Fail();
    // Set before SetReadCallback, which already reads the header from this memory.
    m_MemoryData = static_cast<const std::uint8_t*>(data);
    m_MemoryRemaining = size;
    SetReadCallback(this, &ImageDecoder::ReadMemory);
}

void ImageDecoder::SetReadCallback(void* context, ReadFunction read)
{
    m_ReadContext = context;
    m_Read = read;
    ReadHeader();
}

void ImageDecoder::Fail()
{
    m_Failed = true;
    m_Width = 0;
    m_Height = 0;
}

bool ImageDecoder::SetSize(std::uint32_t width, std::uint32_t height)
{
    if (width == 0 || height == 0 || width > kMaxDecodedImageSide || height > kMaxDecodedImageSide)
        return false;
    m_Width = int(width);
    m_Height = int(height);
    return true;
}

std::size_t ImageDecoder::ReadMemory(void* context, void* buffer, std::size_t size)
{
    ImageDecoder& decoder = *static_cast<ImageDecoder*>(context);
    // Asking for 8 bytes with 3 left copies 3, and the next call returns 0.
    const std::size_t count = std::min(size, decoder.m_MemoryRemaining);
    std::memcpy(buffer, decoder.m_MemoryData, count);
    decoder.m_MemoryData += count;
    decoder.m_MemoryRemaining -= count;
    return count;
}
