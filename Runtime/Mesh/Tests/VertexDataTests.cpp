/*
 * Checks how vertex data lays out its channels in streams, keeps them through resizes and copies,
 * and reads them back from stored bytes. Layout is a matter of arithmetic: channels pack in order
 * within a stream, and each stream starts on a 16-byte boundary, so the expected numbers can be
 * worked out from the format sizes. The serialisation cases build records by hand with
 * StoredVertexData, which allows tables that a normal write would not produce. Reading recomputes
 * offsets and strides and leaves the data empty when a record does not fit its own layout.
 */
#include "Runtime/Mesh/VertexData.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/SerializeTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// The four lowest channel bits, which with the default formats make a vertex of 12 + 12 + 4 + 8 =
// 36 bytes.
constexpr ChannelMask kPositionNormalColorUV = 0xF;

// A stored vertex data record written field by field, as files hold it.
struct StoredVertexData
{
    uint32_t channels = 0;
    uint32_t vertexCount = 0;
    std::vector<VertexChannelInfo> records;
    std::vector<uint8_t> data;

    // The order is fixed: channel mask, vertex count, record count, 4-byte records, data size,
    // data. The counts come from the vectors, so a test changes a table's length just by resizing
    // it.
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> bytes;
        auto word = [&bytes](uint32_t value) {
            // Copies the word in the machine's own byte order.
            bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&value), reinterpret_cast<uint8_t*>(&value) + 4);
        };
        word(channels);
        word(vertexCount);
        word(uint32_t(records.size()));
        for (const VertexChannelInfo& record : records)
            bytes.insert(bytes.end(), {record.stream, record.offset, record.format, record.dimension});
        word(uint32_t(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        // Pads the end to a multiple of four: 45 bytes would become 48, and 48 stay 48.
        bytes.resize((bytes.size() + 3) / 4 * 4);
        return bytes;
    }
};

void ExpectChannel(const VertexData& data, int channel, VertexChannelInfo expected)
{
    // Comparing field by field lets a failure show which field of which channel is off.
    const VertexChannelInfo& actual = data.GetChannel(channel);
    EXPECT_EQ(actual.stream, expected.stream) << "channel " << channel;
    EXPECT_EQ(actual.offset, expected.offset) << "channel " << channel;
    EXPECT_EQ(actual.format, expected.format) << "channel " << channel;
    EXPECT_EQ(actual.dimension, expected.dimension) << "channel " << channel;
}
} // namespace

TEST(VertexLayoutTest, DefaultChannelsPackInChannelOrder)
{
    uint8_t offsets[kShaderChannelCount] = {};
    EXPECT_EQ(ComputeVertexChannelOffsets(kPositionNormalColorUV, kDefaultChannelFormats, offsets), 36u);
    EXPECT_EQ(std::vector<uint8_t>(offsets, offsets + 4), (std::vector<uint8_t>{0, 12, 24, 28}));

    VertexChannelInfo channels[kShaderChannelCount] = {};
    // 99 is a marker in a channel the mask leaves out, so any write to that entry would show.
    channels[kShaderChannelTangent].offset = 99;
    EXPECT_EQ(BuildVertexChannelLayout(kPositionNormalColorUV, kDefaultChannelFormats, channels), 36u);
    EXPECT_EQ(channels[kShaderChannelColor].offset, 24);
    EXPECT_EQ(channels[kShaderChannelColor].format, kVertexFormatColor);
    EXPECT_EQ(channels[kShaderChannelTangent].offset, 99) << "absent channels are left alone";

    // An empty mask gives a stride of 0 and must not touch the entries either.
    EXPECT_EQ(ComputeVertexChannelOffsets(0, kDefaultChannelFormats, offsets), 0u);
    EXPECT_EQ(BuildVertexChannelLayout(0, kDefaultChannelFormats, channels), 0u);
    EXPECT_EQ(channels[kShaderChannelTangent].offset, 99);
}

