/*
 * Checks how a path is routed to a file system handler and how it becomes an absolute path or an
 * entry. Each test runs on the new global file system that the fixture creates, so mounts and the
 * current directory do not carry over to the next test. Lookups go through FindHandler, where the
 * handler mounted last wins and the local one is the fallback. Handlers are mounted by pointer, so
 * a test that mounts a local object unmounts it before the object goes out of scope.
 */
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/Tests/FilesTestFixture.h"

#include <atomic>
#include <thread>

namespace
{
class FileSystemTest : public FilesTest
{
};

TEST_F(FileSystemTest, UnclaimedPathsGoToTheLocalFileSystem)
{
    FileSystem& fileSystem = GetFileSystem();
    FileSystemHandler* local = &fileSystem.GetLocalFileSystem();
    EXPECT_EQ(fileSystem.FindHandler("/absolute/path"), local);
    EXPECT_EQ(fileSystem.FindHandler("relative"), local);
    // Until the memory file system is mounted, "mem:" paths are local ones too.
    EXPECT_EQ(fileSystem.FindHandler("mem:/x"), local);
}

TEST_F(FileSystemTest, MemoryPathsAnywhereButAbsoluteOnlyAtTheStart)
{
    FileSystem& fileSystem = GetFileSystem();
    MemoryFileSystem& memory = MountMemory();
    EXPECT_EQ(fileSystem.FindHandler("mem:/x"), &memory);
    // The memory root is also recognised in the middle of a path when a handler is chosen, whereas
    // IsAbsolutePath accepts it only at the start.
    EXPECT_EQ(fileSystem.FindHandler("/data/mem:/x"), &memory);
    EXPECT_TRUE(fileSystem.IsAbsolutePath("mem:/x"));
    EXPECT_FALSE(fileSystem.IsAbsolutePath("data/mem:/x"));
    EXPECT_EQ(fileSystem.ToAbsolutePath("mem:/x"), "mem:/x");
}

TEST_F(FileSystemTest, TheLastMountedHandlerWinsAndUnmountRemovesEveryCopy)
{
    FileSystem& fileSystem = GetFileSystem();
    MemoryFileSystem& memory = MountMemory();
    // Same root as the memory file system already mounted, so only the mount order can decide
    // between the two.
    MemoryFileSystem other("mem:/");
    fileSystem.MountHandler(&other);
    fileSystem.MountHandler(&other);
    fileSystem.MountHandler(nullptr);
    // Mounted already, the memory file system is not mounted again above the other.
    EXPECT_EQ(&fileSystem.MountMemoryFileSystem(), &memory);
    EXPECT_EQ(fileSystem.FindHandler("mem:/x"), &other);
    // One call has to drop both mounts of this pointer. If one were left, the next lookup would
    // still give the other handler.
    fileSystem.UnmountHandler(&other);
    EXPECT_EQ(fileSystem.FindHandler("mem:/x"), &memory);
}

TEST_F(FileSystemTest, EntriesConvertBackslashesAndNameTheirFile)
{
    FileSystemEntry entry("dir\\sub\\file");
    EXPECT_STREQ(entry.GetPath(), "dir/sub/file");
    EXPECT_STREQ(entry.GetFileName(), "file");
    EXPECT_STREQ(FileSystemEntry("single").GetFileName(), "single");
    const FileSystemEntry copy(entry);
    EXPECT_STREQ(copy.GetPath(), "dir/sub/file");
    EXPECT_EQ(copy.GetHandler(), entry.GetHandler());
}

TEST_F(FileSystemTest, CurrentDirectoryMakesRelativePathsAbsolute)
{
    FileSystem& fileSystem = GetFileSystem();
    // The return value is the directory that was set before, which is empty on a new file system.
    EXPECT_EQ(fileSystem.SetCurrentDirectory("/data"), "");
    EXPECT_EQ(fileSystem.ToAbsolutePath("x"), "/data/x");
    EXPECT_EQ(fileSystem.SetCurrentDirectory("/other"), "/data");
}

TEST_F(FileSystemTest, OverlongPathsAreRefusedNotCut)
{
    // With its terminating zero this path fills the buffer exactly; one character more no longer
    // fits.
    const std::string longest(FileSystemEntry::kPathBufferSize - 1, 'a');
    const std::string tooLong(FileSystemEntry::kPathBufferSize, 'a');
    EXPECT_NE(FileSystemEntry(longest.c_str()).GetHandler(), nullptr);

    FileSystemEntry refused(tooLong.c_str());
    EXPECT_EQ(refused.GetHandler(), nullptr);
    EXPECT_EQ(refused.GetLastError(), kFileErrorOther);
    EXPECT_STREQ(refused.GetPath(), "");
    EXPECT_FALSE(refused.Exists());

    GetFileSystem().SetCurrentDirectory("/kept");
    // An accepted change would return "/kept" as well, so only the next line proves that the path
    // was refused.
    EXPECT_EQ(GetFileSystem().SetCurrentDirectory(tooLong.c_str()), "/kept");
    EXPECT_EQ(GetFileSystem().GetCurrentDirectory(), "/kept");
}

TEST_F(FileSystemTest, CreateDirectoryRecursiveMakesEveryLevelAndReportsFailure)
{
    ASSERT_TRUE(CreateDirectory(TempPath("a").c_str()));
    EXPECT_TRUE(GetFileSystem().CreateDirectoryRecursive(TempPath("a/b/c").c_str()));
    EXPECT_TRUE(DirectoryExists(TempPath("a/b/c").c_str()));
    EXPECT_TRUE(GetFileSystem().CreateDirectoryRecursive(TempPath("a/b/c").c_str()));

    // A file in the way used to be answered with success.
    WriteText(TempPath("file"), "f");
    EXPECT_FALSE(GetFileSystem().CreateDirectoryRecursive(TempPath("file/sub").c_str()));
}

TEST_F(FileSystemTest, MountingWhileOtherThreadsBindEntriesIsSafe)
{
    FileSystem& fileSystem = GetFileSystem();
    MemoryFileSystem& memory = MountMemory();
    MemoryFileSystem other("mem:/");
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!done)
        {
            FileSystemHandler* handler = fileSystem.FindHandler("mem:/x");
            // A lookup may fall before or after a mount, so both handlers are right answers. The
            // local handler would be wrong, since the memory file system stays mounted throughout.
            if (handler != &memory && handler != &other)
                ++wrong;
        }
    });
    for (int i = 0; i < 20000; ++i)
    {
        fileSystem.MountHandler(&other);
        fileSystem.UnmountHandler(&other);
    }
    done = true;
    // The thread uses the locals by reference, so it must end before they are destroyed and before
    // the count is judged.
    reader.join();
    EXPECT_EQ(wrong, 0);
}
} // namespace
