/*
 * Tests how redirects turn archive names into the paths of real files. Each test adds redirects to
 * the shared archive file system and then builds a FileSystemEntry, whose path and handler show
 * where the name led. The targets are small files in the memory file system, which the fixture
 * mounts first.
 */
#include "Runtime/Files/AssetBundleFileSystem.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/Tests/FilesTestFixture.h"

#include <atomic>
#include <thread>

namespace
{
class AssetBundleFileSystemTest : public FilesTest
{
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        MountMemory();
        ASSERT_TRUE(WriteBytesToFile("12345", 5, "mem:/s/m1"));
    }
};

// The scheme and the slashes after it are dropped, while a name without a scheme is kept as it is.
TEST_F(AssetBundleFileSystemTest, MemberNames)
{
    EXPECT_EQ(AssetBundleFileSystem::GetMemberName("archive:/a/b"), "a/b");
    EXPECT_EQ(AssetBundleFileSystem::GetMemberName("archive://a/b"), "a/b");
    EXPECT_EQ(AssetBundleFileSystem::GetMemberName("a/b"), "a/b");
}

TEST_F(AssetBundleFileSystemTest, RedirectedEntriesAreBoundToTheRealFilesHandler)
{
    ASSERT_TRUE(GetArchiveFileSystem().AddRedirect("archive:/m1", "mem:/s/m1"));
    // A redirect added under a bare name is found through the full "archive:/" path as well.
    ASSERT_TRUE(GetArchiveFileSystem().AddRedirect("m1-bare", "mem:/s/m1"));
    for (const char* path : {"archive:/m1", "archive:/m1-bare"})
    {
        const FileSystemEntry entry(path);
        EXPECT_STREQ(entry.GetPath(), "mem:/s/m1") << path;
        EXPECT_EQ(entry.GetHandler(), &GetFileSystem().GetMemoryFileSystem()) << path;
        EXPECT_EQ(entry.GetSize(), 5u) << path;
    }
}

TEST_F(AssetBundleFileSystemTest, UnknownNamesStayLocalAndDoNotExist)
{
    ASSERT_TRUE(GetArchiveFileSystem().AddRedirect("archive:/Name", "mem:/s/m1"));
    // "archive:/name" differs from the added "archive:/Name" only in case, so finding it unknown
    // shows that redirect names are case-sensitive.
    for (const char* path : {"archive:/unknown", "archive:/name"})
    {
        const FileSystemEntry entry(path);
        EXPECT_STREQ(entry.GetPath(), path);
        EXPECT_EQ(entry.GetHandler(), &GetFileSystem().GetLocalFileSystem());
        EXPECT_FALSE(entry.Exists());
    }
    EXPECT_EQ(GetFileSystem().FindHandler("archive:x"), &GetFileSystem().GetLocalFileSystem());
}

TEST_F(AssetBundleFileSystemTest, ALaterRedirectReplacesTheTargetForNewEntries)
{
    ASSERT_TRUE(WriteBytesToFile("67", 2, "mem:/s/m2"));
    ASSERT_TRUE(GetArchiveFileSystem().AddRedirect("archive:/swap", "mem:/s/m1"));
    const FileSystemEntry before("archive:/swap");
    ASSERT_TRUE(GetArchiveFileSystem().AddRedirect("archive:/swap", "mem:/s/m2"));
    // The target is resolved when an entry is built, so the earlier entry keeps m1 and only a new
    // one sees m2.
    EXPECT_STREQ(before.GetPath(), "mem:/s/m1");
    EXPECT_STREQ(FileSystemEntry("archive:/swap").GetPath(), "mem:/s/m2");
}

TEST_F(AssetBundleFileSystemTest, ReservedNamesAreRefused)
{
    // Nothing follows the slash here, so the member name is empty.
    EXPECT_FALSE(GetArchiveFileSystem().AddRedirect("archive:/", "mem:/s/m1"));
    EXPECT_FALSE(GetArchiveFileSystem().AddRedirect("archive:/<>", "mem:/s/m1"));
    EXPECT_FALSE(FileSystemEntry("archive:/<>").Exists());
}

TEST_F(AssetBundleFileSystemTest, RedirectsAddedWhileOtherThreadsBindEntries)
{
    ASSERT_TRUE(GetArchiveFileSystem().AddRedirect("archive:/stable", "mem:/s/m1"));
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!done)
        {
            // The stable name must resolve on every pass, even while the table is being changed.
            if (strcmp(FileSystemEntry("archive:/stable").GetPath(), "mem:/s/m1") != 0)
                ++wrong;
        }
    });
    // Enough names to make the table grow several times under the reader.
    for (int i = 0; i < 3000; ++i)
        GetArchiveFileSystem().AddRedirect(("archive:/grow" + std::to_string(i)).c_str(), "mem:/s/m1");
    // Must be set before the join, since the reader loops until it sees the flag.
    done = true;
    reader.join();
    EXPECT_EQ(wrong, 0);
}
} // namespace
