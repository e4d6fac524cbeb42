/*
 * Tests the local file system against real files in the fixture's temporary folder, from opening,
 * reading and locking to listing, copying, moving and deleting. Calls go in at three levels: the
 * free functions and FileAccessor, FileSystemEntry, and the local handler itself through Local().
 * Results are mostly compared with what the standard library or the system calls see on disk. Some
 * tests change HOME, which the whole process shares, and put a value back at their end.
 */
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/LocalFileSystemiPhone.h"
#include "Runtime/Files/Tests/FilesTestFixture.h"
#include "TestSupport/FakeLocalFileSystemHost.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace
{
class LocalFileSystemTest : public FilesTest
{
protected:
    LocalFileSystemHandler& Local() { return GetFileSystem().GetLocalFileSystem(); }

    // Returns the listed names relative to the path, in the order of the listing, with "@" after a
    // link and "/" after a folder. The link is tested first, so a link to a folder gets "@". The
    // path must have no slash at its end: for "/t" the entry "/t/dir/inner" loses three characters
    // and becomes "dir/inner".
    std::vector<std::string> List(const std::string& path, bool recursive, uint32_t filter)
    {
        FileEntryInfoList listing;
        EXPECT_TRUE(GetFileSystem().Enumerate(path.c_str(), listing, recursive, filter));
        std::vector<std::string> names;
        for (const FileEntryInfo& info : listing)
            names.push_back(info.path.substr(path.size() + 1) + (info.isSymLink ? "@" : info.isDirectory ? "/" : ""));
        return names;
    }
};

TEST_F(LocalFileSystemTest, ReadWriteAndAppendModesCreateAndExtend)
{
    const std::string path = TempPath("file");
    FileAccessor readWrite;
    // The file does not exist yet, so this mode has to create it.
    ASSERT_TRUE(readWrite.Open(path.c_str(), kFileReadWriteMode));
    uint64_t written = 0;
    EXPECT_TRUE(readWrite.Write(3, "abc", written));
    readWrite.Close();

    FileAccessor append;
    // Appending starts behind the existing three bytes, so "abc" and "de" give "abcde".
    ASSERT_TRUE(append.Open(path.c_str(), kFileAppendMode));
    EXPECT_TRUE(append.Write(2, "de", written));
    append.Close();
    EXPECT_EQ(ReadText(path), "abcde");

    FileAccessor missing;
    EXPECT_FALSE(missing.Open(TempPath("missing").c_str(), kFileReadMode));
    EXPECT_EQ(missing.GetEntry().GetLastError(), kFileErrorNotFound);
}

TEST_F(LocalFileSystemTest, ReadAtTheEndAndReadAtPastTheEnd)
{
    const std::string path = TempPath("ten");
    WriteText(path, "0123456789");
    FileAccessor file;
    ASSERT_TRUE(file.Open(path.c_str(), kFileReadMode));
    char buffer[16];
    uint64_t read = 0;
    // A short read is a success: 16 bytes are asked for and the 10 that exist are delivered.
    EXPECT_TRUE(file.Read(16, buffer, read));
    EXPECT_EQ(read, 10u);
    // At the end Read returns false with a count of zero and no error set, so the error code is
    // what tells the end of the file from a real failure.
    EXPECT_FALSE(file.Read(16, buffer, read));
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(file.GetEntry().GetLastError(), kFileErrorNone);
    // ReadAt differs from Read here: starting past the end is a success that delivers nothing.
    EXPECT_TRUE(file.ReadAt(12, 4, buffer, read));
    EXPECT_EQ(read, 0u);
}

TEST_F(LocalFileSystemTest, ReadAtAPositionNoFileHoldsFailsInsteadOfReadingElsewhere)
{
    const std::string path = TempPath("ten");
    WriteText(path, "0123456789");
    FileAccessor file;
    ASSERT_TRUE(file.Open(path.c_str(), kFileReadMode));
    char buffer[4];
    uint64_t read = 0;
    // Leaves the position at 4, so a read that went on after a failed seek would be noticed. The
    // position tried next, 2 to the power of 63, is one above the largest signed 64-bit offset.
    ASSERT_TRUE(file.ReadAt(2, 2, buffer, read));
    // The seek fails; reading on at the old position would hand back "45" as if it were there.
    EXPECT_FALSE(file.ReadAt(uint64_t(1) << 63, 2, buffer, read));
    EXPECT_EQ(read, 0u);
    EXPECT_FALSE(ReadFromFile(path.c_str(), buffer, uint64_t(1) << 63, 2));
}

TEST_F(LocalFileSystemTest, ToAbsolutePath)
{
    const char* oldHome = getenv("HOME");
    // The text is copied because setenv may invalidate the pointer that getenv returned.
    const std::string savedHome = oldHome == nullptr ? "" : oldHome;
    setenv("HOME", "/home/u", 1);
    GetFileSystem().SetCurrentDirectory("/d");
    // The tilde is replaced by the text of HOME and no slash is added, which is why "~x" becomes
    // "/home/ux". Relative paths are put under the current directory, and absolute ones stay as
    // they are.
    const struct
    {
        const char* path;
        const char* expected;
    } cases[] = {{"~/x", "/home/u/x"}, {"~x", "/home/ux"}, {"x", "/d/x"}, {"/x", "/x"}};
    for (const auto& c : cases)
        EXPECT_EQ(Local().ToAbsolutePath(c.path), c.expected) << c.path;
    setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(LocalFileSystemTest, UserFoldersLiveUnderTheHomeFolder)
{
    const char* oldHome = getenv("HOME");
    const std::string savedHome = oldHome == nullptr ? "" : oldHome;
    // Only ".config" is made by the test; the folders below it have to be created by the code
    // under test.
    ASSERT_TRUE(CreateDirectory(TempPath(".config").c_str()));
    setenv("HOME", m_Temp.c_str(), 1);
    const std::string config = TempPath(".config/orvex3d");
    LocalFileSystemPosix posix;
    EXPECT_EQ(posix.GetUserConfigFolder(), config);
    // The permissions must match exactly: full access for the owner and none for group or others.
    EXPECT_EQ(std::filesystem::status(config).permissions(), std::filesystem::perms::owner_all);
    EXPECT_EQ(posix.GetCachesFolder(), config + "/Caches");
    EXPECT_TRUE(DirectoryExists((config + "/Caches").c_str()));
    EXPECT_EQ(posix.GetApplicationPath(), "");
    EXPECT_EQ(Local().GetUserDataFolder(), config) << "the device keeps the user folders";
    // With an empty HOME the answer must be empty too, not a path that starts at the root of the
    // disk.
    setenv("HOME", "", 1);
    EXPECT_EQ(posix.GetUserConfigFolder(), "");
    EXPECT_EQ(posix.GetCachesFolder(), "");
    setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(LocalFileSystemTest, TheDeviceAsksTheHostForItsFoldersAndTheBackupMark)
{
    // The expectations below hold only for this handler type, so the test stops if the file system
    // was created with another one.
    ASSERT_NE(dynamic_cast<LocalFileSystemiPhone*>(&Local()), nullptr);
    EXPECT_EQ(Local().GetApplicationPath(), "") << "no host yet";
    EXPECT_EQ(Local().GetCachesFolder(), "");
    // Without a host, a request for the backup mark still counts as a success.
    EXPECT_TRUE(Local().SetFileFlags(FileSystemEntry(TempPath("f").c_str()), 0x8, 0x8));

    // The host is not handed to the handler anywhere; constructing it is enough for the handler to
    // find it.
    FakeLocalFileSystemHost host;
    EXPECT_EQ(Local().GetApplicationPath(), "") << "a host without a bundle path";
    host.bundlePath = "/Applications/Game.app";
    host.cachesPath = "/Sandbox/Library/Caches";
    EXPECT_EQ(Local().GetApplicationPath(), "/Applications/Game.app");
    EXPECT_EQ(Local().GetApplicationContentsPath(), "/Applications/Game.app");
    EXPECT_EQ(Local().GetDataFolder(), "/Applications/Game.app/Data");
    EXPECT_EQ(Local().GetManagedFolder(), "/Applications/Game.app/Data/Managed");
    EXPECT_EQ(Local().GetCachesFolder(), "/Sandbox/Library/Caches");

    // Only a mask with a backup bit asks the host, to set the mark when the
    // flags hold a backup bit and to remove it otherwise.
    const std::string path = TempPath("entry");
    EXPECT_TRUE(SetFileFlags(path.c_str(), 0x8, 0x8));
    EXPECT_TRUE(SetFileFlags(path.c_str(), 0x2, 0x2));
    // The mask comes before the flags. Mask 0xB contains backup bits but flags 0x2 contain none,
    // so the host is told to remove the mark.
    EXPECT_TRUE(SetFileFlags(path.c_str(), 0xB, 0x2));
    host.exclusionAnswer = false;
    EXPECT_FALSE(SetFileFlags(path.c_str(), 0x1, 0)) << "the host's failure is the answer";
    EXPECT_TRUE(SetFileFlags(path.c_str(), 0x2, 0)) << "the host is not asked";
    // The three entries come from the masks 0x8, 0xB and 0x1, in call order; the calls with mask
    // 0x2 leave no entry. The request that the host refused is recorded as well.
    EXPECT_EQ(host.exclusions,
              (std::vector<FakeLocalFileSystemHost::Exclusion>{{path, true}, {path, false}, {path, false}}));
}

TEST_F(LocalFileSystemTest, ParentPathAndLastComponent)
{
    // A slash at the end is ignored, so the parent of "/a/b/" is "/a". Both "/a" and "a" give an
    // empty parent, and only the return value tells them apart. Backslashes come back as slashes.
    const struct
    {
        const char* path;
        bool found;
        const char* parent;
    } cases[] = {{"/a/b/", true, "/a"}, {"/a", true, ""}, {"a", false, ""}, {"/", false, ""}, {"a\\b\\c", true, "a/b"}};
    for (const auto& c : cases)
    {
        std::string parent;
        EXPECT_EQ(Local().GetParentPath(c.path, parent), c.found) << c.path;
        EXPECT_EQ(parent, c.parent) << c.path;
    }
    EXPECT_STREQ(Local().GetLastPathComponent("a\\b"), "b");
    EXPECT_STREQ(Local().GetLastPathComponent("name"), "name");
}

TEST_F(LocalFileSystemTest, RecursiveDeleteRemovesLinksWithoutFollowingThem)
{
    const std::string outside = TempPath("outside");
    ASSERT_TRUE(CreateDirectory(outside.c_str()));
    WriteText(outside + "/keep", "keep");
    const std::string tree = TempPath("tree");
    ASSERT_TRUE(CreateDirectory(tree.c_str()));
    WriteText(tree + "/file", "x");
    ASSERT_EQ(symlink(outside.c_str(), (tree + "/link").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), TempPath("toplink").c_str()), 0);

    // Here the deleted path is itself a link, while the next call meets a link inside a folder. In
    // both cases only the link may go, which the kept file outside proves.
    EXPECT_TRUE(FileSystemEntry(TempPath("toplink").c_str()).Delete(true));
    EXPECT_TRUE(FileSystemEntry(tree.c_str()).Delete(true));
    EXPECT_FALSE(std::filesystem::exists(tree));
    // is_symlink looks at the link itself, where exists would follow it to its target.
    EXPECT_FALSE(std::filesystem::is_symlink(TempPath("toplink")));
    EXPECT_EQ(ReadText(outside + "/keep"), "keep");
}

TEST_F(LocalFileSystemTest, NonRecursiveDeleteOfAFullFolderRemovesNothing)
{
    const std::string folder = TempPath("full");
    ASSERT_TRUE(CreateDirectory(folder.c_str()));
    WriteText(folder + "/f", "f");
    // The folder must be refused before its content is touched, so the file inside is checked
    // afterwards.
    EXPECT_FALSE(FileSystemEntry(folder.c_str()).Delete(false));
    EXPECT_EQ(ReadText(folder + "/f"), "f");
}

TEST_F(LocalFileSystemTest, EnumerateFiltersAndRecursion)
{
    ASSERT_TRUE(CreateDirectory(TempPath("dir").c_str()));
    ASSERT_TRUE(CreateDirectory(TempPath(".hiddendir").c_str()));
    WriteText(TempPath("dir/inner"), "i");
    WriteText(TempPath(".hidden"), "h");
    WriteText(TempPath("plain"), "p");

    std::vector<std::string> all = List(m_Temp, true, 0);
    // The system returns folder entries in no fixed order, so they are sorted before the
    // comparison.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{".hidden", ".hiddendir/", "dir/", "dir/inner", "plain"}));

    std::vector<std::string> visible = List(m_Temp, true, kEnumerateSkipHiddenFiles | kEnumerateSkipHiddenDirectories);
    // This listing is left unsorted on purpose of the check below: the content of a folder must
    // follow directly after the folder. The size of 3 stands for "dir/", "dir/inner" and "plain".
    const auto dir = std::find(visible.begin(), visible.end(), "dir/");
    ASSERT_NE(dir, visible.end());
    ASSERT_NE(dir + 1, visible.end());
    EXPECT_EQ(*(dir + 1), "dir/inner");
    EXPECT_EQ(visible.size(), 3u);

    // The folders fall to the first filter and ".hidden" to the second; "dir/inner" is absent
    // because the listing is not recursive.
    std::vector<std::string> files = List(m_Temp, false, kEnumerateSkipDirectories | kEnumerateSkipDotNames);
    EXPECT_EQ(files, (std::vector<std::string>{"plain"}));
}

TEST_F(LocalFileSystemTest, EnumerateMarksLinksAndDoesNotDescendIntoThem)
{
    ASSERT_TRUE(CreateDirectory(TempPath("dir").c_str()));
    WriteText(TempPath("dir/inner"), "i");
    // A link back to the folder itself would make a descending listing endless.
    ASSERT_EQ(symlink(m_Temp.c_str(), TempPath("dir/loop").c_str()), 0);
    std::vector<std::string> all = List(m_Temp, true, 0);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"dir/", "dir/inner", "dir/loop@"}));
}