TEST(VertexLayoutTest, SplitStreamsStartOnSixteenByteBoundaries)
{
    VertexData data;
    data.ComputeLayout(10, kPositionNormalColorUV, 0, kSplitStreamMasks, kDefaultChannelFormats);
    // The fields are channel mask, offset and stride. Ten vertices of 24 bytes end at 240, already
    // a multiple of 16, so the second stream follows with no gap; its 10 x 12 bytes bring the
    // total to 360.
    EXPECT_EQ(data.GetStream(0), (VertexStreamInfo{0x3, 0, 24}));
    EXPECT_EQ(data.GetStream(1), (VertexStreamInfo{0xC, 240, 12}));
    ExpectChannel(data, kShaderChannelColor, {1, 0, kVertexFormatColor, 4});
    ExpectChannel(data, kShaderChannelTexCoord0, {1, 4, kVertexFormatFloat, 2});
    EXPECT_EQ(data.GetDataSize(), 360u);
    EXPECT_EQ(data.GetVertexSize(), 36u);

    // Seven vertices of stride 24 end at 168; the next stream starts at 176.
    data.ComputeLayout(7, 0, 0, kSplitStreamMasks, kDefaultChannelFormats);
    EXPECT_EQ(data.GetStream(1).offset, 176u);
    // A stream that selects no present channel stays empty and takes no room.
    const ChannelMask masks[kMaxVertexStreams] = {0x30, 0x3, 0, 0xC};
    data.ComputeLayout(10, 0, 0, masks, kDefaultChannelFormats);
    EXPECT_EQ(data.GetStream(0), VertexStreamInfo());
    EXPECT_EQ(data.GetStream(3).offset, 240u);
}

TEST(VertexLayoutTest, ResizeKeepsSurvivingChannelsAndZeroesTheRest)
{
    VertexData data;
    // 0x5 is position and colour, a stride of 16, so two vertices fill 32 bytes.
    data.Resize(2, 0x5, 0, kDefaultStreamMasks, kDefaultChannelFormats);
    float* position = reinterpret_cast<float*>(data.GetChannelPointer(kShaderChannelVertex));
    position[0] = 1.5f;
    data.GetChannelPointer(kShaderChannelColor)[16] = 7; // vertex 1's red

    data.Resize(4, 0, 0, kDefaultStreamMasks, kDefaultChannelFormats);
    ASSERT_EQ(data.GetVertexCount(), 4u);
    EXPECT_EQ(reinterpret_cast<const float*>(data.GetChannelPointer(kShaderChannelVertex))[0], 1.5f);
    EXPECT_EQ(data.GetChannelPointer(kShaderChannelColor)[16], 7);
    // Everything from the old end at 32 must be zero: the two new vertices up to 64 and the 16
    // spare bytes behind them.
    for (uint32_t byte = 32; byte < data.GetDataSize() + 16; ++byte)
        ASSERT_EQ(data.GetData()[byte], 0) << byte;
    // Shrinking in place leaves the spare bytes after the data zero too.
    data.GetChannelPointer(kShaderChannelColor)[16] = 7;
    data.Resize(1, 0, 0, kDefaultStreamMasks, kDefaultChannelFormats);
    for (uint32_t byte = data.GetDataSize(); byte < data.GetDataSize() + 16; ++byte)
        ASSERT_EQ(data.GetData()[byte], 0) << byte;
    data.Resize(4, 0, 0, kDefaultStreamMasks, kDefaultChannelFormats);
    data.GetChannelPointer(kShaderChannelColor)[16] = 7;

    // Adding a channel moves the others; their values come along.
    data.Resize(3, 1u << kShaderChannelNormal, 0, kDefaultStreamMasks, kDefaultChannelFormats);
    EXPECT_EQ(data.GetChannel(kShaderChannelColor).offset, 24);
    EXPECT_EQ(data.GetChannelPointer(kShaderChannelColor)[28], 7);
    EXPECT_EQ(reinterpret_cast<const float*>(data.GetChannelPointer(kShaderChannelVertex))[0], 1.5f);

    // The range starts at vertex 1 and reaches past the third and last vertex, so it has to stop
    // there. Colours reset to 0xFF, and vertex 0 keeps its 0.
    data.ResetChannels(1, 5, 0x7);
    EXPECT_EQ(data.GetChannelPointer(kShaderChannelColor)[28], 0xFF);
    EXPECT_EQ(data.GetChannelPointer(kShaderChannelColor)[0], 0);

    data.Resize(0, 0, 0, kDefaultStreamMasks, kDefaultChannelFormats);
    EXPECT_EQ(data.GetData(), nullptr);
    EXPECT_EQ(data.GetChannelMask(), 0x7u) << "the layout stays without vertices";
}

