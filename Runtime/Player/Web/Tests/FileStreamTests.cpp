/*
 * Feeds web file bodies to the streams that unpack them and checks the members, the error text and
 * what stays on disk. A body is a directory of names, offsets and sizes followed by the members'
 * data, and it arrives in arbitrary chunks through ProcessData. Complete ends the download; after
 * it a CRC mismatch is reported, and a disk cache stream has its members in the cache entry.
 * Stored bodies need SetExpectedSize first, while compressed ones bring their size in the LZMA
 * header. Failures are read from GetError, which is empty as long as all is well.
 */
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/Tests/FilesTestFixture.h"
#include "Runtime/Player/Web/DownloadCache.h"
#include "Runtime/Player/Web/FileStream.h"
#include "Runtime/Player/Web/Tests/WebFileFixtures.h"
#include "TestSupport/FakeLocalFileSystemHost.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

using namespace webfixtures;

namespace
{
class FileStreamTest : public FilesTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first; the memory file system is then mounted because the
        // streams that don't use the cache unpack to "mem:/" paths.
        FilesTest::SetUp();
        MountMemory();
    }

    // Passes the bytes on in order, the last chunk being whatever is left. The chunk size must not
    // be zero, or the loop would never advance.
    static void Feed(FileStream& stream, const Bytes& bytes, size_t chunkSize)
    {
        for (size_t at = 0; at < bytes.size(); at += chunkSize)
            stream.ProcessData(bytes.data() + at, std::min(chunkSize, bytes.size() - at));
    }

    template<class Stream>
    static std::string ReadMember(const Stream& stream, const std::string& name)
    {
        // The result of the read isn't checked here; callers compare the text with what they
        // expect.
        std::string text;
        ReadStringFromFile(text, (stream.GetDestination() + "/" + name).c_str());
        return text;
    }

    // The expected CRC runs over the members' data in directory order. Names, offsets and sizes
    // don't enter into it.
    static uint32_t MembersCRC(const std::vector<Member>& members)
    {
        uint32_t crc = CRC32Begin();
        for (const Member& member : members)
            crc = CRC32Update(crc, member.data.data(), member.data.size());
        return CRC32Finish(crc);
    }
};

// "a//b" is there for its doubled slash, which is collapsed on extraction, and "dir/sub/c" for
// folders that have to be made on the way.
const std::vector<Member> kMembers = {
    {"CAB-1234", Pattern(600 * 1024, 1)}, // spans three decoded chunks
    {"a//b", "small"},
    {"dir/sub/c", Pattern(5000, 2)},
};

TEST_F(FileStreamTest, CompressedBodyIsExtractedWhateverTheChunkSize)
{
    Bytes compressed = Compress(MakeBody(kMembers));
    // 13 bytes is exactly the LZMA header, so the first of those chunks holds no compressed data
    // at all; the last size passes everything in one call.
    for (size_t chunkSize : {size_t(13), size_t(1000), size_t(131072), compressed.size()})
    {
        SCOPED_TRACE(chunkSize);
        std::string destination;
        {
            CompressedFileStreamMemory stream;
            stream.SetExpectedCRC(MembersCRC(kMembers));
            Feed(stream, compressed, chunkSize);
            stream.Complete();
            ASSERT_EQ(stream.GetError(), "");
            // No size was set on this stream: the expected size comes from the header that
            // Compress wrote.
            EXPECT_EQ(stream.GetProcessedSize(), stream.GetExpectedSize());
            destination = stream.GetDestination();
            // The folder takes the name of the first member here. A body that starts with a member
            // called "first" gets a generated name instead, as a later test shows.
            EXPECT_EQ(destination, "mem:/CAB-1234");
            // Compared inside EXPECT_TRUE so that a failure doesn't print 600 KiB of data.
            EXPECT_TRUE(ReadMember(stream, "CAB-1234") == kMembers[0].data);
            EXPECT_EQ(ReadMember(stream, "a/b"), "small");
            EXPECT_TRUE(ReadMember(stream, "dir/sub/c") == kMembers[2].data);
            EXPECT_EQ(stream.GetDirectory()[1].fullPath, "mem:/CAB-1234/a/b");
        }
        // The stream went out of scope above and deleted its members, which is why the destination
        // was copied.
        EXPECT_FALSE(DirectoryExists(destination.c_str()));
    }
}

