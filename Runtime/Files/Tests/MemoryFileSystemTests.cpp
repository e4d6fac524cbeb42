/*
 * Tests the file system that keeps its files in memory under "mem:/", on two levels. Some tests
 * use the data blocks directly and check sizes, unallocated gaps and locking; the others go
 * through paths, entries and accessors and check keys, open modes, listing, moving and deleting.
 * The fixture mounts the memory file system before each test, since without that "mem:/" paths
 * would go to the local disk. Data objects are reference counted and are released through
 * DataReference.
 */
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/MemoryFile.h"
#include "Runtime/Files/Tests/FilesTestFixture.h"

#include <cstring>
#include <vector>

namespace
{
class MemoryFileSystemTest : public FilesTest
{
protected:
    void SetUp() override
    {
        // The base must run first, because it creates the file system into which the next line
        // mounts.
        FilesTest::SetUp();
        MountMemory();
    }

    static bool WriteMemoryFile(const char* path, const std::string& text)
    {
        return WriteBytesToFile(text.data(), text.size(), path);
    }

    static std::string ReadMemoryFile(const char* path)
    {
        std::string text;
        // The result is not checked here, so a failed read shows up only as a text that differs
        // from the expected one.
        ReadStringFromFile(text, path);
        return text;
    }
};

// Takes over the reference that Create returns and releases it at the end of the scope, also when
// a failed ASSERT leaves the test early. A copy would release the same reference twice, so it must
// not be copied.
template<class Data>
struct DataReference
{
    Data* data;
    ~DataReference() { data->Release(); }
};

TEST_F(MemoryFileSystemTest, WriteFarPastTheEndAllocatesOnlyTheBlockWritten)
{
    DataReference<MultiBlocksMemoryFileData> ref{MultiBlocksMemoryFileData::Create(kMemFile)};
    const char bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Bytes 20000 to 20009 fall into the third block. The size becomes 20010, although the two
    // blocks before it stay unallocated.
    EXPECT_EQ(ref.data->Write(20000, sizeof(bytes), bytes), 10u);
    EXPECT_EQ(ref.data->GetSize(), 20010u);
    EXPECT_FALSE(ref.data->IsBlockAllocated(0));
    EXPECT_FALSE(ref.data->IsBlockAllocated(1));
    EXPECT_TRUE(ref.data->IsBlockAllocated(2));

    // Filled with 0xff so that the zeros counted below must have been written by Read, which has
    // to deliver zeros for blocks that do not exist.
    std::vector<uint8_t> head(16384, 0xff);
    EXPECT_EQ(ref.data->Read(0, head.size(), head.data()), head.size());
    EXPECT_EQ(std::count(head.begin(), head.end(), 0), 16384);
    char tail[10];
    // Asks for 100 bytes where 10 are left. The read must stop at the end of the content, as the
    // buffer holds only those 10.
    EXPECT_EQ(ref.data->Read(20000, 100, tail), 10u);
    EXPECT_EQ(memcmp(tail, bytes, 10), 0);
}

TEST_F(MemoryFileSystemTest, WriteAtThroughAFileGivesTheSameSize)
{
    File file;
    ASSERT_TRUE(file.Open("mem:/far.bin", kFileWriteMode));
    EXPECT_TRUE(file.WriteAt(20000, "0123456789", 10));
    file.Close();
    EXPECT_EQ(GetFileLength("mem:/far.bin"), 20010u);
}

TEST_F(MemoryFileSystemTest, ShrinkKeepsTheBytesBelowAndGrowingAgainGivesZeros)
{
    DataReference<MultiBlocksMemoryFileData> ref{MultiBlocksMemoryFileData::Create(kMemFile)};
    std::vector<uint8_t> bytes(20000, 7);
    ref.data->Write(0, bytes.size(), bytes.data());
    ref.data->SetSize(100);
    std::vector<uint8_t> back(200, 0xff);
    // The size was cut from 20000 to 100, so a request for 200 bytes gives 100.
    EXPECT_EQ(ref.data->Read(0, back.size(), back.data()), 100u);
    EXPECT_EQ(std::count(back.begin(), back.begin() + 100, 7), 100);
    // The old bytes past the new end must not come back as content.
    ref.data->SetSize(200);
    EXPECT_EQ(ref.data->Read(0, back.size(), back.data()), 200u);
    // This half of the buffer still held 0xff after the first read and the data once held 7 there,
    // so zeros show that growing cleared the range.
    EXPECT_EQ(std::count(back.begin() + 100, back.end(), 0), 100);
}

TEST_F(MemoryFileSystemTest, LockDataGivesTheWholeContentInOnePiece)
{
    // The small size fits into one block and the large one spans several, which must be joined
    // before one pointer can cover them.
    for (const size_t size : {size_t(10), size_t(20000)})
    {
        DataReference<MultiBlocksMemoryFileData> ref{MultiBlocksMemoryFileData::Create(kMemFile)};
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(i * 7);
        ref.data->Write(0, size, bytes.data());
        void* pointer = nullptr;
        ASSERT_TRUE(ref.data->LockData(pointer));
        ASSERT_NE(pointer, nullptr);
        EXPECT_EQ(memcmp(pointer, bytes.data(), size), 0) << size;
        // The pointer goes back while the reference is still held, since the data is released at
        // the end of the scope.
        ref.data->UnlockData(pointer);
    }
    DataReference<MultiBlocksMemoryFileData> empty{MultiBlocksMemoryFileData::Create(kMemFile)};
    // Starts as some non-null address, so the null expected below must have been stored by
    // LockData.
    void* pointer = &empty;
    EXPECT_TRUE(empty.data->LockData(pointer));
    EXPECT_EQ(pointer, nullptr);
    empty.data->UnlockData(pointer);
}

TEST_F(MemoryFileSystemTest, ExternalSingleBlockIsNeverGrownByWrites)
{
    static uint8_t external[100];
    DataReference<SingleBlockMemoryFileData> ref{
        SingleBlockMemoryFileData::Create(kMemFile, external, sizeof(external), false)};
    const std::vector<uint8_t> bytes(50, 9);
    // Only 20 of the 50 bytes fit between position 80 and the fixed size of 100; the rest is
    // dropped and the count says so.
    EXPECT_EQ(ref.data->Write(80, bytes.size(), bytes.data()), 20u);
    EXPECT_EQ(ref.data->Write(100, bytes.size(), bytes.data()), 0u);
    EXPECT_EQ(ref.data->GetSize(), 100u);
    // The write went into the caller's array itself, up to its last byte.
    EXPECT_EQ(external[99], 9);
}

TEST_F(MemoryFileSystemTest, KeysIgnoreCaseAndTheTextBeforeTheRoot)
{
    MemoryFileSystem& memory = GetFileSystem().GetMemoryFileSystem();
    EXPECT_EQ(memory.GetKey("mem:/Dir/A.bin"), "dir/a.bin");
    EXPECT_EQ(memory.GetKey("/x/mem:/y"), "y");
    EXPECT_EQ(memory.GetKey("mem://dir/"), "dir");

    ASSERT_TRUE(WriteMemoryFile("mem:/Dir/A.bin", "abc"));
    EXPECT_EQ(ReadMemoryFile("mem:/dir/a.bin"), "abc");
    EXPECT_TRUE(FileSystemEntry("/x/mem:/dir/a.bin").Exists());
}

TEST_F(MemoryFileSystemTest, OpenModesAndWriterExclusion)
{
    ASSERT_TRUE(WriteMemoryFile("mem:/f", "hello"));

    FileAccessor reader1, reader2, writer, secondWriter;
    EXPECT_TRUE(reader1.Open("mem:/f", kFileReadMode));
    EXPECT_TRUE(reader2.Open("mem:/f", kFileReadMode));
    // Open readers do not keep a writer out. Once the writer is there, a second writer and any new
    // reader are refused, so the order of these calls matters.
    EXPECT_TRUE(writer.Open("mem:/f", kFileAppendMode));
    uint64_t written = 0;
    EXPECT_TRUE(writer.Write(1, "!", written));
    EXPECT_FALSE(secondWriter.Open("mem:/f", kFileReadWriteMode));
    EXPECT_TRUE(IsFileLocked("mem:/f"));
    FileAccessor lateReader;
    EXPECT_FALSE(lateReader.Open("mem:/f", kFileReadMode));

    writer.Close();
    reader1.Close();
    reader2.Close();
    EXPECT_FALSE(IsFileLocked("mem:/f"));
    // The write in append mode went behind the existing text, so "hello" became "hello!".
    EXPECT_EQ(ReadMemoryFile("mem:/f"), "hello!");

    // Mode 1 empties an existing file; mode 0 on a missing one fails.
    FileAccessor truncating;
    EXPECT_TRUE(truncating.Open("mem:/f", kFileWriteMode));
    truncating.Close();
    EXPECT_EQ(GetFileLength("mem:/f"), 0u);
    FileAccessor missing;
    EXPECT_FALSE(missing.Open("mem:/missing", kFileReadMode));
}

TEST_F(MemoryFileSystemTest, SeekPastTheEndFailsAndKeepsThePosition)
{
    ASSERT_TRUE(WriteMemoryFile("mem:/s", "0123456789"));
    FileSystemEntry entry("mem:/s");
    FileAccessorHandler* handler = entry.GetAccessorHandler();
    ASSERT_TRUE(handler->Open(entry, kFileReadMode));
    EXPECT_TRUE(handler->Seek(entry, 4, kFileSeekBegin));
    // The file has 10 bytes: position 11 is refused and the position stays at 4, while the end
    // itself, 10, is a valid place to be.
    EXPECT_FALSE(handler->Seek(entry, 11, kFileSeekBegin));
    EXPECT_EQ(handler->GetPosition(entry), 4u);
    EXPECT_TRUE(handler->Seek(entry, 0, kFileSeekEnd));
    EXPECT_EQ(handler->GetPosition(entry), 10u);
    handler->Close(entry);
}

TEST_F(MemoryFileSystemTest, FailedReadReportsNothingRead)
{
    ASSERT_TRUE(WriteMemoryFile("mem:/w", "data"));
    FileAccessor writer;
    ASSERT_TRUE(writer.Open("mem:/w", kFileReadWriteMode));
    char buffer[4];
    // No read in this test can give 77, so a count left untouched would be noticed.
    uint64_t read = 77;
    // This mode allows reading and keeps the existing content, unlike write mode, which would have
    // emptied the file.
    EXPECT_TRUE(writer.ReadAt(0, 4, buffer, read));
    EXPECT_EQ(read, 4u);
    // A file takes one writer at a time, so this one must be closed before the next can open.
    writer.Close();

    // A file open for writing only cannot be read; the count must not keep an older value.
    FileAccessor appender;
    ASSERT_TRUE(appender.Open("mem:/w", kFileAppendMode));
    read = 77;
    EXPECT_FALSE(appender.ReadAt(0, 4, buffer, read));
    EXPECT_EQ(read, 0u);
}

TEST_F(MemoryFileSystemTest, DeleteFolderNeedsRecursionAndSparesSiblingsWithLongerNames)
{
    // The file is written before its folder is created: a file needs no entry for its parent.
    ASSERT_TRUE(WriteMemoryFile("mem:/dir-1/a", "a"));
    ASSERT_TRUE(FileSystemEntry("mem:/dir-1").CreateAsDirectory());
    ASSERT_TRUE(WriteMemoryFile("mem:/dir-1/sub/b", "b"));
    ASSERT_TRUE(WriteMemoryFile("mem:/dir-10/c", "c"));

    FileSystemEntry folder("mem:/dir-1");
    // A refused delete must leave the content alone, which the next line checks.
    EXPECT_FALSE(folder.Delete(false));
    EXPECT_TRUE(FileSystemEntry("mem:/dir-1/a").Exists());
    EXPECT_TRUE(folder.Delete(true));
    EXPECT_FALSE(FileSystemEntry("mem:/dir-1").Exists());
    EXPECT_FALSE(FileSystemEntry("mem:/dir-1/sub/b").Exists());
    // The key "dir-10/c" begins with "dir-1" as well, so a plain prefix comparison would delete
    // this file too. Only keys below "dir-1/" belong to the folder.
    EXPECT_EQ(ReadMemoryFile("mem:/dir-10/c"), "c");
    // The root cannot be deleted, not even recursively.
    EXPECT_FALSE(FileSystemEntry("mem:/").Delete(true));
}

TEST_F(MemoryFileSystemTest, EnumerateListsDirectChildrenOrEverything)
{
    ASSERT_TRUE(FileSystemEntry("mem:/a").CreateAsDirectory());
    ASSERT_TRUE(WriteMemoryFile("mem:/a/x", "x"));
    ASSERT_TRUE(WriteMemoryFile("mem:/b", "b"));
    ASSERT_TRUE(WriteMemoryFile("mem:/.hidden", "h"));

    // Returns the paths just as the listing gives them, unsorted, with "/" after a folder. The
    // expected lists therefore also fix the order.
    auto list = [](const char* path, bool recursive, uint32_t filter) {
        FileEntryInfoList listing;
        EXPECT_TRUE(GetFileSystem().Enumerate(path, listing, recursive, filter));
        std::vector<std::string> paths;
        for (const FileEntryInfo& info : listing)
            paths.push_back(info.path + (info.isDirectory ? "/" : ""));
        return paths;
    };
    EXPECT_EQ(list("mem:/", true, 0), (std::vector<std::string>{"mem:/.hidden", "mem:/a/", "mem:/a/x", "mem:/b"}));
    EXPECT_EQ(list("mem:/", false, 0), (std::vector<std::string>{"mem:/.hidden", "mem:/a/", "mem:/b"}));
    // When text stands before the root, the path is reported without the root, as "a/x".
    EXPECT_EQ(list("/x/mem:/a", false, 0), (std::vector<std::string>{"a/x"}));
    EXPECT_EQ(list("mem:/", true, kEnumerateSkipDirectories | kEnumerateSkipDotNames),
              (std::vector<std::string>{"mem:/a/x", "mem:/b"}));
    FileEntryInfoList listing;
    // Listing a folder that does not exist is a failure, not an empty success.
    EXPECT_FALSE(GetFileSystem().Enumerate("mem:/nothing", listing, false, 0));
}

TEST_F(MemoryFileSystemTest, MoveReplacesFilesOnly)
{
    ASSERT_TRUE(WriteMemoryFile("mem:/src", "new"));
    ASSERT_TRUE(WriteMemoryFile("mem:/dst", "old"));
    ASSERT_TRUE(FileSystemEntry("mem:/folder").CreateAsDirectory());
    MemoryFileSystem& memory = GetFileSystem().GetMemoryFileSystem();

    // "mem:/SRC" has the same key as the source, so moving there would be a move of the file onto
    // itself.
    FileSystemEntry source("mem:/src"), destination("mem:/dst"), folder("mem:/folder"), same("mem:/SRC");
    // Both refused moves must leave the source intact, because the third one still needs it.
    EXPECT_FALSE(memory.Move(source, folder));
    EXPECT_FALSE(memory.Move(source, same));
    EXPECT_TRUE(memory.Move(source, destination));
    EXPECT_FALSE(source.Exists());
    EXPECT_EQ(ReadMemoryFile("mem:/dst"), "new");
}

TEST_F(MemoryFileSystemTest, DeletingTheLastFileUnmountsTheMemoryFileSystem)
{
    ASSERT_TRUE(WriteMemoryFile("mem:/only", "x"));
    EXPECT_EQ(GetFileSystem().FindHandler("mem:/only"), &GetFileSystem().GetMemoryFileSystem());
    // Removing the last file also takes the handler off the mount list, so the same path is then
    // routed to the local file system. The memory file system object itself lives on and can be
    // mounted again.
    EXPECT_TRUE(DeletePathRecursive("mem:/only"));
    EXPECT_EQ(GetFileSystem().FindHandler("mem:/only"), &GetFileSystem().GetLocalFileSystem());
    GetFileSystem().MountMemoryFileSystem();
    EXPECT_EQ(GetFileSystem().FindHandler("mem:/only"), &GetFileSystem().GetMemoryFileSystem());
}

TEST_F(MemoryFileSystemTest, CreateDirectoryRecursiveMakesOnlyTheWholePath)
{
    EXPECT_TRUE(GetFileSystem().CreateDirectoryRecursive("mem:/a/b"));
    EXPECT_TRUE(DirectoryExists("mem:/a/b"));
    // Only the full path gets an entry here, whereas on the local file system each missing level
    // is made.
    EXPECT_FALSE(FileSystemEntry("mem:/a").Exists());
}

TEST_F(MemoryFileSystemTest, SetFileDataUsesTheCallersBytesInPlace)
{
    // Static: the file system keeps the pointer until the fixture destroys it.
    // Filled on every run, since the test changes it.
    static uint8_t bytes[4];
    std::memcpy(bytes, "data", sizeof(bytes));
    MemoryFileSystem& memory = GetFileSystem().GetMemoryFileSystem();
    ASSERT_TRUE(memory.SetFileData("mem:/given", bytes, sizeof(bytes), false));
    EXPECT_EQ(ReadMemoryFile("mem:/given"), "data");
    // Changing the caller's array must show in the file, which proves that the bytes were not
    // copied.
    bytes[0] = 'D';
    EXPECT_EQ(ReadMemoryFile("mem:/given"), "Data");
    // A size alone reserves an empty file.
    ASSERT_TRUE(memory.SetFileData("mem:/reserved", nullptr, 4096, false));
    EXPECT_TRUE(FileExists("mem:/reserved"));
    // The 4096 given above is not the length: nothing has been written, so the file is still
    // empty.
    EXPECT_EQ(GetFileLength("mem:/reserved"), 0u);
}
} // namespace
