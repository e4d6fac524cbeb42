/*
 * Tests that missing directories are created parents first, and that the persistent data path is
 * taken from a host callback and created on demand. Each test works on paths from the fixture's
 * TempPath, and TearDown removes the callback, so a test that installs one cannot affect the next.
 */
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/PersistentDataPath.h"
#include "Runtime/Files/Tests/FilesTestFixture.h"

namespace
{
class PersistentDataPathTest : public FilesTest
{
protected:
    void TearDown() override
    {
        SetDocumentsFolderProvider(nullptr);
        FilesTest::TearDown();
    }

    // Static because the provider is a lambda without captures, which can reach the folder only
    // through static storage.
    static std::string s_Documents;
};

std::string PersistentDataPathTest::s_Documents;

TEST_F(PersistentDataPathTest, CreatesMissingParentsFirst)
{
    ASSERT_TRUE(CreateDirectory(TempPath("a").c_str()));
    EXPECT_TRUE(CreateDirectoryRecursive(TempPath("a/b/c")));
    EXPECT_TRUE(DirectoryExists(TempPath("a/b").c_str()));
    EXPECT_TRUE(DirectoryExists(TempPath("a/b/c").c_str()));
    // Creating a directory that already exists succeeds, and so does an empty path.
    EXPECT_TRUE(CreateDirectoryRecursive(TempPath("a/b/c")));
    EXPECT_TRUE(CreateDirectoryRecursive(""));
}

TEST_F(PersistentDataPathTest, AFileInTheWayFails)
{
    WriteText(TempPath("a"), "file");
    EXPECT_FALSE(CreateDirectoryRecursive(TempPath("a")));
    EXPECT_FALSE(CreateDirectoryRecursive(TempPath("a/b")));
}

TEST_F(PersistentDataPathTest, ARelativePathUnderAMissingCurrentDirectoryFails)
{
    // A top-level name once counted as created without being created, and the
    // retry of the full path then recursed without end.
    GetFileSystem().SetCurrentDirectory(TempPath("missing").c_str());
    EXPECT_FALSE(CreateDirectoryRecursive("x/y"));
    EXPECT_FALSE(CreateDirectoryRecursive("x"));
}

TEST_F(PersistentDataPathTest, PersistentDataPathComesFromTheHost)
{
    EXPECT_EQ(GetPersistentDataPath(), "");
    s_Documents = TempPath("Documents");
    SetDocumentsFolderProvider([] { return s_Documents; });
    EXPECT_EQ(GetPersistentDataPath(), s_Documents);
    EXPECT_TRUE(DirectoryExists(s_Documents.c_str()));
    EXPECT_EQ(GetPersistentDataPath(), s_Documents);

    // A plain file named "no" blocks the first parent, so the folder cannot be made and the path
    // comes back empty.
    s_Documents = TempPath("no/such/file/in/the/way");
    WriteText(TempPath("no"), "file");
    EXPECT_EQ(GetPersistentDataPath(), "");
}
} // namespace