TEST(VertexLayoutTest, ACopyHoldsTheGivenChannelsInTheSourcesStreamsAndFormats)
{
    VertexData source;
    source.Resize(2, kPositionNormalColorUV, 0, kSplitStreamMasks, kDefaultChannelFormats);
    // Each byte gets a different value above zero, so neither a wrong offset nor bytes left at
    // zero can pass the comparisons below.
    for (uint32_t i = 0; i < source.GetDataSize(); ++i)
        source.GetData()[i] = uint8_t(i + 1);

    const ChannelMask kept = ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelColor);
    VertexData fewer(source, kept);
    EXPECT_EQ(fewer.GetChannelMask(), kept);
    EXPECT_EQ(fewer.GetStream(0), (VertexStreamInfo{0x1, 0, 12}));
    EXPECT_EQ(fewer.GetStream(1), (VertexStreamInfo{0x4, 32, 4})) << "24 bytes of positions round up to 32";
    for (uint32_t v = 0; v < 2; ++v)
    {
        // Source positions are 24 bytes apart because normals lie between them; in the copy they
        // are 12 apart. The colours likewise go from a stride of 12 to one of 4.
        EXPECT_EQ(std::memcmp(fewer.GetChannelPointer(kShaderChannelVertex) + v * 12,
                              source.GetChannelPointer(kShaderChannelVertex) + v * 24, 12),
                  0)
            << v;
        EXPECT_EQ(std::memcmp(fewer.GetChannelPointer(kShaderChannelColor) + v * 4,
                              source.GetChannelPointer(kShaderChannelColor) + v * 12, 4),
                  0)
            << v;
    }

    // With every channel kept the layouts are equal, so the two blocks can be compared as a whole.
    VertexData whole(source, kPositionNormalColorUV);
    ASSERT_EQ(whole.GetDataSize(), source.GetDataSize());
    EXPECT_EQ(std::memcmp(whole.GetData(), source.GetData(), source.GetDataSize()), 0);
}

TEST(VertexLayoutTest, SwappingEndiannessReversesFloatsAndHalvesOnly)
{
    ChannelFormat formats[kShaderChannelCount];
    std::copy_n(kDefaultChannelFormats, kShaderChannelCount, formats);
    formats[kShaderChannelTexCoord0] = {kVertexFormatFloat16, 2};
    VertexData data;
    // 0xD is position, colour and the first texture coordinate: 12 + 4 + 4 = 20 bytes with the
    // coordinate as halves.
    data.Resize(1, 0xD, 0, kDefaultStreamMasks, formats);
    uint8_t* bytes = data.GetData();
    for (uint32_t i = 0; i < 20; ++i)
        bytes[i] = uint8_t(i);
    // Floats reverse in groups of four and halves in pairs. The colour at 12 to 15 is single bytes
    // and has no byte order.
    data.SwapEndianness();
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 20),
              (std::vector<uint8_t>{3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 12, 13, 14, 15, 17, 16, 19, 18}));
}

TEST(VertexDataSerializeTest, WrittenDataReadsBackWithOffsetsRecomputed)
{
    VertexData source;
    source.Resize(3, kPositionNormalColorUV, 0, kSplitStreamMasks, kDefaultChannelFormats);
    for (uint32_t i = 0; i < source.GetDataSize(); ++i)
        source.GetData()[i] = uint8_t(i * 7);
    std::vector<uint8_t> bytes = WriteToBytes(source);
    // Skips the mask, the vertex count and the record count, then one 4-byte record, and lands on
    // byte 17, the normal's offset.
    bytes[4 + 4 + 4 + 4 * kShaderChannelNormal + 1] = 200; // a stored offset is never trusted

    VertexData read;
    ReadFromBytes<BinaryObjectReader>(bytes, read);
    EXPECT_EQ(read.GetChannelMask(), kPositionNormalColorUV);
    EXPECT_EQ(read.GetStream(1), source.GetStream(1));
    ExpectChannel(read, kShaderChannelNormal, {0, 12, kVertexFormatFloat, 3});
    ASSERT_EQ(read.GetDataSize(), source.GetDataSize());
    // Three vertices of stride 24 end at 72 and the next stream starts at 80, so this also covers
    // the 8 bytes between them.
    EXPECT_EQ(std::memcmp(read.GetData(), source.GetData(), source.GetDataSize()), 0);
}

