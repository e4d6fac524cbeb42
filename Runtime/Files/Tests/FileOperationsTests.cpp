#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/LocalFileSystemPosix.h"
#include "Runtime/Files/Tests/FilesTestFixture.h"
#include "TestSupport/LogCapture.h"

namespace
{
// The device's files under one folder, with what other holders of a file do
// in between played on cue: it counts the opens asked of it, a missing file
// appears just before the open of a chosen attempt (another holder let it
// go), and sizes may run ahead of the bytes there (the file shrank after its
// size was asked).
class ScriptedLocalFileSystem final : public LocalFileSystemPosix
{
public:
    explicit ScriptedLocalFileSystem(std::string folder) : m_Folder(std::move(folder)) {}

    bool IsHandlerForPath(const char* path) override { return std::string_view(path).starts_with(m_Folder); }
    bool Open(FileSystemEntry& entry, uint32_t mode) override
    {
        if (++m_Opens == m_AppearsAtOpen)
            CreateAsFile(entry);
        return LocalFileSystemPosix::Open(entry, mode);
    }
    uint64_t GetSize(const FileSystemEntry& entry) override
    {
        return LocalFileSystemPosix::GetSize(entry) + m_SizeLead;
    }

    int m_Opens = 0;
    int m_AppearsAtOpen = 0;
    uint64_t m_SizeLead = 0;

private:
    std::string m_Folder;
};

class FileOperationsTest : public FilesTest
{
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        MountMemory();
    }

    static void WriteMemory(const char* path, const std::string& text)
    {
        ASSERT_TRUE(WriteBytesToFile(text.data(), text.size(), path));
    }

    static std::string ReadAny(const std::string& path)
    {
        std::string text;
        ReadStringFromFile(text, path.c_str());
        return text;
    }
};

TEST_F(FileOperationsTest, MoveOnOneDeviceRenames)
{
    WriteText(TempPath("from"), "payload");
    EXPECT_TRUE(MoveFileOrDirectory(TempPath("from").c_str(), TempPath("to").c_str()));
    EXPECT_FALSE(FileExists(TempPath("from").c_str()));
    EXPECT_EQ(ReadText(TempPath("to")), "payload");
}

TEST_F(FileOperationsTest, MoveBetweenHandlersCopiesThenDeletesTheSource)
{
    WriteMemory("mem:/from", "payload");
    // Keep the memory file system mounted once the source is gone.
    WriteMemory("mem:/anchor", "a");
    FileSystemEntry source("mem:/from"), destination(TempPath("to").c_str());
    EXPECT_TRUE(source.Move(destination, kFileMoveBackupDestination));
    EXPECT_FALSE(FileExists("mem:/from"));
    EXPECT_EQ(ReadText(TempPath("to")), "payload");
}

TEST_F(FileOperationsTest, MoveOntoAnExistingDestinationDropsTheBackupAfterSuccess)
{
    WriteMemory("mem:/from", "new");
    WriteMemory("mem:/anchor", "a");
    WriteText(TempPath("to"), "old");
    EXPECT_TRUE(MoveFileOrDirectory("mem:/from", TempPath("to").c_str()));
    EXPECT_EQ(ReadText(TempPath("to")), "new");
    EXPECT_FALSE(FileExists(TempPath("to.bak").c_str()));
}

TEST_F(FileOperationsTest, FailedCopyRestoresTheDestinationFromItsBackup)
{
    WriteMemory("mem:/from", "new");
    WriteText(TempPath("to"), "old");
    // A writer holding the source makes it unreadable, so the copy fails after the backup was made.
    FileAccessor writer;
    ASSERT_TRUE(writer.Open("mem:/from", kFileReadWriteMode));
    EXPECT_FALSE(MoveFileOrDirectory("mem:/from", TempPath("to").c_str()));
    EXPECT_EQ(ReadText(TempPath("to")), "old");
    EXPECT_FALSE(FileExists(TempPath("to.bak").c_str()));
    EXPECT_TRUE(FileExists("mem:/from"));
}

TEST_F(FileOperationsTest, BackupOfADestinationAtTheLengthLimitIsRefusedNotCut)
{
    // Nested folders bring the destination to exactly the longest path an entry holds.
    std::string folder = m_Temp;
    while (folder.size() + 201 < FileSystemEntry::kPathBufferSize - 1)
    {
        folder += "/" + std::string(200, 'd');
        ASSERT_TRUE(CreateDirectory(folder.c_str()));
    }
    const std::string destination =
        folder + "/" + std::string(FileSystemEntry::kPathBufferSize - 2 - folder.size(), 'f');
    ASSERT_EQ(destination.size(), FileSystemEntry::kPathBufferSize - 1);
    WriteText(destination, "old");
    WriteMemory("mem:/from", "new");

    // Cut to the limit, "<destination>.bak" would be the destination itself and the
    // clean-up after the copy would delete the only copy of the data.
    FileSystemEntry source("mem:/from"), target(destination.c_str());
    EXPECT_FALSE(source.Move(target, kFileMoveBackupDestination));
    EXPECT_EQ(target.GetLastError(), kFileErrorCrossDevice);
    EXPECT_EQ(ReadText(destination), "old");
    EXPECT_EQ(ReadAny("mem:/from"), "new");
}

