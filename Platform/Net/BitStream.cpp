/*
 * Packs values into a byte buffer bit by bit, highest bit first, and reads them back in the same
 * order. Separate write and read positions, both counted in bits, share the buffer, so a reader
 * must repeat the writer's sequence of calls and widths. Multi-bit reads check the remaining
 * length first and, on failure, leave the read position unchanged.
 */
#include "Platform/Net/BitStream.h"

#include <algorithm>
#include <cstring>

void BitStream::Reset()
{
    m_Data.clear();
    m_WriteBits = 0;
    m_ReadBits = 0;
}

// Counts whole bytes, so padding becomes readable: 10 bits sent as 2 bytes read back as 16.
void BitStream::SetData(const uint8_t* data, size_t byteCount)
{
    m_Data.assign(data, data + byteCount);
    m_WriteBits = byteCount * 8;
    m_ReadBits = 0;
}

void BitStream::WriteBit(bool bit)
{
    // A new byte starts at zero, so only set bits need writing. At position 10 the mask is 0x20 in
    // byte 1.
    if (m_WriteBits % 8 == 0)
        m_Data.push_back(0);
    if (bit)
        m_Data[m_WriteBits / 8] |= uint8_t(0x80u >> (m_WriteBits % 8));
    ++m_WriteBits;
}

void BitStream::WriteBits(uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i)
        WriteBit(((value >> i) & 1u) != 0);
}

// Writes the low byte first: 0xABC in 12 bits goes out as 0xBC, then 0xA in 4 bits. ReadNarrow
// reverses this.
void BitStream::WriteNarrow(uint32_t value, int count)
{
    for (int shift = 0; count > 0; shift += 8, count -= 8)
    {
        const uint32_t byte = (value >> shift) & 0xFFu;
        WriteBits(byte, count < 8 ? count : 8);
    }
}

void BitStream::WriteBytes(const void* data, size_t byteCount)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // On a byte boundary the bytes can be copied whole; otherwise each is split across two.
    if (m_WriteBits % 8 == 0)
    {
        m_Data.insert(m_Data.end(), bytes, bytes + byteCount);
        m_WriteBits += byteCount * 8;
        return;
    }
    for (size_t i = 0; i < byteCount; ++i)
        WriteBits(bytes[i], 8);
}

bool BitStream::ReadBit(bool& bit)
{
    if (m_ReadBits >= m_WriteBits)
        return false;
    bit = (m_Data[m_ReadBits / 8] & (0x80u >> (m_ReadBits % 8))) != 0;
    ++m_ReadBits;
    return true;
}

bool BitStream::ReadBits(uint32_t& value, int count)
{
    // Checking the full width up front lets the loop ignore ReadBit's result.
    if (count < 0 || count > 32 || GetNumberOfUnreadBits() < size_t(count))
        return false;
    uint32_t result = 0;
    for (int i = 0; i < count; ++i)
    {
        bool bit = false;
        ReadBit(bit);
        result = (result << 1) | (bit ? 1u : 0u);
    }
    value = result;
    return true;
}

bool BitStream::ReadNarrow(uint32_t& value, int count)
{
    if (count < 0 || count > 32 || GetNumberOfUnreadBits() < size_t(count))
        return false;
    uint32_t result = 0;
    for (int shift = 0; count > 0; shift += 8, count -= 8)
    {
        uint32_t byte = 0;
        ReadBits(byte, count < 8 ? count : 8);
        result |= byte << shift;
    }
    value = result;
    return true;
}

bool BitStream::ReadBytes(void* data, size_t byteCount)
{
    // Dividing the unread bits avoids the overflow that byteCount * 8 could cause.
    if (byteCount > GetNumberOfUnreadBits() / 8)
        return false;
    uint8_t* bytes = static_cast<uint8_t*>(data);
    if (m_ReadBits % 8 == 0)
    {
        std::memcpy(bytes, m_Data.data() + m_ReadBits / 8, byteCount);
        m_ReadBits += byteCount * 8;
        return true;
    }
    for (size_t i = 0; i < byteCount; ++i)
    {
        uint32_t byte = 0;
        ReadBits(byte, 8);
        bytes[i] = uint8_t(byte);
    }
    return true;
}

bool BitStream::IgnoreBits(size_t count)
{
    if (count > GetNumberOfUnreadBits())
        return false;
    m_ReadBits += count;
    return true;
}

void BitStream::WriteCompressedString(const char* text, size_t maxLength)
{
    // The length prefix has 16 bits, so longer text is cut.
    const size_t length = std::min({std::strlen(text), maxLength, size_t(0xFFFF)});
    Write<uint16_t>(uint16_t(length));
    WriteBytes(text, length);
}

bool BitStream::ReadCompressedString(char* buffer, size_t bufferSize)
{
    if (bufferSize == 0)
        return false;
    buffer[0] = '\0';
    const size_t start = m_ReadBits;
    uint16_t length = 0;
    // The length must stay below bufferSize to leave room for the terminator: 16 bytes hold at
    // most 15 characters. On failure the position returns to before the prefix.
    if (!Read(length) || length >= bufferSize || !ReadBytes(buffer, length))
    {
        m_ReadBits = start;
        return false;
    }
    buffer[length] = '\0';
    return true;
}
