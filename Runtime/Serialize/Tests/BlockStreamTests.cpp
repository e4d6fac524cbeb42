/*
 * Exercises block-wise reading and writing over memory and over real files. A BlockStreamReader
 * works on a range of a cacher, which supplies single blocks or copies a longer range directly; a
 * BlockStreamWriter fills a cache writer whose blocks can be read back the same way. Begin comes
 * before any transfer, and End returns the reader's final position or completes the written data.
 * A read outside the range fails the stream for good and is logged once, while later reads give
 * zeros. The last tests apply the same bounds rule to data taken from a resource image.
 */
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/BlockStreamReader.h"
#include "Runtime/Serialize/BlockStreamWriter.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/Tests/ResourceImageTestSupport.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/SerializeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>

namespace
{
// Bytes 0, 1, 2, ... split into blocks of the given size; counts direct range reads.
class CountingMemoryCacher : public MemoryCacherReadBlocks
{
public:
    CountingMemoryCacher(const std::vector<uint8_t*>& blocks, size_t length, size_t blockSize)
        : MemoryCacherReadBlocks(blocks.data(), length, blockSize)
    {
    }
    // Notes the request and then lets the base class serve it. Blocks obtained in another way
    // leave no entry, which is how a test tells a direct copy from a cached one.
    void ReadRange(void* dst, size_t position, size_t size) override
    {
        m_Ranges.push_back({position, size});
        MemoryCacherReadBlocks::ReadRange(dst, position, size);
    }
    std::vector<std::pair<size_t, size_t>> m_Ranges;
};

struct BlockedBytes
{
    BlockedBytes(size_t length, size_t blockSize) : bytes(length)
    {
        // Neighbouring bytes differ (3, 10, 17, ...), so a read that is off by a few bytes shows
        // up. The pattern repeats after 256 bytes.
        for (size_t i = 0; i < length; ++i)
            bytes[i] = uint8_t(i * 7 + 3);
        // The last block may be shorter than the others: 21604 bytes in blocks of 7168 give three
        // full blocks and one of 100. The pointers lead into the bytes vector, which must not be
        // resized afterwards.
        for (size_t offset = 0; offset < length; offset += blockSize)
            blocks.push_back(bytes.data() + offset);
    }
    std::vector<uint8_t> bytes;
    std::vector<uint8_t*> blocks;
};

const char* const kOutOfBounds = "[Position out of bounds!]";

TEST(BlockStreamReaderTest, ValueStraddlingABlockEndIsAssembledFromBothBlocks)
{
    BlockedBytes data(32, 8);
    CountingMemoryCacher cacher(data.blocks, 32, 8);
    BlockStreamReader reader;
    reader.Begin(cacher, 0, 32);
    // Leaves two bytes in the first block, so the four-byte value takes bytes 6 and 7 from there
    // and 8 and 9 from the second.
    reader.Skip(6);
    uint32_t value = 0;
    reader.ReadValue(value);
    uint32_t expected;
    memcpy(&expected, data.bytes.data() + 6, 4);
    EXPECT_EQ(value, expected);
    EXPECT_EQ(reader.Position(), 10u);
    EXPECT_EQ(reader.End(), 10u);
}

TEST(BlockStreamReaderTest, LargeReadCopiesWholeBlocksDirectlyAndHeadAndTailThroughTheCache)
{
    const size_t kBlock = 7168;
    BlockedBytes data(5 * kBlock, kBlock);
    CountingMemoryCacher cacher(data.blocks, data.bytes.size(), kBlock);
    BlockStreamReader reader;
    reader.Begin(cacher, 0, data.bytes.size());
    // Reading starts at 3584 and ends at 23584. The head is the 3584 bytes up to 7168, the tail
    // the 2080 bytes from 21504 on, and the two whole blocks between them go straight to the
    // destination.
    reader.Skip(kBlock / 2);
    std::vector<uint8_t> out(20000);
    reader.Read(out.data(), out.size());

    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.bytes.begin() + kBlock / 2));
    ASSERT_EQ(cacher.m_Ranges.size(), 1u);
    // Both whole blocks must arrive in one request. As 7168 is 28 times 256, the blocks hold the
    // same bytes, so it is this range that proves which of them were read.
    EXPECT_EQ(cacher.m_Ranges[0], std::make_pair(kBlock, 2 * kBlock));
    EXPECT_EQ(reader.Position(), kBlock / 2 + 20000);
    // The next read re-acquires the right block.
    uint8_t next = 0;
    reader.ReadValue(next);
    EXPECT_EQ(next, data.bytes[kBlock / 2 + 20000]);
}