TEST_F(LocalFileSystemTest, CopyEmptyAndLargeFiles)
{
    WriteText(TempPath("empty"), "");
    FileSystemEntry emptySource(TempPath("empty").c_str()), emptyCopy(TempPath("empty-copy").c_str());
    // There are no bytes to copy, yet the destination must still be created.
    EXPECT_TRUE(emptySource.Copy(emptyCopy, 0));
    EXPECT_TRUE(std::filesystem::exists(TempPath("empty-copy")));
    EXPECT_EQ(std::filesystem::file_size(TempPath("empty-copy")), 0u);

    // The bytes run through all 256 values, zero included, because 31 is odd: the first are 7, 38
    // and 69. Content cut at a zero byte or changed as text would not compare equal.
    std::string large(200000, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = char(i * 31 + 7);
    WriteText(TempPath("large"), large);
    FileSystemEntry source(TempPath("large").c_str()), copy(TempPath("large-copy").c_str());
    EXPECT_TRUE(source.Copy(copy, 0));
    EXPECT_EQ(ReadText(TempPath("large-copy")), large);
}

TEST_F(LocalFileSystemTest, LockedFilesAndFolders)
{
    const std::string path = TempPath("locked");
    WriteText(path, "l");
    EXPECT_FALSE(IsFileLocked(path.c_str()));
    // A flock lock belongs to the open file description, not to the process, so a check that opens
    // the file anew sees this lock even from the same process.
    const int descriptor = open(path.c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(flock(descriptor, LOCK_EX), 0);
    EXPECT_TRUE(IsFileLocked(path.c_str()));
    // A folder counts as locked while a file in it is locked.
    EXPECT_TRUE(IsFileLocked(m_Temp.c_str()));
    // Closing the only descriptor releases the lock.
    close(descriptor);
    EXPECT_FALSE(IsFileLocked(m_Temp.c_str()));
    EXPECT_FALSE(IsFileLocked(TempPath("missing").c_str()));
}

TEST_F(LocalFileSystemTest, MoveAcrossDevicesFailsWithCrossDevice)
{
    char pattern[] = "/dev/shm/orvex-files-XXXXXX";
    struct stat tempStatus, shmStatus;
    // Two different device numbers are needed for a move that rename cannot do. mkdtemp stands
    // last in the chain, so its folder is made only when the other conditions hold and a skipped
    // test leaves nothing behind.
    if (stat("/dev/shm", &shmStatus) != 0 || stat(m_Temp.c_str(), &tempStatus) != 0 ||
        shmStatus.st_dev == tempStatus.st_dev || mkdtemp(pattern) == nullptr)
        GTEST_SKIP() << "needs a second file system";
    const std::string other = pattern;
    WriteText(TempPath("f"), "f");
    FileSystemEntry source(TempPath("f").c_str()), destination((other + "/f").c_str());
    // The handler's own move must report the device boundary and leave the source in place, as the
    // move further down still needs it.
    EXPECT_FALSE(Local().Move(source, destination));
    EXPECT_EQ(source.GetLastError(), kFileErrorCrossDevice);
    // The entry-level move copies instead.
    EXPECT_TRUE(source.Move(destination, kFileMoveBackupDestination));
    EXPECT_EQ(ReadText(other + "/f"), "f");
    // This folder lies outside the fixture's temporary folder, so TearDown does not remove it.
    std::filesystem::remove_all(other);
}

TEST_F(LocalFileSystemTest, SetLengthTruncatesAndExtends)
{
    const std::string path = TempPath("len");
    WriteText(path, "0123456789");
    FileSystemEntry entry(path.c_str());
    EXPECT_TRUE(Local().SetLength(entry, 4));
    EXPECT_EQ(ReadText(path), "0123");
    EXPECT_TRUE(Local().SetLength(entry, 6));
    // The size is asked of the same entry that was used for both changes, so it must reflect the
    // latest length and not an earlier one.
    EXPECT_EQ(entry.GetSize(), 6u);
}
} // namespace
