/*
 * Drives whole web streams: each test builds a file in memory, feeds it in one or more ranges,
 * lets it be decoded and looks at the stream's state and the member files it wrote. A stored file
 * given in one final range is extracted on the calling thread, so tests that want the decoding
 * thread for it split off the first five bytes. Level counts move only when UpdateAllWebStreams or
 * WaitForDecoding runs, so one of them comes before such checks. Streams are reference counted,
 * and the last Release also removes members that were not committed to the cache.
 */
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/AssetBundleFileSystem.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/FileSystemEntry.h"
#include "Runtime/Files/Tests/FilesTestFixture.h"
#include "Runtime/Player/Web/ArchiveMembers.h"
#include "Runtime/Player/Web/DownloadCache.h"
#include "Runtime/Player/Web/Tests/WebFileFixtures.h"
#include "Runtime/Player/Web/WebStream.h"

#include <gtest/gtest.h>

using namespace webfixtures;

namespace
{
class WebStreamTest : public FilesTest
{
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        MountMemory();
    }

    // The stream comes with one reference, which the test gives back through Release; that call
    // joins the thread and deletes the stream.
    static WebStream* NewStream(uint32_t crc = 0)
    {
        WebStream* stream = new WebStream(crc);
        stream->Retain();
        return stream;
    }

    // A compressed file whose first level ends with the small first member
    // and whose second level ends with the whole body.
    static Bytes CompressedFile(uint32_t levelsBeforeStreaming, bool withLevels = true)
    {
        Bytes body = MakeBody({{"CAB-1", "first"}, {"second", Pattern(300 * 1024, 3)}});
        // Level ends count decoded bytes from the start of the body. The first is the body without
        // the 300 KiB of the second member, so the directory plus the five bytes of CAB-1.
        std::vector<uint32_t> levelEnds;
        if (withLevels)
            levelEnds = {uint32_t(body.size() - 300 * 1024), uint32_t(body.size())};
        Bytes compressed = Compress(body);
        Bytes file = MakeHeader({"OrvexWeb", 2, levelsBeforeStreaming, levelEnds, uint32_t(compressed.size())});
        file.insert(file.end(), compressed.begin(), compressed.end());
        return file;
    }

    static Bytes StoredFile(uint32_t version, const std::vector<Member>& members)
    {
        Bytes body = MakeBody(members);
        Bytes file = MakeHeader({"OrvexRaw", version, 1, {uint32_t(body.size())}, uint32_t(body.size())});
        file.insert(file.end(), body.begin(), body.end());
        return file;
    }

    // The member where the stream says it wrote it; empty until it is complete.
    static std::string MemberPath(WebStream& stream, const std::string& name)
    {
        FileStream& files = *stream.GetFileStream();
        // The decoding thread may still be filling in fullPath, so the path is copied out under
        // the lock.
        MutexLock lock(files.GetDirectoryMutex());
        for (const WebFileEntry& entry : files.GetDirectory())
            if (entry.name == name)
                return entry.fullPath;
        return std::string();
    }

    static std::string ReadMember(WebStream& stream, const char* name)
    {
        std::string text;
        ReadStringFromFile(text, MemberPath(stream, name).c_str());
        return text;
    }
};

TEST_F(WebStreamTest, CompressedFileInOneFinalRangeIsDecodedOnItsThread)
{
    Bytes file = CompressedFile(1);
    ASSERT_GT(file.size(), 2 * kWebStreamBlockSize);
    WebStream* stream = NewStream();
    stream->Feed(file.data(), file.size(), true);
    // Joins the thread and then counts the levels; without that count the stream would be finished
    // but not ready.
    stream->WaitForDecoding();
    ASSERT_FALSE(stream->HasError()) << stream->GetErrorText();
    EXPECT_TRUE(stream->IsFinished());
    EXPECT_TRUE(stream->IsReady());
    EXPECT_EQ(stream->GetLevelsComplete(), 2u);
    EXPECT_EQ(ReadMember(*stream, "CAB-1"), "first");
    EXPECT_EQ(ReadMember(*stream, "second").size(), 300u * 1024);
    stream->Release();
    EXPECT_FALSE(DirectoryExists("mem:/CAB-1"));
}