TEST(BlockStreamReaderTest, ReadPastTheRangeEndReportsOnceAndYieldsZeros)
{
    BlockedBytes data(64, 64);
    CountingMemoryCacher cacher(data.blocks, 64, 64);
    LogCapture messages;
    BlockStreamReader reader;
    // The object's range ends inside the block where it begins.
    reader.Begin(cacher, 8, 6);
    // The range covers bytes 8 to 14, so the second read would need 12 to 16 and fails although
    // the block has those bytes. The later two values start at 1 to prove that a failed read
    // overwrites its target with zero.
    uint32_t first = 0, second = 1, third = 1;
    reader.ReadValue(first);
    reader.ReadValue(second);
    reader.ReadValue(third);
    uint32_t expected;
    memcpy(&expected, data.bytes.data() + 8, 4);
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(third, 0u);
    EXPECT_TRUE(reader.HasFailed());
    EXPECT_EQ(messages.Count("The file 'none' is corrupted! Remove it and launch orvex again!"), 1);
    EXPECT_EQ(messages.Count(kOutOfBounds), 1);
}

TEST(BlockStreamReaderTest, AlignMovesOnlyToTheNextMultipleOfFour)
{
    BlockedBytes data(16, 16);
    CountingMemoryCacher cacher(data.blocks, 16, 16);
    BlockStreamReader reader;
    reader.Begin(cacher, 0, 16);
    reader.Align();
    EXPECT_EQ(reader.Position(), 0u);
    reader.Skip(5);
    reader.Align();
    EXPECT_EQ(reader.Position(), 8u);
    reader.Align();
    EXPECT_EQ(reader.Position(), 8u);
}

TEST(BlockStreamReaderTest, UntrustedCountLargerThanTheRemainingBytesFailsTheStream)
{
    BlockedBytes data(16, 16);
    CountingMemoryCacher cacher(data.blocks, 16, 16);
    LogCapture messages;
    BlockStreamReader reader;
    reader.Begin(cacher, 0, 16);
    // Four elements of 4 bytes use up the 16 bytes exactly, while five would need 20. A negative
    // count is refused as well, and this second refusal adds no further message.
    EXPECT_TRUE(reader.CheckCount(4, 4));
    EXPECT_FALSE(reader.CheckCount(5, 4));
    EXPECT_FALSE(reader.CheckCount(-1, 1));
    EXPECT_TRUE(reader.HasFailed());
    EXPECT_EQ(messages.Count(kOutOfBounds), 1);
}

TEST(BlockStreamWriterTest, ValuesCrossingBlockLimitsReadBackThroughTheMemoryBlocks)
{
    BlockMemoryCacheWriter cache(kMemTempAlloc);
    BlockStreamWriter writer;
    writer.Begin(cache);
    std::vector<uint8_t> filler(253, 0xAB);
    // The odd length makes the 8-byte value start at 253 and end at 261, away from any alignment.
    writer.Write(filler.data(), filler.size());
    const uint64_t wide = 0x0102030405060708ull;
    writer.WriteValue(wide);
    std::vector<uint8_t> large(600);
    std::iota(large.begin(), large.end(), uint8_t(0));
    writer.Write(large.data(), large.size());
    writer.Align();
    // The position is taken after aligning: 253 + 8 + 600 = 861, and three bytes of padding bring
    // it to 864.
    const size_t length = writer.Position();
    // Ending the writer must leave no block locked, and it comes before the blocks are handed to a
    // reader.
    ASSERT_TRUE(writer.End());
    EXPECT_EQ(length, 253u + 8 + 600 + 3);
    EXPECT_EQ(cache.LockCount(), 0);

    MemoryCacherReadBlocks cacher(cache.Blocks(), cache.TotalLength(), cache.BlockSize());
    BlockStreamReader reader;
    reader.Begin(cacher, 0, length);
    // Reads have to repeat the sizes and the order of the writes, including the final alignment,
    // because the stream holds no description of its contents.
    std::vector<uint8_t> readFiller(253);
    reader.Read(readFiller.data(), readFiller.size());
    uint64_t readWide = 0;
    reader.ReadValue(readWide);
    std::vector<uint8_t> readLarge(600);
    reader.Read(readLarge.data(), readLarge.size());
    reader.Align();
    EXPECT_EQ(readFiller, filler);
    EXPECT_EQ(readWide, wide);
    EXPECT_EQ(readLarge, large);
    EXPECT_EQ(reader.End(), length);
    EXPECT_FALSE(reader.HasFailed());
}