TEST_F(FileStreamTest, CompressedHeaderAndDataErrors)
{
    Bytes compressed = Compress(MakeBody(kMembers));
    Bytes corrupt = compressed;
    corrupt[13] = 0xFF; // the range coder's first byte is always 0
    // A dictionary beyond what we allocate, for a body of unknown size.
    Bytes greedy = compressed;
    // Five property bytes, then the size. The dictionary size is little-endian, so 00 00 00 40
    // asks for 0x40000000 bytes, 1 GiB, and eight bytes of 0xFF mean that the size is unknown.
    // Error 2 in the expected text is the SDK's SZ_ERROR_MEM.
    const uint8_t greedyHeader[13] = {0x5d, 0, 0, 0, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::copy(greedyHeader, greedyHeader + 13, greedy.begin());
    struct Case
    {
        const Bytes* bytes;
        size_t firstChunk;
        const char* error;
    } cases[] = {
        {&compressed, 12, "Invalid Orvex Web File (LZMA header to short, got 12, needed 13)."},
        {&corrupt, corrupt.size(), "Invalid Orvex Web File (Decompression Failure)."},
        {&greedy, greedy.size(), "Invalid Orvex Web File (Couldn't Decode LZMA Header, Error 2, props: 5d00000040)"},
    };
    for (const Case& c : cases)
    {
        CompressedFileStreamMemory stream;
        // The 12-byte case fails at once: the header must be whole in the first chunk and isn't
        // gathered from several.
        stream.ProcessData(c.bytes->data(), c.firstChunk);
        EXPECT_EQ(stream.GetError(), c.error);
        // Later chunks change nothing once the stream failed.
        stream.ProcessData(compressed.data(), compressed.size());
        stream.Complete();
        EXPECT_EQ(stream.GetError(), c.error);
    }
}

TEST_F(FileStreamTest, CrcIsCheckedUnlessItIsZero)
{
    Bytes compressed = Compress(MakeBody(kMembers));
    const std::string mismatch = "CRC Mismatch. Provided 1234abcd, calculated " +
                                 std::string(Format("%x", MembersCRC(kMembers)).c_str()) +
                                 " from downloaded data. Will not load AssetBundle";
    // Zero turns the check off, the second value matches, and the third is the one that must be
    // reported.
    for (uint32_t crc : {0u, MembersCRC(kMembers), 0x1234abcdu})
    {
        SCOPED_TRACE(crc);
        CompressedFileStreamMemory stream;
        stream.SetExpectedCRC(crc);
        stream.ProcessData(compressed.data(), compressed.size());
        stream.Complete();
        EXPECT_EQ(stream.GetError(), crc == 0x1234abcdu ? mismatch : "");
        // A mismatch leaves the members written.
        EXPECT_EQ(ReadMember(stream, "a/b"), "small");
    }
}

// A member of 600 KiB behind a small one, fed as three chunks that each end
// inside it: it stays open until the third.
TEST_F(FileStreamTest, MemberSpanningThreeChunksIsClosedAfterTheLast)
{
    const std::string big = Pattern(600 * 1024, 4);
    Bytes body = MakeBody({{"head", "h"}, {"big", big}});
    // The directory takes 4 + 13 + 12 = 29 bytes and "h" one more, so "big" starts at 30 and the
    // chunks end at 1030, 307230 and 614430.
    const size_t bigStart = body.size() - big.size();
    UncompressedFileStream stream;
    stream.SetExpectedSize(body.size());
    size_t at = 0;
    for (size_t end : {bigStart + 1000, bigStart + 300 * 1024, body.size()})
    {
        SCOPED_TRACE(end);
        stream.ProcessData(body.data() + at, end - at);
        at = end;
        ASSERT_EQ(stream.GetError(), "");
        // fullPath is filled in only when a member is completely written, so it tells whether
        // "big" is still open.
        EXPECT_EQ(stream.GetDirectory()[1].fullPath.empty(), end != body.size());
    }
    EXPECT_TRUE(ReadMember(stream, "big") == big);
}

TEST_F(FileStreamTest, StoredBodySplitInsideTheDirectory)
{
    Bytes body = MakeBody({{"first", "0123456789"}, {"second", "abc"}});
    UncompressedFileStream stream;
    stream.SetExpectedSize(body.size());
    // The body has 33 directory bytes and 13 data bytes, 46 in all. The first 10 bytes are the
    // count and "first" with its terminator, so the chunk ends just before that member's offset.
    stream.ProcessData(body.data(), 10);
    EXPECT_EQ(stream.GetError(), "");
    EXPECT_EQ(stream.GetDestination(), "");
    // The rest of the directory and the start of the first member.
    stream.ProcessData(body.data() + 10, body.size() - 15);
    EXPECT_EQ(stream.GetError(), "");
    // 41 bytes have arrived, which is 8 of the 10 bytes of "first", so it is still open.
    EXPECT_EQ(stream.GetDirectory()[0].fullPath, "");
    stream.ProcessData(body.data() + body.size() - 5, 5);
    // A chunk that starts exactly at the expected size writes nothing; once
    // past it, chunks are dropped with a log message.
    stream.ProcessData(body.data(), 4);
    LogCapture log;
    stream.ProcessData(body.data(), 4);
    EXPECT_TRUE(log.Contains("Processing more than expected, " + std::to_string(body.size() + 4) + " < " +
                             std::to_string(body.size())));
    // The chunk that began at 46 was counted, giving 50; the dropped one was not.
    EXPECT_EQ(stream.GetProcessedSize(), body.size() + 4);
    stream.Complete();
    EXPECT_EQ(stream.GetError(), "");
    EXPECT_EQ(stream.GetDestination(), "mem:/OrvexWebStream-1");
    EXPECT_EQ(ReadMember(stream, "first"), "0123456789");
    EXPECT_EQ(ReadMember(stream, "second"), "abc");
}

// Two members listed with overlapping ranges, [d, d + 8) and [d + 4, d + 12).
Bytes OverlappingBody()
{
    // Each directory entry takes 1 + 1 + 4 + 4 = 10 bytes, so the data starts at d = 24 and the
    // body is 36 bytes long.
    Bytes body;
    PutU32(body, 2);
    PutText(body, "a");
    PutU32(body, 4 + 2 * 10);
    PutU32(body, 8);
    PutText(body, "b");
    PutU32(body, 4 + 2 * 10 + 4);
    PutU32(body, 8);
    std::string data = "0123456789AB";
    body.insert(body.end(), data.begin(), data.end());
    return body;
}

TEST_F(FileStreamTest, OverlappingMembersAreWrittenOrRefusedButNeverLoop)
{
    Bytes body = OverlappingBody();
    {
        // With all the data in one chunk, both ranges can be served from it, although they share
        // four bytes.
        UncompressedFileStream whole;
        whole.SetExpectedSize(body.size());
        whole.ProcessData(body.data(), body.size());
        EXPECT_EQ(whole.GetError(), "");
        EXPECT_EQ(ReadMember(whole, "a"), "01234567");
        EXPECT_EQ(ReadMember(whole, "b"), "456789AB");
    }
    // Split inside "a": "b" misses bytes while "a" is open.
    UncompressedFileStream split;
    split.SetExpectedSize(body.size());
    // The first chunk ends at 30, inside "a" at [24, 32). "b" starts at 28, so two of its bytes
    // have gone by before "a" is finished and can't be had from the second chunk.
    split.ProcessData(body.data(), body.size() - 6);
    split.ProcessData(body.data() + body.size() - 6, 6);
    EXPECT_EQ(split.GetError(), "Invalid Orvex Web File (Overlapping members).");
    // The refusal of "b" doesn't undo "a", which got its last two bytes from the second chunk.
    EXPECT_EQ(ReadMember(split, "a"), "01234567");
}

TEST_F(FileStreamTest, DirectoryThatDoesNotFitTheBodyIsRefused)
{
    const char* name = "web-member-outside-of-the-data";
    Bytes body = MakeBody({{name, "xyz"}});
    UncompressedFileStream stream;
    // One byte less than the body needs, so the last byte of "xyz" falls outside. The chunk below
    // ends with the directory, which shows that the check is made before member data arrives.
    stream.SetExpectedSize(body.size() - 1);
    stream.ProcessData(body.data(), body.size() - 3);
    EXPECT_EQ(stream.GetError(), "Invalid Orvex Web File (Member outside of the data).");
    EXPECT_EQ(stream.GetDestination(), "");
    // Later chunks must not write the member anywhere, least of all beside the program.
    stream.ProcessData(body.data() + body.size() - 3, 3);
    EXPECT_FALSE(FileExists(name));
}

// A directory whose last name never ends would keep every byte of the body
// and be read again with each chunk.
TEST_F(FileStreamTest, DirectoryThatNeverEndsIsRefused)
{
    Bytes body;
    PutU32(body, 1);
    // After the count there are only 'n' bytes and no terminator. A directory of exactly
    // kMaxWebFileDirectoryBytes so far is still tolerated; one more byte is not.
    body.resize(kMaxWebFileDirectoryBytes + 1, 'n');
    UncompressedFileStream stream;
    stream.SetExpectedSize(body.size() + 1000);
    stream.ProcessData(body.data(), body.size() - 1);
    EXPECT_EQ(stream.GetError(), "");
    stream.ProcessData(body.data() + body.size() - 1, 1);
    EXPECT_EQ(stream.GetError(), "Invalid Orvex Web File (Directory too large).");
}

// An empty member between two others: wherever a chunk ends, it is created
// empty and counts as written.
const std::vector<Member> kWithEmptyMember = {{"first", "0123"}, {"empty", ""}, {"last", "abc"}};

// The ASSERTs end only this helper, so a caller goes on with its own checks after a failure.
void ExpectEmptyMemberExtracted(const FileStream& stream, const std::string& folder)
{
    ASSERT_EQ(stream.GetError(), "");
    ASSERT_EQ(stream.GetDirectory().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        const std::string path = folder + "/" + kWithEmptyMember[i].name;
        EXPECT_EQ(stream.GetDirectory()[i].fullPath, path);
        // Starts with other text, so that a read which leaves it alone can't pass for an empty
        // member.
        std::string text = "not read";
        EXPECT_TRUE(ReadStringFromFile(text, path.c_str())) << path;
        EXPECT_EQ(text, kWithEmptyMember[i].data);
    }
}

TEST_F(FileStreamTest, EmptyMemberIsCreatedInMemoryWhereverAChunkEnds)
{
    Bytes body = MakeBody(kWithEmptyMember);
    // The body is 52 bytes long, and the sizes from 1 to 52 put a chunk's end at each offset,
    // including 49, where both "empty" and "last" start.
    for (size_t chunkSize = 1; chunkSize <= body.size(); ++chunkSize)
    {
        SCOPED_TRACE(chunkSize);
        UncompressedFileStream stream;
        stream.SetExpectedSize(body.size());
        stream.SetExpectedCRC(MembersCRC(kWithEmptyMember));
        Feed(stream, body, chunkSize);
        stream.Complete();
        ExpectEmptyMemberExtracted(stream, stream.GetDestination());
    }
    // Small input chunks decode into small output chunks.
    Bytes compressed = Compress(body);
    for (size_t chunkSize : {size_t(13), size_t(14), size_t(15), compressed.size()})
    {
        SCOPED_TRACE(chunkSize);
        std::string destination;
        {
            CompressedFileStreamMemory stream;
            stream.SetExpectedCRC(MembersCRC(kWithEmptyMember));
            Feed(stream, compressed, chunkSize);
            stream.Complete();
            destination = stream.GetDestination();
            ExpectEmptyMemberExtracted(stream, destination);
        }
        // The stream's destructor has to delete the empty member as well as those with data.
        EXPECT_FALSE(FileExists((destination + "/empty").c_str()));
    }
}

class FileStreamCacheTest : public FileStreamTest
{
protected:
    static constexpr const char* kURL = "http://host/files/bundle.data";

    std::string Root() const { return TempPath("OrvexCache"); }
    // The folder where a committed download of kURL must end up. It follows from the file name in
    // the URL and the version, so tests can look there without asking the stream.
    static std::string EntryFolder(DownloadCache& cache)
    {
        return cache.GetEntryPath(GetCacheEntryName(kURL, Hash128()), false);
    }
};

TEST_F(FileStreamCacheTest, EmptyMemberIsCommittedToTheCache)
{
    Bytes body = MakeBody(kWithEmptyMember);
    Bytes compressed = Compress(body);
    // Both passes use the same root and URL, so the compressed one finds the entry committed by
    // the stored one and has to replace it.
    for (bool stored : {true, false})
    {
        SCOPED_TRACE(stored);
        DownloadCache cache(Root());
        cache.WaitForIndex();
        FakeLocalFileSystemHost host;
        std::unique_ptr<FileStream> stream;
        if (stored)
        {
            auto uncompressed = std::make_unique<UncompressedFileStreamDiskCache>(cache, kURL, Hash128());
            // Set through the concrete type before the pointer is moved into the base type; the
            // compressed stream takes its size from the header.
            uncompressed->SetExpectedSize(body.size());
            stream = std::move(uncompressed);
        }
        else
            stream = std::make_unique<CompressedFileStreamDiskCache>(cache, kURL, Hash128());
        const Bytes& bytes = stored ? body : compressed;
        // Stored: a chunk ends at the empty member's offset; compressed: the
        // header and one byte come first.
        const size_t split = stored ? body.size() - 3 : 14;
        stream->ProcessData(bytes.data(), split);
        stream->ProcessData(bytes.data() + split, bytes.size() - split);
        stream->Complete();
        const std::string entry = EntryFolder(cache);
        ExpectEmptyMemberExtracted(*stream, entry);
        int32_t time = 0;
        std::vector<std::string> names;
        ASSERT_TRUE(ReadCacheEntryInfo(entry, time, &names));
        EXPECT_EQ(names, (std::vector<std::string>{"first", "empty", "last"}));
        // Each member is marked excluded from backup where it now lies.
        for (const Member& member : kWithEmptyMember)
        {
            // The path is the one inside the entry, not the one in the temporary folder where the
            // member was first written.
            const FakeLocalFileSystemHost::Exclusion exclusion = {entry + "/" + member.name, true};
            EXPECT_NE(std::find(host.exclusions.begin(), host.exclusions.end(), exclusion), host.exclusions.end())
                << member.name;
        }
        stream.reset();
        EXPECT_TRUE(FileExists((entry + "/empty").c_str())) << "committed members belong to the cache";
    }
}

TEST_F(FileStreamCacheTest, CrcMismatchCommitsNothing)
{
    DownloadCache cache(Root());
    cache.WaitForIndex();
    Bytes body = MakeBody(kWithEmptyMember);
    std::string temporary;
    {
        UncompressedFileStreamDiskCache stream(cache, kURL, Hash128());
        stream.SetExpectedSize(body.size());
        // Flipping one bit is sure to give a value other than the right one.
        stream.SetExpectedCRC(MembersCRC(kWithEmptyMember) ^ 1);
        stream.ProcessData(body.data(), body.size());
        stream.Complete();
        EXPECT_EQ(stream.GetError().rfind("CRC Mismatch. Provided ", 0), 0u) << stream.GetError();
        // Still the temporary folder, as nothing was moved. The name is kept to check below that
        // the destructor deletes it.
        temporary = stream.GetDestination();
        EXPECT_EQ(ReadText(temporary + "/first"), "0123") << "the members stay in the temporary folder";
        EXPECT_FALSE(DirectoryExists(EntryFolder(cache).c_str()));
        EXPECT_TRUE(cache.GetIndexPaths().empty());
    }
    EXPECT_FALSE(DirectoryExists(temporary.c_str()));
}

TEST_F(FileStreamCacheTest, CacheFailuresAreReportedThroughTheErrorText)
{
    // Each row reaches a different step of the commit. The limit of 4 is less than the 22-byte
    // body, and the member "__info/CAB-1" makes a folder where the entry's info file has to be
    // written.
    struct Case
    {
        const char* error;
        uint64_t byteLimit;
        const char* memberName;
    } cases[] = {
        {"Couldn't remove existing cached file.", INT64_MAX, "CAB-1"},
        {"Not enough space in cache to write file.", 4, "CAB-1"},
        {"Couldn't create cache directory!", INT64_MAX, "CAB-1"},
        {"Couldn't write cache header file.", INT64_MAX, "__info/CAB-1"},
        {"Couldn't move cache data into place.", INT64_MAX, "CAB-1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        // Each case starts from an empty root, so that what one failure leaves behind can't cause
        // the next.
        std::filesystem::remove_all(Root());
        std::filesystem::create_directories(Root());
        DownloadCache cache(Root(), c.byteLimit);
        cache.WaitForIndex();
        const std::string entry = EntryFolder(cache);
        // A std::string, so that the comparisons below compare text and not pointers.
        const std::string error = c.error;
        if (error == "Couldn't remove existing cached file.")
        {
            // An earlier entry holding a path too long for the file system
            // layer: it cannot be deleted, whoever runs the test.
            std::filesystem::path deep = entry;
            // Six levels add 6 * 201 = 1206 characters to the path, while each single name stays
            // short enough to be created. This happens after the index scan, so the entry isn't in
            // the index.
            for (int level = 0; level < 6; ++level)
                deep /= std::string(200, 'd');
            std::filesystem::create_directories(deep);
        }
        // Done once the cache is constructed and before the stream needs a folder under Temp; the
        // plain file in that place makes creating it fail.
        if (error == "Couldn't create cache directory!")
            WriteText(Root() + "/Temp", "not a folder");

        Bytes named = MakeBody({{c.memberName, "data"}});
        UncompressedFileStreamDiskCache stream(cache, kURL, Hash128());
        stream.SetExpectedSize(named.size());
        stream.ProcessData(named.data(), named.size());
        // Another download of the same file was committed meanwhile.
        if (error == "Couldn't move cache data into place.")
            std::filesystem::create_directories(entry + "/CAB-1");
        // In the last case the entry folder has appeared since the data was processed and isn't
        // empty, so the move can't take its place.
        stream.Complete();
        EXPECT_EQ(stream.GetError(), c.error);
        // Whichever step failed, the index must not list an entry that was never completed.
        EXPECT_TRUE(cache.GetIndexPaths().empty());
    }
}

// One buffer is kept for reuse: a second request while it is taken gets other memory, and once it
// is freed the next request gets the same address again. Sizes of zero or above the cap give null.
TEST(LzmaMemory, DictionaryCapAndSharedBuffer)
{
    EXPECT_EQ(AllocateLzmaMemory(kMaxLzmaDictionarySize + 1), nullptr);
    EXPECT_EQ(AllocateLzmaMemory(0), nullptr);
    void* shared = AllocateLzmaMemory(8 << 20);
    void* second = AllocateLzmaMemory(8 << 20);
    ASSERT_NE(shared, nullptr);
    EXPECT_NE(second, shared);
    FreeLzmaMemory(shared);
    EXPECT_EQ(AllocateLzmaMemory(8 << 20), shared);
    FreeLzmaMemory(shared);
    // FreeLzmaMemory takes both kinds of pointer, the shared buffer and the separate allocation.
    FreeLzmaMemory(second);
}
} // namespace
