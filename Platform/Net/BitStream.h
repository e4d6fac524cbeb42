#pragma once

// The networking kit's bit stream: messages are built and read bit by bit.
// Whole values go out most significant byte first, each byte most significant
// bit first; narrow fields (WriteNarrow) keep the layout the view IDs rely
// on. Every read is checked against the bits that remain: a read past the end
// fails, leaves the read position where it was and yields nothing.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

class BitStream
{
public:
    BitStream() = default;
    // A stream to read holding a copy of the bytes.
    BitStream(const uint8_t* data, size_t byteCount) { SetData(data, byteCount); }

    // Empties the stream: nothing written, nothing read.
    void Reset();
    // Replaces the content by a copy of the bytes and reads from the start.
    void SetData(const uint8_t* data, size_t byteCount);

    void WriteBit(bool bit);
    // The low count bits of value (count 0 to 32), the most significant first.
    void WriteBits(uint32_t value, int count);
    // A count-bit field of a value stored in 32 bits, as the kit writes the
    // bytes of a narrower field: the value's bytes from the lowest; each full
    // byte most significant bit first; the last, partial byte gives its low
    // bits, the most significant of them first.
    void WriteNarrow(uint32_t value, int count);
    void WriteBytes(const void* data, size_t byteCount);
    template<class T>
    void Write(T value)
    {
        static_assert(std::is_arithmetic_v<T> && sizeof(T) <= 8);
        const uint64_t bits = ToBits(value);
        if constexpr (sizeof(T) == 8)
            WriteBits(uint32_t(bits >> 32), 32);
        WriteBits(uint32_t(bits), int(sizeof(T) < 4 ? sizeof(T) * 8 : 32));
    }

    bool ReadBit(bool& bit);
    bool ReadBits(uint32_t& value, int count);
    bool ReadNarrow(uint32_t& value, int count);
    bool ReadBytes(void* data, size_t byteCount);
    template<class T>
    bool Read(T& value)
    {
        static_assert(std::is_arithmetic_v<T> && sizeof(T) <= 8);
        if (GetNumberOfUnreadBits() < sizeof(T) * 8)
            return false;
        uint32_t high = 0, low = 0;
        if constexpr (sizeof(T) == 8)
            ReadBits(high, 32);
        ReadBits(low, int(sizeof(T) < 4 ? sizeof(T) * 8 : 32));
        value = FromBits<T>((uint64_t(high) << 32) | low);
        return true;
    }
    // The kit's string compression: a 16-bit byte count, then the bytes; at
    // most maxLength bytes of the text are written.
    void WriteCompressedString(const char* text, size_t maxLength);
    // Reads a compressed string into the buffer, NUL-terminated; false (the
    // buffer empty) when the stream is short or the text does not fit.
    bool ReadCompressedString(char* buffer, size_t bufferSize);
    // Skips bits; false (nothing skipped) when fewer remain.
    bool IgnoreBits(size_t count);
    bool IgnoreBytes(size_t count) { return IgnoreBits(count * 8); }

    const uint8_t* GetData() const { return m_Data.data(); }
    size_t GetNumberOfBitsUsed() const { return m_WriteBits; }
    size_t GetNumberOfBytesUsed() const { return (m_WriteBits + 7) / 8; }
    size_t GetReadOffset() const { return m_ReadBits; }
    size_t GetNumberOfUnreadBits() const { return m_WriteBits - m_ReadBits; }

private:
    template<class T>
    static uint64_t ToBits(T value)
    {
        if constexpr (std::is_floating_point_v<T>)
            return std::bit_cast<std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>(value);
        else
            return uint64_t(std::make_unsigned_t<T>(value));
    }
    template<class T>
    static T FromBits(uint64_t bits)
    {
        if constexpr (std::is_same_v<T, bool>)
            return bits != 0;
        else if constexpr (std::is_floating_point_v<T>)
            return std::bit_cast<T>(std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>(bits));
        else
            return T(std::make_unsigned_t<T>(bits));
    }

    std::vector<uint8_t> m_Data;
    size_t m_WriteBits = 0;
    size_t m_ReadBits = 0;
};