TEST_F(WebStreamTest, ReadyOnceTheLeadingLevelsAreDecodedUnlessACrcIsExpected)
{
    Bytes file = CompressedFile(1);
    for (uint32_t crc : {0u, 1u})
    {
        SCOPED_TRACE(crc);
        WebStream* stream = NewStream(crc);
        // Two full blocks: the first level lies in the first one.
        stream->Feed(file.data(), 2 * kWebStreamBlockSize, false);
        // Decoding runs at its own pace, so the update is repeated until it sees the level; the
        // bound keeps a stuck stream from hanging the test.
        for (int wait = 0; wait < 1000 && stream->GetLevelsComplete() == 0; ++wait)
        {
            UpdateAllWebStreams();
            Thread::Sleep(0.01);
        }
        EXPECT_EQ(stream->GetLevelsComplete(), 1u);
        // The one leading level is complete in both passes, but an expected CRC holds readiness
        // back until the whole file is finished.
        EXPECT_EQ(stream->IsReady(), crc == 0);
        stream->Feed(file.data() + 2 * kWebStreamBlockSize, file.size() - 2 * kWebStreamBlockSize, true);
        stream->WaitForDecoding();
        // A wrong CRC fails the stream, which then answers ready.
        EXPECT_EQ(stream->HasError(), crc != 0);
        EXPECT_TRUE(stream->IsReady());
        stream->Release();
    }
}

// Once every level is complete, the stream's members answer under the
// archive root that the first member names ("archive:/CAB-3/"); a serialized
// member is left to the persistent manager. The frame's update registers
// them, or the wait for the decoding thread when it finds the levels complete.
TEST_F(WebStreamTest, ACompleteStreamsMembersResolveUnderItsArchiveRoot)
{
    Bytes file = StoredFile(2, {{"CAB-3", "serialized"}, {"CAB-3.resS", "resource bytes"}});
    for (bool byFrame : {true, false})
    {
        SCOPED_TRACE(byFrame ? "frame update" : "wait for decoding");
        WebStream* stream = NewStream();
        if (byFrame)
        {
            stream->Feed(file.data(), file.size(), true);
            ASSERT_TRUE(stream->IsFinished());
            EXPECT_FALSE(FileSystemEntry("archive:/CAB-3/CAB-3.resS").Exists()) << "not before the frame's update";
            UpdateAllWebStreams();
        }
        else
        {
            // Five bytes leave the block partly filled, so the thread lets it wait and the next
            // call tops it up; the header is then parsed from one block. This first call also
            // rules out extraction on the feeding thread.
            stream->Feed(file.data(), 5, false);
            stream->Feed(file.data() + 5, file.size() - 5, true);
            stream->WaitForDecoding();
        }
        const std::string real = MemberPath(*stream, "CAB-3.resS");
        ASSERT_FALSE(real.empty());
        FileSystemEntry entry("archive:/CAB-3/CAB-3.resS");
        EXPECT_STREQ(entry.GetPath(), real.c_str());
        EXPECT_EQ(entry.GetSize(), 14u);
        // The serialized member has no redirect, so its path comes back unchanged.
        EXPECT_STREQ(FileSystemEntry("archive:/CAB-3/CAB-3").GetPath(), "archive:/CAB-3/CAB-3");
        // Taken out by hand so that the next pass finds only what it registers itself.
        GetArchiveFileSystem().RemoveRedirect("archive:/CAB-3/CAB-3.resS");
        stream->Release();
    }
}

