/*
 * Tests a read-only file system handler that serves data assets under the prefix "res:". The
 * fixture writes a small folder to disk, makes it the data-asset folder, creates the file system
 * and mounts the handler, so the tests go through FileAccessor and FileSystemEntry as other users
 * of the file system would. The tests cover path spelling, names that point outside the folder,
 * the limits of seeking and reading, and the system version below which nothing opens.
 */
#include "Classes/Services/AssetCatalogFileSystemHandler.h"

#include "Platform/Host/Services/DataAssets.h"
#include "Platform/Host/Services/DeviceTables.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
// A data-asset folder holding "a" (ten bytes) and "sub/b", with "res:" mounted.
class AssetCatalogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time apart. Removing the folder
        // first clears what an aborted run with the same id may have left.
        m_Root = std::filesystem::temp_directory_path() / ("AssetCatalogTest-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_Root);
        std::filesystem::create_directories(m_Root / "assets" / "sub");
        std::ofstream(m_Root / "assets" / "a", std::ios::binary) << "0123456789";
        std::ofstream(m_Root / "assets" / "sub" / "b", std::ios::binary) << "bee";
        // This file lies beside the asset folder, not in it. A path that climbed out would find a
        // real file, so the refusal test cannot pass just because nothing is there.
        std::ofstream(m_Root / "secret", std::ios::binary) << "outside";
        m_PreviousFolder = GetDataAssetFolder();
        SetDataAssetFolder((m_Root / "assets").string());
        CreateFileSystem();
        GetFileSystem().MountHandler(&m_Handler);
    }
    void TearDown() override
    {
        // The file system was given the address of a fixture member, so the handler is unmounted
        // while both still exist.
        GetFileSystem().UnmountHandler(&m_Handler);
        DestroyFileSystem();
        SetDataAssetFolder(m_PreviousFolder);
        std::filesystem::remove_all(m_Root);
    }

    // Reads up to 64 bytes, more than any asset here holds, and cuts the text to the count really
    // read: "bee" gives three characters. The special text for a failed open keeps it apart from
    // an asset that is empty.
    static std::string ReadAll(const char* path)
    {
        FileAccessor file;
        if (!file.Open(path, kFileReadMode))
            return "<not opened>";
        std::string text(64, '\0');
        uint64_t read = 0;
        EXPECT_TRUE(file.Read(text.size(), text.data(), read));
        text.resize(size_t(read));
        return text;
    }

    std::filesystem::path m_Root;
    std::string m_PreviousFolder;
    AssetCatalogFileSystemHandler m_Handler{"res:"};
};

TEST_F(AssetCatalogTest, PathsWithAndWithoutSlashOpenTheSameAsset)
{
    EXPECT_EQ(ReadAll("res:a"), "0123456789");
    EXPECT_EQ(ReadAll("res:/a"), "0123456789");
    EXPECT_EQ(ReadAll("res://sub/b"), "bee");
    EXPECT_EQ(m_Handler.ToAbsolutePath("a"), "res:/a");
    EXPECT_TRUE(FileSystemEntry("res:a").Exists());
    EXPECT_EQ(FileSystemEntry("res:/a").GetSize(), 10u);
    // A missing asset reports size 0 and no error, so only Exists tells a caller that it is not
    // there.
    EXPECT_FALSE(FileSystemEntry("res:missing").Exists());
    EXPECT_EQ(FileSystemEntry("res:missing").GetSize(), 0u);
}

TEST_F(AssetCatalogTest, NamesThatLeaveTheAssetFolderAreRefused)
{
    // The second path enters "sub", returns to the asset folder with the first "..", and leaves it
    // with the second. The last two name no asset at all.
    for (const char* path : {"res:../secret", "res:sub/../../secret", "res:", "res:/"})
    {
        EXPECT_EQ(ReadAll(path), "<not opened>") << path;
        EXPECT_FALSE(FileSystemEntry(path).Exists()) << path;
    }
    // In std::filesystem, joining a folder with an absolute path drops the folder, so a full path
    // gets a check of its own.
    const std::string absolute = "res:" + (m_Root / "secret").string();
    EXPECT_EQ(ReadAll(absolute.c_str()), "<not opened>");
}

TEST_F(AssetCatalogTest, SeekAndReadStayInsideTheAsset)
{
    FileAccessor file;
    ASSERT_TRUE(file.Open("res:a", kFileReadMode));
    char buffer[8] = {};
    uint64_t read = 0;
    // Seeking to the very end is allowed. A read there succeeds with zero bytes, so the end of the
    // asset is not an error.
    EXPECT_TRUE(file.Seek(0, kFileSeekEnd));
    EXPECT_TRUE(file.Read(sizeof(buffer), buffer, read));
    EXPECT_EQ(read, 0u);

    EXPECT_TRUE(file.Seek(7, kFileSeekBegin));
    // From 7 in a ten-byte asset, 4 more would give 11, past the end. Every refused seek here
    // leaves the position at 7, which the later read of "789" proves.
    EXPECT_FALSE(file.Seek(4, kFileSeekCurrent));
    EXPECT_FALSE(file.Seek(-1, kFileSeekBegin));
    // INT64_MIN has no positive counterpart in 64 bits, so simply negating the offset would
    // overflow.
    EXPECT_FALSE(file.Seek(INT64_MIN, kFileSeekEnd));
    EXPECT_FALSE(file.Seek(11, kFileSeekEnd));
    EXPECT_FALSE(file.Seek(-1, kFileSeekEnd)) << "from the end the offset counts back";
    EXPECT_TRUE(file.Read(sizeof(buffer), buffer, read));
    EXPECT_EQ(std::string(buffer, size_t(read)), "789");

    // Four back from 10 is position 6, hence "67".
    EXPECT_TRUE(file.Seek(4, kFileSeekEnd));
    EXPECT_TRUE(file.Read(2, buffer, read));
    EXPECT_EQ(std::string(buffer, size_t(read)), "67");
    EXPECT_TRUE(file.ReadAt(12, 4, buffer, read));
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(file.ReadAt(1, 2, buffer, read));
    EXPECT_EQ(std::string(buffer, size_t(read)), "12");
    // With 9 as the origin the seek still succeeds, but the offset 3 is not used: the next read
    // starts at 0 and gives "01".
    EXPECT_TRUE(file.Seek(3, 9));
    EXPECT_TRUE(file.Read(2, buffer, read));
    EXPECT_EQ(std::string(buffer, size_t(read)), "01");

    uint64_t written = 0;
    EXPECT_FALSE(file.Write(1, "x", written));
    EXPECT_TRUE(file.Close());
    FileAccessor writer;
    EXPECT_FALSE(writer.Open("res:a", kFileWriteMode));
}

TEST_F(AssetCatalogTest, WithoutDataAssetsEveryOpenFailsAndSaysWhy)
{
    HostDeviceProfile& profile = GetDeviceProfile();
    const std::string version = profile.systemVersion;
    // The profile is shared, so the version is put back before the final check. Opening twice
    // shows that the message is logged for each failed open, not just for the first.
    profile.systemVersion = "8.4";
    LogCapture console;
    EXPECT_EQ(ReadAll("res:a"), "<not opened>");
    EXPECT_EQ(ReadAll("res:a"), "<not opened>");
    profile.systemVersion = version;
    EXPECT_EQ(console.Count("Asset catalog file system is since iOS9 (path: \"res:a\")"), 2) << console.Text();
}
} // namespace
