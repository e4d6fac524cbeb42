/*
 * Pins down the bit layout of BitStream, which both ends of a connection must agree on, and its
 * behaviour at the end of the data. Values are written, compared with literal bytes or bits, then
 * read back from the same stream, so a matching mistake in writer and reader would still show.
 */
#include "Platform/Net/BitStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Spells the used bits as text, taking the top bit of a byte first: bit 0 is tested with 0x80, bit
// 7 with 0x01.
std::string Bits(const BitStream& stream)
{
    std::string text;
    for (size_t i = 0; i < stream.GetNumberOfBitsUsed(); ++i)
        text += (stream.GetData()[i / 8] & (0x80u >> (i % 8))) ? '1' : '0';
    return text;
}

TEST(BitStream, WholeValuesGoOutMostSignificantByteFirst)
{
    BitStream stream;
    stream.Write<int32_t>(1);
    stream.Write<uint16_t>(0xABCD);
    stream.Write<float>(1.0f);
    const std::vector<uint8_t> bytes(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    // 1.0f has the bit pattern 0x3F800000, hence the last four bytes.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 1, 0xAB, 0xCD, 0x3F, 0x80, 0, 0}));

    int32_t integer = 0;
    uint16_t shortValue = 0;
    float real = 0;
    ASSERT_TRUE(stream.Read(integer) && stream.Read(shortValue) && stream.Read(real));
    EXPECT_EQ(integer, 1);
    EXPECT_EQ(shortValue, 0xABCD);
    EXPECT_EQ(real, 1.0f);
}

// A narrow field goes out low byte first, each byte from its top bit, the
// last partial byte with its low bits.
TEST(BitStream, NarrowFieldsKeepTheKitsByteOrder)
{
    struct Case
    {
        uint32_t value;
        int bits;
        const char* expected;
    };
    // For 0x201 in 10 bits the low byte 0x01 gives 00000001, then the two bits left, 0x2, give 10.
    const Case cases[] = {
        {0x3FF, 10, "1111111111"},
        {0x201, 10, "0000000110"},
        {0x2A, 4, "1010"},
        {0x1000001, 29, "00000001000000000000000000001"},
    };
    for (const Case& c : cases)
    {
        BitStream stream;
        stream.WriteNarrow(c.value, c.bits);
        EXPECT_EQ(Bits(stream), c.expected) << c.value;
        uint32_t read = 0;
        ASSERT_TRUE(stream.ReadNarrow(read, c.bits));
        // Shifting a 32-bit one by 32 is undefined, so that width uses 0 - 1, which wraps to all
        // ones. For 4 bits the mask is 15 and 0x2A reads back as 0xA.
        EXPECT_EQ(read, c.value & ((c.bits == 32 ? 0u : (1u << c.bits)) - 1u));
    }
}

TEST(BitStream, ReadsPastTheEndFailAndLeaveThePositionAlone)
{
    BitStream stream;
    stream.WriteBits(5, 3);
    uint32_t value = 0;
    int32_t integer = 7;
    uint8_t bytes[2];
    // Three bits are stored, so every read here asks for more than there is.
    EXPECT_FALSE(stream.Read(integer));
    EXPECT_EQ(integer, 7);
    EXPECT_FALSE(stream.ReadBits(value, 4));
    EXPECT_FALSE(stream.ReadBytes(bytes, 1));
    EXPECT_FALSE(stream.IgnoreBits(4));
    EXPECT_EQ(stream.GetReadOffset(), 0u);
    ASSERT_TRUE(stream.ReadBits(value, 3));
    EXPECT_EQ(value, 5u);
    bool bit = false;
    EXPECT_FALSE(stream.ReadBit(bit));
}
} // namespace
