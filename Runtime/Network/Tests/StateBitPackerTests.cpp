#include "Runtime/Network/StateBitPacker.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Writes a few values against a previous state, then reads them back with a
// reader holding the same previous state.
struct Values
{
    bool flag = false;
    uint8_t byte = 0;
    int32_t integer = 0;
    float real = 0.0f;
    NetworkViewID viewID;
    char block[8] = {};
};

void SerializeAll(StateBitPacker& packer, Values& values)
{
    packer.Serialize(values.flag);
    packer.Serialize(values.byte);
    packer.Serialize(values.integer);
    packer.Serialize(values.real, 0.5f);
    packer.Serialize(values.viewID);
    packer.Serialize(values.block, sizeof(values.block));
}

Values Sample()
{
    Values values;
    values.flag = true;
    values.byte = 7;
    values.integer = -3;
    values.real = 2.0f;
    values.viewID = NetworkViewID::AllocatedID(42);
    std::strcpy(values.block, "abc");
    return values;
}
} // namespace

TEST(StateBitPackerTest, FullValuesRoundTripWithoutDelta)
{
    BitStream stream;
    Values written = Sample();
    StateBitPacker writer(stream, nullptr, nullptr, 0, false);
    SerializeAll(writer, written);
    EXPECT_TRUE(writer.HasChanged());
    // 1 + 8 + 32 + 32 + 16 (view ID) + 64 bits.
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 153u);

    Values read;
    StateBitPacker reader(stream, nullptr, nullptr, 0, true);
    SerializeAll(reader, read);
    EXPECT_TRUE(reader.ReadOK());
    EXPECT_EQ(read.flag, true);
    EXPECT_EQ(read.byte, 7);
    EXPECT_EQ(read.integer, -3);
    EXPECT_EQ(read.real, 2.0f);
    EXPECT_EQ(read.viewID, NetworkViewID::AllocatedID(42));
    EXPECT_STREQ(read.block, "abc");
}

TEST(StateBitPackerTest, DeltasCarryOnlyChangedValuesAndKeepTheBaseline)
{
    // The baseline: everything sent once against an empty previous state.
    BitStream stream;
    std::vector<uint8_t> baseline;
    Values first = Sample();
    StateBitPacker initial(stream, &baseline, nullptr, 0, false);
    SerializeAll(initial, first);
    EXPECT_TRUE(initial.HasChanged());
    // 1 + 1 + 4 + 4 + 12 + 4 + 8 bytes.
    EXPECT_EQ(baseline.size(), 34u);

    // Nothing changed but the float, within its tolerance: no change, and the
    // new state keeps the previous value so that small steps add up.
    Values second = first;
    second.real = 2.4f;
    stream.Reset();
    std::vector<uint8_t> unchanged;
    StateBitPacker quiet(stream, &unchanged, baseline.data(), baseline.size(), false);
    SerializeAll(quiet, second);
    EXPECT_FALSE(quiet.HasChanged());
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 6u);
    EXPECT_EQ(unchanged, baseline);

    // An integer and the block change: their bits and values follow the change bits.
    second.integer = 9;
    std::strcpy(second.block, "abd");
    stream.Reset();
    std::vector<uint8_t> changed;
    StateBitPacker writer(stream, &changed, baseline.data(), baseline.size(), false);
    SerializeAll(writer, second);
    EXPECT_TRUE(writer.HasChanged());
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 6u + 32u + 64u);

    Values read;
    std::vector<uint8_t> received;
    StateBitPacker reader(stream, &received, baseline.data(), baseline.size(), true);
    SerializeAll(reader, read);
    EXPECT_TRUE(reader.ReadOK());
    EXPECT_EQ(read.integer, 9);
    EXPECT_EQ(read.real, 2.0f);
    EXPECT_EQ(read.viewID, NetworkViewID::AllocatedID(42));
    EXPECT_STREQ(read.block, "abd");
    EXPECT_EQ(received, changed);
}

TEST(StateBitPackerTest, AShortStreamClearsReadOKAndKeepsThePreviousValues)
{
    BitStream stream;
    std::vector<uint8_t> baseline;
    Values first = Sample();
    StateBitPacker initial(stream, &baseline, nullptr, 0, false);
    SerializeAll(initial, first);

    // Delta mode: no bits at all deliver the baseline.
    BitStream empty;
    Values read;
    std::vector<uint8_t> received;
    StateBitPacker reader(empty, &received, baseline.data(), baseline.size(), true);
    SerializeAll(reader, read);
    EXPECT_FALSE(reader.ReadOK());
    EXPECT_EQ(read.integer, -3);
    EXPECT_EQ(read.viewID, NetworkViewID::AllocatedID(42));
    EXPECT_STREQ(read.block, "abc");

    // Full mode: a stream cut in the middle.
    BitStream full;
    StateBitPacker writer(full, nullptr, nullptr, 0, false);
    SerializeAll(writer, first);
    BitStream cut(full.GetData(), 3);
    Values partial;
    StateBitPacker shortReader(cut, nullptr, nullptr, 0, true);
    SerializeAll(shortReader, partial);
    EXPECT_FALSE(shortReader.ReadOK());
}

TEST(StateBitPackerTest, APreviousStateShorterThanTheValuesReadsAsZero)
{
    const std::vector<uint8_t> previous = {1};
    BitStream stream;
    std::vector<uint8_t> state;
    StateBitPacker writer(stream, &state, previous.data(), previous.size(), false);
    bool flag = true;
    int32_t zero = 0;
    NetworkViewID none;
    writer.Serialize(flag);
    writer.Serialize(zero);
    writer.Serialize(none);
    EXPECT_FALSE(writer.HasChanged());
    EXPECT_EQ(state.size(), 1u + 4u + 12u);
}
