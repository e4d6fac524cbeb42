#include "Runtime/Files/FileAccessor.h"
#include "Runtime/GIRuntime/OrvexGeoStream.h"
#include "Runtime/GIRuntime/Tests/GIDataTestSupport.h"

#include <cstring>
#include <optional>

namespace
{
constexpr const char* kStreamFile = "mem:/gi/stream";

class OrvexGeoStreamTest : public GIDataFilesTest
{
protected:
    void SetUp() override
    {
        GIDataFilesTest::SetUp();
        m_Bytes = Payload(3 * OrvexGeoStream::kWindowSize, 0);
        ASSERT_TRUE(WriteBytesToFile(m_Bytes.data(), m_Bytes.size(), kStreamFile));
        ASSERT_TRUE(m_Accessor.emplace().Open(kStreamFile, kFileReadMode));
    }
    void TearDown() override
    {
        // Gone before the file system it reads.
        m_Accessor.reset();
        GIDataFilesTest::TearDown();
    }

    // Changes the file under the open stream: reads the window serves keep
    // the old bytes, reads from the file see the new ones.
    void ChangeFile()
    {
        FileAccessor writer;
        ASSERT_TRUE(writer.Open(kStreamFile, kFileReadWriteMode));
        std::vector<uint8_t> changed(m_Bytes.size(), 0xEE);
        uint64_t written = 0;
        ASSERT_TRUE(writer.WriteAt(0, changed.size(), changed.data(), written));
    }

    std::vector<uint8_t> m_Bytes;
    std::optional<FileAccessor> m_Accessor;
};
} // namespace

TEST_F(OrvexGeoStreamTest, SmallReadsComeFromTheWindowAndCrossingReadsFromTheFile)
{
    OrvexGeoStream stream(*m_Accessor);
    uint8_t first[4] = {};
    ASSERT_EQ(stream.Read(first, 2, 2), 2u);
    EXPECT_EQ(first[3], 3);
    EXPECT_EQ(stream.GetPosition(), 4);
    ChangeFile();

    uint8_t crossing[10] = {};
    stream.SetPosition(4090);
    ASSERT_EQ(stream.Read(crossing, 1, 10), 10u) << "10 bytes at 4,090 cross a window boundary";
    EXPECT_EQ(crossing[0], 0xEE) << "read from the file";
    EXPECT_EQ(stream.GetPosition(), 4100);

    uint8_t again[4] = {};
    stream.SetPosition(100);
    ASSERT_EQ(stream.Read(again, 4, 1), 1u);
    EXPECT_EQ(again[0], 100) << "the window still holds the first block";

    stream.SetPosition(5000);
    ASSERT_EQ(stream.Read(again, 4, 1), 1u);
    EXPECT_EQ(again[0], 0xEE) << "a read in another block loads that block";
    EXPECT_TRUE(stream.IsOk());
    EXPECT_FALSE(stream.IsEof());
}

TEST_F(OrvexGeoStreamTest, ReadsPastTheEndFailWithoutMoving)
{
    OrvexGeoStream stream(*m_Accessor);
    uint8_t buffer[16] = {};
    EXPECT_EQ(stream.Read(buffer, 4, 0), 0u);
    EXPECT_TRUE(stream.IsOk()) << "an empty read is no failure";

    stream.SetPosition(int64_t(m_Bytes.size()) + 100);
    EXPECT_EQ(stream.Read(buffer, 4, 1), 0u);
    EXPECT_FALSE(stream.IsOk());

    OrvexGeoStream partial(*m_Accessor);
    partial.SetPosition(int64_t(m_Bytes.size()) - 6);
    EXPECT_EQ(partial.Read(buffer, 4, 4), 1u) << "6 of the 16 bytes are left: one whole element";
    EXPECT_FALSE(partial.IsOk());
    EXPECT_EQ(partial.GetPosition(), int64_t(m_Bytes.size()) - 6);

    OrvexGeoStream large(*m_Accessor);
    std::vector<uint8_t> all(m_Bytes.size() + 8);
    EXPECT_EQ(large.Read(all.data(), 8, all.size() / 8), m_Bytes.size() / 8) << "whole elements that arrived";
    EXPECT_FALSE(large.IsOk());
    EXPECT_EQ(std::memcmp(all.data(), m_Bytes.data(), m_Bytes.size()), 0);
}

TEST_F(OrvexGeoStreamTest, WritesReachTheFileSmallAndLarge)
{
    FileAccessor output;
    ASSERT_TRUE(output.Open("mem:/gi/written", kFileWriteMode));
    std::vector<uint8_t> large = Payload(2 * OrvexGeoStream::kWindowSize, 7);
    {
        OrvexGeoStream stream(output);
        uint32_t small = 0x11223344;
        EXPECT_EQ(stream.Write(&small, 4, 1), 1u);
        EXPECT_EQ(stream.Write(large.data(), 1, large.size()), large.size());
        EXPECT_EQ(stream.Write(&small, 2, 2), 2u);
        stream.SetPosition(2);
        EXPECT_EQ(stream.Write("\x55", 1, 1), 1u) << "an earlier position flushes the window first";
        EXPECT_EQ(stream.GetPosition(), 3);
        EXPECT_TRUE(stream.IsOk());
    }
    output.Close();

    std::vector<uint8_t> expected = {0x44, 0x33, 0x55, 0x11};
    expected.insert(expected.end(), large.begin(), large.end());
    expected.insert(expected.end(), {0x44, 0x33, 0x22, 0x11});
    std::vector<uint8_t> read(expected.size() + 1);
    EXPECT_EQ(GetFileLength("mem:/gi/written"), expected.size());
    ASSERT_TRUE(ReadFromFile("mem:/gi/written", read.data(), 0, expected.size()));
    read.resize(expected.size());
    EXPECT_EQ(read, expected);
}