TEST(BlockStreamWriterTest, AlignOnAMultipleOfFourWritesNothing)
{
    BlockMemoryCacheWriter cache(kMemTempAlloc);
    BlockStreamWriter writer;
    writer.Begin(cache);
    writer.Align();
    EXPECT_EQ(writer.Position(), 0u);
    // One byte followed by an alignment gives three bytes of padding, so the position becomes 4.
    writer.WriteValue(uint8_t(1));
    writer.Align();
    EXPECT_EQ(writer.Position(), 4u);
    writer.End();
}

TEST(BlockMemoryCacheWriterTest, FinishingAt600BytesKeepsThreeBlocks)
{
    BlockMemoryCacheWriter cache(kMemTempAlloc);
    BlockStreamWriter writer;
    writer.Begin(cache);
    std::vector<uint8_t> bytes(600, 1);
    writer.Write(bytes.data(), bytes.size());
    writer.End();
    EXPECT_EQ(cache.BlockCount(), 3u);
    // The total counts the bytes written and not the room in the blocks.
    EXPECT_EQ(cache.TotalLength(), 600u);
    EXPECT_EQ(cache.SourceName(), "MemoryStream");
}

// A writer without one continuous piece of memory has no address to give, so the base class logs
// the call and returns null.
TEST(CacheWriterBaseTest, MemoryWriterHasNoAddressOfMemory)
{
    LogCapture messages;
    BlockMemoryCacheWriter cache(kMemTempAlloc);
    EXPECT_EQ(cache.GetAddressOfMemory(), nullptr);
    EXPECT_EQ(messages.Count("GetAddressOfMemory called on CacheWriterBase which does not support it"), 1);
}

class FileCacherReadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        CreateAsyncReadManager();
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/orvex-serialize-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        // Tears down in the reverse order of SetUp and removes the folder last, when nothing reads
        // from it any more.
        DestroyAsyncReadManager();
        DestroyFileSystem();
        std::filesystem::remove_all(m_Folder);
    }
    std::string m_Folder;
};

TEST_F(FileCacherReadTest, ReadsAFileAcrossBlocksAndDirectRanges)
{
    BlockedBytes data(3 * 7168 + 100, 7168);
    const std::string path = m_Folder + "/stream.bin";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the cacher opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.bytes.data()), data.bytes.size());
    std::vector<uint8_t> out(data.bytes.size() - 10);
    {
        FileCacherRead cacher(path.c_str(), 7168);
        EXPECT_EQ(cacher.TotalLength(), data.bytes.size());
        BlockStreamReader reader;
        reader.Begin(cacher, 0, data.bytes.size());
        uint16_t straddling = 0;
        // Byte 7167 is the last of the first block, so the two-byte value needs the second block
        // too. The seek to 10 afterwards moves backwards.
        reader.Seek(7167);
        reader.ReadValue(straddling);
        uint16_t expected;
        memcpy(&expected, data.bytes.data() + 7167, 2);
        EXPECT_EQ(straddling, expected);
        reader.Seek(10);
        reader.Read(out.data(), out.size());
        EXPECT_EQ(reader.End(), data.bytes.size());
        EXPECT_FALSE(reader.HasFailed());
    }
    // Compared after the cacher is gone, so the result must already lie complete in the caller's
    // buffer.
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.bytes.begin() + 10));
}