TEST_F(FileOperationsTest, DirectoryMovedAcrossHandlersMemberByMember)
{
    ASSERT_TRUE(CreateDirectory(TempPath("dir").c_str()));
    WriteText(TempPath("dir/a"), "a");
    WriteText(TempPath("dir/b"), "b");
    FileSystemEntry source(TempPath("dir").c_str()), destination("mem:/moved");
    EXPECT_TRUE(source.Move(destination, kFileMoveBackupDestination));
    EXPECT_TRUE(DirectoryExists("mem:/moved"));
    EXPECT_EQ(ReadAny("mem:/moved/a"), "a");
    EXPECT_EQ(ReadAny("mem:/moved/b"), "b");
    EXPECT_FALSE(std::filesystem::exists(TempPath("dir")));
    EXPECT_FALSE(std::filesystem::exists(TempPath("dir.tmp")));
}

TEST_F(FileOperationsTest, MoveFileOrDirectoryRefusals)
{
    WriteText(TempPath("from"), "x");
    ASSERT_TRUE(CreateDirectory(TempPath("folder").c_str()));
    EXPECT_FALSE(MoveFileOrDirectory(TempPath("from").c_str(), TempPath("missing/to").c_str()));
    EXPECT_FALSE(MoveFileOrDirectory(TempPath("from").c_str(), TempPath("folder").c_str()));
    EXPECT_EQ(ReadText(TempPath("from")), "x");
}

TEST_F(FileOperationsTest, WholeFileReads)
{
    WriteText(TempPath("empty"), "");
    std::string text = "stale";
    EXPECT_TRUE(ReadStringFromFile(text, TempPath("empty").c_str()));
    EXPECT_EQ(text, "");
    text = "unchanged";
    EXPECT_FALSE(ReadStringFromFile(text, TempPath("missing").c_str()));
    EXPECT_EQ(text, "unchanged");

    // A file that shrinks while it is read gives nothing rather than a part.
    WriteText(TempPath("shrinking"), "0123");
    ScriptedLocalFileSystem shrinking(m_Temp);
    shrinking.m_SizeLead = 6;
    GetFileSystem().MountHandler(&shrinking);
    text = "stale";
    EXPECT_FALSE(ReadStringFromFile(text, TempPath("shrinking").c_str()));
    EXPECT_EQ(text, "");
    GetFileSystem().UnmountHandler(&shrinking);

    WriteText(TempPath("ten"), "0123456789");
    char buffer[4] = {'?', '?', '?', '?'};
    EXPECT_TRUE(ReadFromFile(TempPath("ten").c_str(), buffer, 6, 4));
    EXPECT_EQ(std::string(buffer, 4), "6789");
    // Only two bytes remain: the rest of the buffer would be stale, so the read fails.
    EXPECT_FALSE(ReadFromFile(TempPath("ten").c_str(), buffer, 8, 4));
}

TEST_F(FileOperationsTest, CreateDirectoryOverExistingPaths)
{
    ASSERT_TRUE(CreateDirectory(TempPath("dir").c_str()));
    WriteText(TempPath("file"), "f");
    LogCapture console;
    EXPECT_TRUE(CreateDirectory(TempPath("dir").c_str()));
    // What is there already answers without a console line.
    EXPECT_FALSE(CreateDirectory(TempPath("file").c_str()));
    EXPECT_TRUE(console.Lines().empty());
    EXPECT_FALSE(CreateDirectory(TempPath("missing/dir").c_str()));
    EXPECT_EQ(console.Lines(),
              std::vector<std::string>{"CreateDirectory '" + TempPath("missing/dir") + "' failed: \n"});
}

// Five attempts, 0.2 seconds apart, with the retry flag; one without it.
TEST_F(FileOperationsTest, OpenRetriesOnlyWhenAskedTo)
{
    ScriptedLocalFileSystem scripted(m_Temp);
    GetFileSystem().MountHandler(&scripted);
    struct Case
    {
        const char* name;
        uint32_t flags;
        int appearsAtOpen;
        bool opened;
        int opens;
    };
    const Case cases[] = {
        {"once", 0, 0, false, 1},
        {"once, appearing too late", 0, 2, false, 1},
        {"five times", kFileOpenRetry, 0, false, 5},
        {"until it appears", kFileOpenRetry, 3, true, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        scripted.m_Opens = 0;
        scripted.m_AppearsAtOpen = c.appearsAtOpen;
        const std::string path = TempPath(c.name);
        LogCapture console;
        File file;
        EXPECT_EQ(file.Open(path.c_str(), kFileReadMode, c.flags), c.opened);
        EXPECT_EQ(file.IsOpen(), c.opened);
        EXPECT_EQ(scripted.m_Opens, c.opens);
        EXPECT_TRUE(console.Lines().empty());
    }
    GetFileSystem().UnmountHandler(&scripted);
}

TEST_F(FileOperationsTest, AccessorsAndFiles)
{
    FileAccessor never;
    EXPECT_TRUE(never.Close());

    File file;
    EXPECT_FALSE(file.Open(TempPath("missing").c_str(), kFileReadMode));
    EXPECT_FALSE(file.IsOpen());
    ASSERT_TRUE(file.Open(TempPath("f").c_str(), kFileWriteMode));
    EXPECT_TRUE(file.Write("abc", 3));
    EXPECT_TRUE(file.WriteAt(5, "z", 1));
    EXPECT_EQ(file.GetPosition(), 6u);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadText(TempPath("f")), std::string("abc\0\0z", 6));

    ASSERT_TRUE(file.Open(TempPath("f").c_str(), kFileReadMode));
    char buffer[8];
    EXPECT_EQ(file.ReadAt(1, buffer, 8), 5u);
    EXPECT_EQ(file.GetPosition(), 6u);
}
} // namespace