TEST(VertexDataSerializeTest, OlderChannelTablesAreConverted)
{
    StoredVertexData six;
    six.channels = 0x27; // position, normal, colour and (at its old bit 5) the tangent
    six.vertexCount = 1;
    // The colour is stored with dimension 1 and the tangent at offset 25. Read back, the colour
    // has dimension 4, which moves the tangent to 28.
    six.records = {
        {0, 0, kVertexFormatFloat, 3}, {0, 12, kVertexFormatFloat, 3}, {0, 24, kVertexFormatColor, 1}, {}, {},
        {0, 25, kVertexFormatFloat, 4}};
    six.data.assign(44, 0);
    VertexData read;
    ReadFromBytes<BinaryObjectReader>(six.Bytes(), read);
    // The tangent goes from bit 5 to bit 7, so 0x27 becomes 0x07 | 0x80 = 0x87.
    EXPECT_EQ(read.GetChannelMask(), 0x87u);
    ExpectChannel(read, kShaderChannelColor, {0, 24, kVertexFormatColor, 4});
    ExpectChannel(read, kShaderChannelTangent, {0, 28, kVertexFormatFloat, 4});

    StoredVertexData none;
    // Without a channel table the default formats apply: 12 bytes of position and 16 of tangent
    // make the stride of 28.
    none.channels = 0x21;
    none.vertexCount = 1;
    none.data.assign(28, 0);
    VertexData oldest;
    ReadFromBytes<BinaryObjectReader>(none.Bytes(), oldest);
    EXPECT_EQ(oldest.GetChannelMask(), 0x81u);
    EXPECT_EQ(oldest.GetStream(0).stride, 28);

    LogCapture log;
    StoredVertexData seven = six;
    // The added record is blank and the rest is the table accepted above, so only the count of
    // seven can be refused.
    seven.records.resize(7);
    VertexData unknown;
    ReadFromBytes<BinaryObjectReader>(seven.Bytes(), unknown);
    EXPECT_EQ(log.Count("Unknown shader channel count"), 1);
    EXPECT_EQ(unknown.GetChannelMask(), 0u);
}

TEST(VertexDataSerializeTest, CorruptLayoutsAreRejectedBeforeUse)
{
    struct Case
    {
        const char* what;
        VertexChannelInfo position;
        uint32_t vertexCount;
        size_t dataSize;
        const char* message;
    };
    // Each row breaks one rule and keeps the rest valid. The dimension of five, for instance,
    // comes with 2 x 20 = 40 bytes, so the size check cannot be what refuses it. In the last row
    // the vertices would need 4294967295 x 12 bytes, far more than 32 bits can count.
    const Case cases[] = {
        {"unknown format", {0, 0, 9, 3}, 2, 24, "Corrupt vertex channel layout"},
        {"dimension above four", {0, 0, kVertexFormatFloat, 5}, 2, 40, "Corrupt vertex channel layout"},
        {"stream beyond the fourth", {4, 0, kVertexFormatFloat, 3}, 2, 24, "Corrupt vertex channel layout"},
        {"block shorter than the vertices", {0, 0, kVertexFormatFloat, 3}, 3, 24, "smaller than its channel layout"},
        {"vertex count beyond 32-bit sizes",
         {0, 0, kVertexFormatFloat, 3},
         0xFFFFFFFF,
         24,
         "smaller than its channel layout"},
    };
    for (const Case& c : cases)
    {
        StoredVertexData stored;
        stored.channels = 1;
        stored.vertexCount = c.vertexCount;
        // Uses the current table length, so the record is not taken for an older one and
        // converted.
        stored.records.assign(kShaderChannelCount, VertexChannelInfo());
        stored.records[0] = c.position;
        stored.data.assign(c.dataSize, 0xAB);
        LogCapture log;
        VertexData read;
        ReadFromBytes<BinaryObjectReader>(stored.Bytes(), read);
        EXPECT_TRUE(log.Contains(c.message)) << c.what;
        // A refused record must leave neither channels nor a pointer, or later code could read
        // past the short block.
        EXPECT_EQ(read.GetChannelMask(), 0u) << c.what;
        EXPECT_EQ(read.GetChannelPointer(kShaderChannelVertex), nullptr) << c.what;
    }
}
