/*
 * Checks the functions that read a web file's header and directory from bytes and choose the
 * folder for its members. Header and body bytes are built in memory and parsed from cut, damaged
 * or complete ranges, so each result can be tied to an exact number of bytes. The fixture mounts a
 * memory file system because the folder test creates directories under mem:/ and looks them up
 * again.
 */
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/Tests/FilesTestFixture.h"
#include "Runtime/Player/Web/FileStream.h"
#include "Runtime/Player/Web/Tests/WebFileFixtures.h"
#include "Runtime/Player/Web/WebFile.h"

#include <gtest/gtest.h>

using namespace webfixtures;

namespace
{
int Parse(WebFileHeader& header, const Bytes& bytes, size_t length)
{
    return ParseWebFileHeader(header, bytes.data(), bytes.data() + length);
}

TEST(WebFileHeader, EveryPrefixNeedsMoreDataUntilTheWholeHeaderIsThere)
{
    // A download that has received nothing has no buffer at all.
    WebFileHeader nothing;
    EXPECT_EQ(ParseWebFileHeader(nothing, nullptr, nullptr), kWebFileHeaderNeedsMoreData);
    for (uint32_t version : {1u, 2u, 3u})
    {
        SCOPED_TRACE(version);
        Bytes bytes = MakeHeader({"OrvexWeb", version, 1, {100, 200}, 500});
        WebFileHeader header;
        for (size_t length = 0; length < bytes.size(); ++length)
            ASSERT_EQ(Parse(header, bytes, length), kWebFileHeaderNeedsMoreData) << length;
        ASSERT_EQ(Parse(header, bytes, bytes.size()), kWebFileHeaderComplete);
        EXPECT_TRUE(header.complete);
        EXPECT_TRUE(header.compressed);
        EXPECT_EQ(header.streamVersion, version);
        EXPECT_EQ(header.firstVersion, "5.x");
        EXPECT_EQ(header.headerSize, bytes.size());
        EXPECT_EQ(header.levelsBeforeStreaming, 1u);
        EXPECT_EQ(header.levels, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 100}, {1, 200}}));
        // Version 1 has no such field and parses as zero; from version 2 the value counts the
        // header as well as the 500 bytes after it.
        EXPECT_EQ(header.completeFileSize, version == 1 ? 0u : bytes.size() + 500);
    }
}

TEST(WebFileHeader, InvalidHeadersAreRefusedAtOnce)
{
    Bytes image = {0x89, 'P', 'N', 'G', 0, 0, 0, 0};
    // Three levels are wanted before streaming but the table has two. Equal counts, as in the
    // cases further down (0 of 0 and 2 of 2), are accepted.
    Bytes tooManyBeforeStreaming = MakeHeader({"OrvexRaw", 2, 3, {10, 20}});
    for (const Bytes* bytes : {&image, &tooManyBeforeStreaming})
    {
        WebFileHeader header;
        EXPECT_EQ(Parse(header, *bytes, bytes->size()), kWebFileHeaderInvalid);
        EXPECT_FALSE(header.complete);
    }

    WebFileHeader header;
    Bytes noLevels = MakeHeader({"OrvexRaw", 2, 0, {}});
    EXPECT_EQ(Parse(header, noLevels, noLevels.size()), kWebFileHeaderComplete);
    EXPECT_FALSE(header.compressed);
    Bytes equal = MakeHeader({"OrvexRaw", 1, 2, {10, 20}});
    EXPECT_EQ(Parse(header, equal, equal.size()), kWebFileHeaderComplete);
}

// Sizes and counts that the bytes received so far cannot back wait for more
// bytes, as any short header does, and allocate nothing meanwhile.
TEST(WebFileHeader, SizesBeyondTheReceivedBytesWaitForMore)
{
    // A header size of 0x03000000 bytes, larger than a download block.
    Bytes huge = MakeHeader({"OrvexRaw", 2, 0, {}});
    // From the end back lie four bytes each for the complete size, the level count, the levels
    // before streaming and the header size, so this is the header size's second byte: 3 << 16 is
    // 196608, above the 131072 bytes of a block.
    huge[huge.size() - 15] = 0x03;
    // A level count of 0x10000001.
    Bytes levels = MakeHeader({"OrvexRaw", 2, 0, {10}});
    levels[levels.size() - 16] = 0x10;
    for (const Bytes* bytes : {&huge, &levels})
    {
        WebFileHeader header;
        EXPECT_EQ(Parse(header, *bytes, bytes->size()), kWebFileHeaderNeedsMoreData);
        EXPECT_FALSE(header.complete);
        EXPECT_TRUE(header.levels.empty());
    }
}

