/*
 * Checks the download cache on disk: how entries are named, what their info files hold, which
 * entries the index scan drops and which ones eviction may delete. The fixture writes entries
 * under Shared in a temporary root before a DownloadCache is built on it, because the cache learns
 * of them by scanning that folder on a thread of its own. Tests therefore call WaitForIndex before
 * they compare exact paths or byte totals, and one test races the scan on purpose. The last tests
 * cover the process-wide cache and the entry lock file.
 */
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/PersistentDataPath.h"
#include "Runtime/Files/Tests/FilesTestFixture.h"
#include "Runtime/Player/Web/DownloadCache.h"
#include "Runtime/Player/Web/SHA1.h"
#include "TestSupport/FakeLocalFileSystemHost.h"
#include "TestSupport/FreshProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

namespace
{
TEST(SHA1, KnownDigests)
{
    struct
    {
        // A std::string rather than a literal, so that the million-byte case can be built and
        // size() gives the length to hash.
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        // Padding spills into a second block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputeSHA1Hex(c.text.data(), c.text.size()), c.digest);
}

TEST(DownloadCacheNames, EntryNameComesFromTheFileNameAndVersion)
{
    Hash128 version;
    version.bytes[0] = 0xab;
    version.bytes[15] = 0x01;
    // Host, folders and query string play no part in the name: both URLs reduce to "bundle.data",
    // so with equal versions they share one cache entry.
    std::string name = GetCacheEntryName("http://a.example/x/bundle.data", version);
    EXPECT_EQ(name, GetCacheEntryName("https://b.example/y/z/bundle.data?t=1", version));
    // The version follows the file name as 32 hex digits: byte 0 gives "ab", bytes 1 to 14 give 28
    // zeros and byte 15 gives "01", so 43 characters are hashed.
    std::string text = "bundle.data" + std::string("ab") + std::string(28, '0') + "01";
    EXPECT_EQ(name, ComputeSHA1Hex(text.data(), text.size()));
    // A default Hash128 adds no digits; the 11 characters of the file name are hashed alone.
    EXPECT_EQ(GetCacheEntryName("http://a.example/bundle.data", Hash128()), ComputeSHA1Hex("bundle.data", 11));
}

class DownloadCacheTest : public FilesTest
{
protected:
    std::string Root() const { return TempPath("OrvexCache"); }
    std::string Entry(const char* name) const { return Root() + "/Shared/" + name; }

    // Makes an entry last used daysAgo days ago, with one file and an info file that lists it. A
    // failing ASSERT only leaves this helper, not the test that called it.
    void MakeEntry(const char* name, int64_t daysAgo, const std::string& data = "0123456789")
    {
        std::filesystem::create_directories(Entry(name));
        WriteText(Entry(name) + "/member", data);
        ASSERT_GT(WriteCacheEntryInfo(Entry(name), {"member"}, std::time(nullptr) - daysAgo * 86400), 0u);
    }
};

TEST_F(DownloadCacheTest, EntryInfoFiles)
{
    std::filesystem::create_directories(Entry("e"));
    {
        // On the device the info file is marked excluded from backup.
        FakeLocalFileSystemHost host;
        // The result is the number of bytes written: 3 + 5 + 2 + 4 + 2 for the five lines compared
        // below.
        ASSERT_EQ(WriteCacheEntryInfo(Entry("e"), {"a/b", "c"}, 1234), 16u);
        EXPECT_EQ(host.exclusions, (std::vector<FakeLocalFileSystemHost::Exclusion>{{Entry("e") + "/__info", true}}));
    }
    EXPECT_EQ(ReadText(Entry("e") + "/__info"), "-1\n1234\n2\na/b\nc\n");
    int32_t time = 0;
    std::vector<std::string> names;
    ASSERT_TRUE(ReadCacheEntryInfo(Entry("e"), time, &names));
    EXPECT_EQ(time, 1234);
    EXPECT_EQ(names, (std::vector<std::string>{"a/b", "c"}));

    // Without a name list, a count of 3 followed by one name still yields the time. With a list,
    // the count must be matched by the names and a count of 0 is refused. A first line other than
    // "-1" or a missing count line fails both ways.
    struct
    {
        const char* text;
        bool timeOnly;
        bool withNames;
    } cases[] = {
        {"-1\n5\n0\n", true, false},    {"-1\n5\n3\na\n", true, false}, {"-1\n5\n99999999999\na\n", true, false},
        {"7\n5\n1\na\n", false, false}, {"-1\n5\n", false, false},      {"", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        WriteText(Entry("e") + "/__info", c.text);
        EXPECT_EQ(ReadCacheEntryInfo(Entry("e"), time, nullptr), c.timeOnly);
        EXPECT_EQ(ReadCacheEntryInfo(Entry("e"), time, &names), c.withNames);
    }
}

TEST_F(DownloadCacheTest, IndexScanExpiresOldEntriesAndOrdersByLastUse)
{
    // 151 and 149 days lie on either side of the expiration period, so of these two only "old" is
    // deleted.
    MakeEntry("old", 151);
    MakeEntry("recent", 149);
    MakeEntry("today", 0);
    // An info file that can't be parsed doesn't cost the entry its place: it is neither expired
    // nor left out of the index.
    std::filesystem::create_directories(Entry("foreign"));
    WriteText(Entry("foreign") + "/__info", "3\n");
    DownloadCache cache(Root());
    cache.WaitForIndex();
    EXPECT_TRUE(cache.IsIndexComplete());
    EXPECT_FALSE(DirectoryExists(Entry("old").c_str()));
    EXPECT_EQ(cache.GetIndexPaths(), (std::vector<std::string>{Entry("foreign"), Entry("recent"), Entry("today")}));
    // Members and info files ("-1", a ten-digit time, "1", "member"); the
    // foreign entry's info file counts too.
    EXPECT_EQ(cache.GetBytesUsed(), 2 * (10 + 23) + 2);
    // The foreign entry, indexed with time 0, is the least recently used.
    const std::string expiration = std::to_string(cache.GetExpirationTime());
    EXPECT_EQ(ReadText(Root() + "/Shared/__info"), expiration + "\n1\n0\n");
}

TEST_F(DownloadCacheTest, TheCacheInfoFileHoldsTheExpirationAndTheOldestLastUse)
{
    // An empty name gives the Shared folder itself, which exists here without entries.
    std::filesystem::create_directories(Entry(""));
    {
        const int64_t before = std::time(nullptr);
        DownloadCache empty(Root());
        empty.WaitForIndex();
        // The cache reads the clock somewhere between the two readings of the test, so its
        // expiration time can only be bounded, not predicted.
        EXPECT_GE(empty.GetExpirationTime(), before + kCacheExpirationPeriod);
        EXPECT_LE(empty.GetExpirationTime(), std::time(nullptr) + kCacheExpirationPeriod);
        EXPECT_EQ(ReadText(Root() + "/Shared/__info"), std::to_string(empty.GetExpirationTime()) + "\n1\n0\n");
    }
    MakeEntry("recent", 2);
    MakeEntry("today", 0);
    int32_t lastUse = 0;
    // Read back from disk, as MakeEntry took its own clock reading and a time computed again here
    // could differ by a second.
    ASSERT_TRUE(ReadCacheEntryInfo(Entry("recent"), lastUse, nullptr));
    DownloadCache cache(Root());
    cache.WaitForIndex();
    EXPECT_EQ(ReadText(Root() + "/Shared/__info"),
              std::to_string(cache.GetExpirationTime()) + "\n1\n" + std::to_string(lastUse) + "\n");
}

TEST_F(DownloadCacheTest, EvictionSkipsEntriesInUseAndTheDefaultLimitEvictsNothing)
{
    MakeEntry("a", 3);
    MakeEntry("b", 2);
    MakeEntry("c", 1);
    {
        DownloadCache unlimited(Root());
        unlimited.WaitForIndex();
        EXPECT_TRUE(unlimited.FreeSpace(uint64_t(1) << 40));
        EXPECT_EQ(unlimited.GetIndexPaths().size(), 3u);
    }
    uint64_t entrySize = 0;
    {
        DownloadCache probe(Root());
        probe.WaitForIndex();
        // The three entries have equal sizes of 10 + 23 = 33 bytes, so this is 99 / 3 and the
        // limit below is exactly full.
        entrySize = probe.GetBytesUsed() / 3;
    }
    DownloadCache cache(Root(), 3 * entrySize);
    cache.WaitForIndex();
    cache.MarkEntryInUse(Entry("a"));
    // Room for one entry: "a" is in use, so "b" goes.
    EXPECT_TRUE(cache.FreeSpace(entrySize));
    EXPECT_EQ(cache.GetIndexPaths(), (std::vector<std::string>{Entry("a"), Entry("c")}));
    EXPECT_FALSE(DirectoryExists(Entry("b").c_str()));
    // This needs the whole 99 bytes, but "a" is still in use and can't make way.
    EXPECT_FALSE(cache.FreeSpace(3 * entrySize));
    cache.ReleaseEntry(Entry("a"));
    // "a" may now be evicted but has become the most recently used. Asking for 66 of 99 bytes
    // leaves room for one entry, and the newest is the one kept.
    cache.TouchEntry(Entry("a"), std::time(nullptr));
    EXPECT_TRUE(cache.FreeSpace(2 * entrySize));
    EXPECT_EQ(cache.GetIndexPaths(), (std::vector<std::string>{Entry("a")}));
}

// The main thread evicts and reads the index while the "ReadCacheIndex"
// thread is still filling it: entries marked in use before the thread
// reached them are kept, and every entry ends up indexed once.
TEST_F(DownloadCacheTest, TheMainThreadUsesTheIndexWhileTheThreadReadsIt)
{
    constexpr int kEntries = 48;
    std::vector<std::string> entries;
    for (int i = 0; i < kEntries; ++i)
    {
        const std::string name = "e" + std::to_string(i);
        MakeEntry(name.c_str(), i % 3);
        entries.push_back(Entry(name.c_str()));
    }
    // The limit is zero, so only the marks protect entries. Marking races the index thread, and a
    // mark has to count even for a path that isn't indexed yet.
    DownloadCache cache(Root(), 0);
    for (const std::string& entry : entries)
        cache.MarkEntryInUse(entry);
    do
    {
        // A limit of zero bytes: each call tries to evict everything.
        EXPECT_FALSE(cache.FreeSpace(1));
        EXPECT_LE(cache.GetIndexPaths().size(), size_t(kEntries));
    } while (!cache.IsIndexComplete());
    cache.WaitForIndex();

    std::vector<std::string> indexed = cache.GetIndexPaths();
    // GetIndexPaths orders by last use, so both lists are sorted by path before they are compared.
    std::sort(indexed.begin(), indexed.end());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(indexed, entries);
    EXPECT_EQ(cache.GetBytesUsed(), uint64_t(kEntries) * (10 + 23));

    cache.ReleaseEntry(entries[0]);
    // Fails because the other 47 entries are still in use, yet the released one is gone
    // afterwards: a failing call still evicts what it can.
    EXPECT_FALSE(cache.FreeSpace(1));
    EXPECT_FALSE(DirectoryExists(entries[0].c_str()));
    EXPECT_EQ(cache.GetIndexPaths().size(), size_t(kEntries - 1));
}

TEST_F(DownloadCacheTest, LeftoverTempFoldersAreDeletedAtStart)
{
    std::filesystem::create_directories(Root() + "/Temp/0123");
    WriteText(Root() + "/Temp/0123/part", "x");
    DownloadCache cache(Root());
    // There is no WaitForIndex before this check: the leftovers have to be gone by the time the
    // constructor returns.
    EXPECT_FALSE(DirectoryExists((Root() + "/Temp/0123").c_str()));
    std::string fresh = cache.NewCacheTempFolder();
    // The 6 is the length of "/Temp/"; what follows it is the folder's own name.
    ASSERT_EQ(fresh.substr(0, Root().size() + 6), Root() + "/Temp/");
    const std::string id = fresh.substr(Root().size() + 6);
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_TRUE(DirectoryExists(fresh.c_str()));
    ASSERT_NE(cache.GetEntryPath("", true), "");
    EXPECT_TRUE(MoveIntoCache(fresh, cache.GetEntryPath("moved", false)));
    EXPECT_TRUE(DirectoryExists(Entry("moved").c_str()));
}
} // namespace

namespace
{
// Read by the provider lambda below, which captures nothing, so the path has to live outside the
// test.
std::string gLibraryFolder;

// The one cache is made by the first call that finds a root and lives as long
// as the process: the test runs in a process of its own.
TEST_F(DownloadCacheTest, TheCacheLivesInTheHostsLibraryFolderAndIsRefusedWithoutOne)
{
    if (RunTestInFreshProcess())
        return;
    SetLibraryFolderProvider(nullptr);
    EXPECT_EQ(GetCachingRootPath(), "");
    // A null result must not be remembered: the same call succeeds below once a provider is set.
    EXPECT_EQ(GetDownloadCache(), nullptr);

    gLibraryFolder = TempPath("Library");
    SetLibraryFolderProvider([] { return gLibraryFolder; });
    EXPECT_EQ(GetCachingRootPath(), gLibraryFolder + "/OrvexCache");
    DownloadCache* cache = GetDownloadCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(GetDownloadCache(), cache);
    EXPECT_EQ(cache->GetEntryPath("", false), gLibraryFolder + "/OrvexCache/Shared");
    // The cache outlives the test body, so its index thread is allowed to finish first.
    cache->WaitForIndex();
    SetLibraryFolderProvider(nullptr);
}
} // namespace

namespace
{
TEST_F(DownloadCacheTest, AnEntryLockHoldsItsLockFileUntilLetGo)
{
    std::filesystem::create_directories(Entry("held"));
    {
        // The lock file exists for the lifetime of this object; the destructor removes the file
        // but keeps the entry folder.
        CacheEntryLock lock(Entry("held"));
        EXPECT_TRUE(lock.IsHeld());
        EXPECT_TRUE(std::filesystem::exists(Entry("held") + "/__lock"));
    }
    EXPECT_FALSE(std::filesystem::exists(Entry("held") + "/__lock"));
    EXPECT_TRUE(std::filesystem::exists(Entry("held")));

    // A folder that is gone holds nothing and leaves nothing behind.
    CacheEntryLock missing(Entry("gone"));
    EXPECT_FALSE(missing.IsHeld());
}
} // namespace