// A level table that is complete long before the body ends: the frame's
// update registers the members, and readers of the directory look at it under
// its lock, while the decoding thread still completes later members.
TEST_F(WebStreamTest, MembersAreReadWhileTheDecodingThreadStillWritesThem)
{
    std::vector<Member> members;
    for (uint32_t i = 0; i < 40; ++i)
        members.push_back({"m" + std::to_string(i) + ".resS", Pattern(20000, i)});
    Bytes body = MakeBody(members);
    Bytes compressed = Compress(body);
    // The single level ends after four body bytes, so it counts as complete early, and the first
    // update that sees it registers the members and drops the stream from the list.
    Bytes file = MakeHeader({"OrvexWeb", 2, 1, {4}, uint32_t(compressed.size())});
    file.insert(file.end(), compressed.begin(), compressed.end());

    WebStream* stream = NewStream();
    stream->Feed(file.data(), file.size(), true);
    auto countWritten = [stream] {
        FileStream& files = *stream->GetFileStream();
        MutexLock lock(files.GetDirectoryMutex());
        size_t count = 0;
        for (const WebFileEntry& entry : files.GetDirectory())
            count += !entry.fullPath.empty();
        return count;
    };
    size_t written = 0;
    while (!stream->IsFinished() && !stream->HasError())
    {
        UpdateAllWebStreams();
        // The file stream is known to the main thread once a level was counted.
        if (stream->GetLevelsComplete() == 0)
            continue;
        // A member once written stays written.
        size_t now = countWritten();
        EXPECT_GE(now, written);
        written = now;
    }
    // The loop can end between two counts, so the exact number is checked only after the join.
    stream->WaitForDecoding();
    ASSERT_FALSE(stream->HasError()) << stream->GetErrorText();
    EXPECT_EQ(countWritten(), members.size());
    EXPECT_EQ(stream->GetLevelsComplete(), 1u);
    const std::string root = GetArchiveRootPath("m0.resS");
    for (const Member& member : members)
    {
        // Compared as a truth value: a mismatch then prints the member's name and not two texts of
        // 20000 bytes.
        EXPECT_TRUE(ReadMember(*stream, member.name.c_str()) == member.data) << member.name;
        GetArchiveFileSystem().RemoveRedirect(AppendPathName(root, member.name).c_str());
    }
    stream->Release();
}

TEST_F(WebStreamTest, EmptyLevelTableIsNeverReady)
{
    Bytes file = CompressedFile(0, false);
    WebStream* stream = NewStream();
    stream->Feed(file.data(), file.size(), true);
    stream->WaitForDecoding();
    UpdateAllWebStreams();
    EXPECT_TRUE(stream->IsFinished());
    EXPECT_FALSE(stream->HasError());
    // With no levels the count cannot rise from zero, and readiness is set only when the count
    // rises. The stream stays unready although zero of zero leading levels are done.
    EXPECT_FALSE(stream->IsReady());
    stream->Release();
}

TEST_F(WebStreamTest, StoredFileArrivingWholeIsExtractedOnTheFeedingThread)
{
    WebStream* stream = NewStream();
    Bytes file = StoredFile(2, {{"CAB-2", "data"}});
    stream->Feed(file.data(), file.size(), true);
    EXPECT_TRUE(stream->IsFinished());
    EXPECT_FALSE(stream->HasError());
    EXPECT_EQ(ReadMember(*stream, "CAB-2"), "data");
    // Levels are counted only by an update, which this call makes after the join; the stream is
    // not ready before it.
    stream->WaitForDecoding();
    EXPECT_TRUE(stream->IsReady());
    stream->Release();
}

TEST_F(WebStreamTest, Failures)
{
    Bytes compressed = CompressedFile(1);
    Bytes truncated(compressed.begin(), compressed.end() - 1000);
    Bytes stored1 = StoredFile(1, {{"a", "b"}});
    // The first zero byte ends the signature text as GIF89a, which the parser refuses.
    Bytes notAWebFile = {'G', 'I', 'F', '8', '9', 'a', 0, 1, 2};
    // A level table that carries the header past the first download block.
    Bytes bigHeader = MakeHeader({"OrvexRaw", 2, 0, std::vector<uint32_t>(kWebStreamBlockSize / 8, 0), 0});
    // The level table of bigHeader has 16384 pairs of eight bytes, which fill a 131072-byte block
    // by themselves; the fields before them push its end into the next block.
    struct Case
    {
        const Bytes* bytes;
        const char* error;
    } cases[] = {
        {&truncated, "Bad file length."},
        // Without a complete file size the expected size can never be met.
        {&stored1, "Bad file length."},
        {&notAWebFile, "Invalid Orvex Web File (Can't parse header)."},
        {&bigHeader, "Invalid Orvex Web File (Can't parse header)."},
    };
    for (const Case& c : cases)
    {
        WebStream* stream = NewStream();
        // In two ranges, so that the decoding thread does the work.
        stream->Feed(c.bytes->data(), 5, false);
        stream->Feed(c.bytes->data() + 5, c.bytes->size() - 5, true);
        stream->WaitForDecoding();
        EXPECT_TRUE(stream->HasError());
        EXPECT_EQ(stream->GetErrorText(), c.error);
        // A failed stream answers ready, so that a caller polling for readiness stops waiting.
        EXPECT_TRUE(stream->IsReady());
        stream->Release();
    }
}