class WebFileTest : public FilesTest
{
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        MountMemory();
    }
};

TEST_F(WebFileTest, DirectoryIsReadOnceCompleteWithNormalisedNames)
{
    Bytes body = MakeBody({{"a//b", "1"}, {"x/./y/../z", "22"}, {"CAB-1234", ""}});
    // The members hold 1, 2 and 0 bytes, so the directory ends three bytes before the body does.
    // Its last entry closes with a NUL, a four-byte offset and a four-byte size: cutting 9 bytes
    // removes all three, cutting 1 leaves the size short.
    size_t directoryEnd = body.size() - 3;
    UncompressedFileStream stream;
    // The last name without its NUL, then its size cut off.
    for (size_t length : {directoryEnd - 9, directoryEnd - 1})
    {
        EXPECT_EQ(ReadWebFileDirectory(stream, body.data(), length), kWebFileDirectoryIncomplete);
        EXPECT_EQ(stream.GetError(), "Invalid Orvex Web File (Can't read Directory).");
    }
    // A complete read leaves the error text alone, so the text of the failed attempts is cleared
    // here.
    stream.SetError("");
    ASSERT_EQ(ReadWebFileDirectory(stream, body.data(), directoryEnd), kWebFileDirectoryComplete);
    EXPECT_EQ(stream.GetError(), "");
    const auto& directory = stream.GetDirectory();
    ASSERT_EQ(directory.size(), 3u);
    EXPECT_EQ(directory[0].name, "a/b");
    EXPECT_EQ(directory[1].name, "x/z");
    EXPECT_EQ(directory[1].start, directoryEnd + 1);
    EXPECT_EQ(directory[1].end, directoryEnd + 3);
}

TEST_F(WebFileTest, MemberNamesOutsideTheFolderAreRefused)
{
    // The last three do not leave the folder but name nothing inside it; a/../../x drops below it
    // at the second step up.
    for (const char* name : {"/etc/passwd", "\\x", "../x", "a/../../x", "a\\..\\..\\x", "mem:/x", "", ".", "a/.."})
    {
        SCOPED_TRACE(name);
        Bytes body = MakeBody({{name, "x"}});
        UncompressedFileStream stream;
        EXPECT_EQ(ReadWebFileDirectory(stream, body.data(), body.size()), kWebFileDirectoryInvalid);
        EXPECT_EQ(stream.GetError(), "Invalid Orvex Web File (Bad member name).");
    }
}

TEST_F(WebFileTest, MemberFolderIsNamedAfterABundleMarkerWhenFree)
{
    Bytes bundle = MakeBody({{"CAB-1234", "x"}});
    Bytes other = MakeBody({{"sharedassets0.assets", "x"}});
    UncompressedFileStream first, second, third;
    ReadWebFileDirectory(first, bundle.data(), bundle.size());
    ReadWebFileDirectory(second, bundle.data(), bundle.size());
    ReadWebFileDirectory(third, other.data(), other.size());
    EXPECT_EQ(CreateUniqueMemberFolder(first, "mem:/"), "mem:/CAB-1234");
    // The bundle's own name is taken by now, so the numbered names start; the third stream has no
    // marker and finds number 1 taken.
    EXPECT_EQ(CreateUniqueMemberFolder(second, "mem:/"), "mem:/OrvexWebStream-1");
    EXPECT_EQ(CreateUniqueMemberFolder(third, "mem:/"), "mem:/OrvexWebStream-2");
    EXPECT_TRUE(DirectoryExists("mem:/CAB-1234"));
}
} // namespace