TEST_F(FileCacherReadTest, ADirectRangePastTheFileEndIsReportedAndStillRead)
{
    BlockedBytes data(100, 100);
    const std::string path = m_Folder + "/short.bin";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.bytes.data()), data.bytes.size());
    FileCacherRead cacher(path.c_str(), 7168);
    LogCapture messages;
    std::vector<uint8_t> out(40, 0);
    // Bytes 60 to 100 end exactly at the file's end, which is still allowed. In the second call
    // only 100 - 90 = 10 bytes remain for a request of 20, so the check logs its condition.
    cacher.ReadRange(out.data(), 60, 40);
    EXPECT_TRUE(messages.Lines().empty());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.bytes.begin() + 60));
    cacher.ReadRange(out.data(), 90, 20);
    EXPECT_EQ(messages.Count("m_FileSize - position < size"), 1);
    EXPECT_STREQ(cacher.SourceName().c_str(), PathToAbsolute(path.c_str()).c_str());
}

// A stream over 8 bytes of object data ("none" is the memory cacher's source name).
struct ImageStream
{
    explicit ImageStream(const ResourceImageSlots& slots)
    {
        stream.Begin(cacher, 0, data.size());
        stream.SetResourceImages(slots);
        stream.SetActiveResourceImage(kResourceImageDefault);
    }
    // Members are initialised in this order and each builds on the one before: block points into
    // data, and the cacher receives the address of block. The order must stay, and a copied object
    // would still point into the first one.
    std::vector<uint8_t> data = std::vector<uint8_t>(8);
    uint8_t* block = data.data();
    MemoryCacherReadBlocks cacher{&block, data.size(), data.size()};
    BlockStreamReader stream;
};

TEST(BlockStreamReaderTest, ResourceImageDataLiesInsideTheActiveImageOrFailsTheStream)
{
    TestResourceImage image(std::vector<uint8_t>(16, 7));
    struct Case
    {
        const char* what;
        size_t offset;
        size_t size;
        bool inside;
    };
    // Offset 16 with size 0 is the edge that passes and gives the address just behind the data. In
    // the last case 1 + SIZE_MAX wraps to 0, so a test of offset + size against 16 would let it
    // through; the size has to be compared with what remains.
    const Case cases[] = {
        {"the whole image", 0, 16, true},
        {"nothing at its end", 16, 0, true},
        {"one byte past its end", 8, 9, false},
        {"an offset past its end", 17, 0, false},
        {"a size that would wrap the offset", 1, SIZE_MAX, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case needs a stream of its own, since a failure stays set.
        ImageStream reader(image.Slots());
        LogCapture messages;
        const uint8_t* data = reader.stream.ResourceImageData(c.offset, c.size);
        EXPECT_EQ(data, c.inside ? image.Data() + c.offset : nullptr);
        EXPECT_EQ(reader.stream.HasFailed(), !c.inside);
        EXPECT_EQ(messages.Count("[Position out of bounds!]"), c.inside ? 0 : 1);
    }
}

TEST(BlockStreamReaderTest, ResourceImageDataWithoutALoadedImageIsReported)
{
    const ResourceImage streamed("mem:/object.assets.resS", true);
    ResourceImageSlots streamedOnly = {};
    streamedOnly[kResourceImageDefault] = &streamed;
    // The first set has no image in its slots, the second holds one marked as streamed. Both give
    // null and a message, but unlike a bad offset they leave the stream usable.
    for (const ResourceImageSlots& slots : {ResourceImageSlots{}, streamedOnly})
    {
        ImageStream reader(slots);
        LogCapture messages;
        EXPECT_EQ(reader.stream.ResourceImageData(0, 0), nullptr);
        EXPECT_EQ(messages.Count("Resource image for 'none' couldn't be loaded!"), 1);
        EXPECT_FALSE(reader.stream.HasFailed());
    }
}
} // namespace