TEST_F(WebStreamTest, ReleasingWhileDecodingStopsTheThreadAndDeletesTheMembers)
{
    Bytes file = CompressedFile(1);
    WebStream* stream = NewStream();
    // No final range follows, so the thread is still waiting for more data when the stream is
    // released.
    stream->Feed(file.data(), 2 * kWebStreamBlockSize, false);
    for (int wait = 0; wait < 1000 && !DirectoryExists("mem:/CAB-1"); ++wait)
        Thread::Sleep(0.01);
    ASSERT_TRUE(DirectoryExists("mem:/CAB-1"));
    // Release sets the quit flag and joins the thread before the file stream is destroyed, so no
    // member can be written after the folder is gone.
    stream->Release();
    EXPECT_FALSE(DirectoryExists("mem:/CAB-1"));
}
} // namespace

namespace
{
class WebStreamCacheTest : public WebStreamTest
{
protected:
    std::string Root() const { return TempPath("OrvexCache"); }
};

TEST_F(WebStreamCacheTest, CacheDownloadReplacesTheEntryAndCountsLevelsOnceCommitted)
{
    DownloadCache cache(Root());
    cache.WaitForIndex();
    Hash128 version;
    version.bytes[3] = 7;
    // The entry's path is computed from the URL and the version hash, so the stream below must be
    // given the same two values.
    std::string entry = cache.GetEntryPath(GetCacheEntryName("http://host/files/level.data?x=1", version), false);
    // An older download of the same file.
    std::filesystem::create_directories(entry);
    // This file must vanish: the commit replaces what the entry folder held instead of adding to
    // it.
    WriteText(entry + "/stale", "old");

    Bytes file = CompressedFile(1);
    WebStream* stream = new WebStream(0, &cache, "http://host/files/level.data?x=1", version);
    stream->Retain();
    stream->Feed(file.data(), file.size(), true);
    stream->WaitForDecoding();
    ASSERT_FALSE(stream->HasError()) << stream->GetErrorText();
    EXPECT_EQ(stream->GetFileStream()->GetStreamKind(), kFileStreamCompressedCache);
    // The levels of a cache download are held back until the stream is finished; the update inside
    // WaitForDecoding comes after that and counts both.
    EXPECT_EQ(stream->GetLevelsComplete(), 2u);
    EXPECT_TRUE(stream->IsReady());
    EXPECT_EQ(ReadText(entry + "/CAB-1"), "first");
    EXPECT_FALSE(FileExists((entry + "/stale").c_str()));
    EXPECT_FALSE(FileExists((entry + "/__lock").c_str()));
    int32_t time = 0;
    std::vector<std::string> names;
    ASSERT_TRUE(ReadCacheEntryInfo(entry, time, &names));
    EXPECT_EQ(names, (std::vector<std::string>{"CAB-1", "second"}));
    EXPECT_EQ(cache.GetIndexPaths(), std::vector<std::string>{entry});
    stream->Release();
    // Committed members belong to the cache, not to the stream.
    EXPECT_TRUE(FileExists((entry + "/CAB-1").c_str()));
}

TEST_F(WebStreamCacheTest, CacheThatCannotBeWrittenFallsBackToMemory)
{
    // A file where the cache folder should be.
    WriteText(Root(), "not a folder");
    DownloadCache cache(Root());
    Bytes file = StoredFile(2, {{"CAB-3", "data"}});
    WebStream* stream = new WebStream(0, &cache, "http://host/a.data", Hash128());
    stream->Retain();
    stream->Feed(file.data(), file.size(), true);
    stream->WaitForDecoding();
    ASSERT_FALSE(stream->HasError()) << stream->GetErrorText();
    // The cache stream failed on the first block and the same bytes went to a new memory stream,
    // so no error reaches the caller.
    EXPECT_EQ(stream->GetFileStream()->GetStreamKind(), kFileStreamUncompressedMemory);
    EXPECT_EQ(ReadMember(*stream, "CAB-3"), "data");
    stream->Release();
}
} // namespace
