#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/Tests/FilesTestFixture.h"

namespace
{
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
    EXPECT_TRUE(CreateDirectory(TempPath("dir").c_str()));
    WriteText(TempPath("file"), "f");
    EXPECT_FALSE(CreateDirectory(TempPath("file").c_str()));
    EXPECT_FALSE(CreateDirectory(TempPath("missing/dir").c_str()));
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
