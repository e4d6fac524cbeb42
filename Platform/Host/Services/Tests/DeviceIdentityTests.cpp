/*
 * Tests the sandbox folders, the vendor identifier stored below them, the backup exclusion mark on
 * files and the lookup of an interface's hardware address. The sandbox root and the device profile
 * are process-wide, so the fixture points the root at a temporary folder and undoes both changes
 * afterwards. The tests without the fixture leave that state alone.
 */
#include "Platform/Host/Services/DeviceIdentity.h"
#include "Platform/Host/Services/DeviceTables.h"
#include "Platform/Host/Services/SandboxFolders.h"
#include "TestSupport/ProgramFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace
{
// A sandbox of the test's own and a device profile without an identifier.
class SandboxTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousRoot = GetSandboxRoot();
        // The process id and the test's name keep parallel runs and neighbouring tests out of each
        // other's folder.
        m_Root =
            std::filesystem::temp_directory_path() / ("SandboxTest-" + std::to_string(::getpid()) + "-" +
                                                      testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an earlier run with the same process id would otherwise supply a stored
        // identifier.
        std::filesystem::remove_all(m_Root);
        SetSandboxRoot(m_Root.string());
        GetDeviceProfile().vendorIdentifier.clear();
    }
    void TearDown() override
    {
        GetDeviceProfile().vendorIdentifier.clear();
        SetSandboxRoot(m_PreviousRoot);
        std::filesystem::remove_all(m_Root);
    }

    std::string m_PreviousRoot;
    std::filesystem::path m_Root;
};

TEST_F(SandboxTest, FoldersLieBelowTheRootAndAreCreated)
{
    EXPECT_EQ(GetSandboxDocumentsPath(), (m_Root / "Documents").string());
    // Library is not asked for first, so creating Caches has to make the missing parent as well.
    EXPECT_EQ(GetSandboxCachesPath(), (m_Root / "Library" / "Caches").string());
    EXPECT_TRUE(std::filesystem::is_directory(m_Root / "Library" / "Caches"));
    EXPECT_TRUE(std::filesystem::is_directory(GetSandboxBundlePath()));
}

TEST_F(SandboxTest, VendorIdentifierIsMadeOnceAndKeptAcrossLaunches)
{
    const std::string first = GetVendorIdentifier();
    ASSERT_EQ(first.size(), 36u);
    // In the 8-4-4-4-12 form the third group starts at index 8 + 1 + 4 + 1 = 14, and its first
    // digit is the UUID version.
    EXPECT_EQ(first[14], '4');

    // Emptying the profile's copy stands for a new launch: the same value then has to come from
    // storage.
    GetDeviceProfile().vendorIdentifier.clear();
    EXPECT_EQ(GetVendorIdentifier(), first);

    // A damaged file is replaced by a new identifier.
    std::ofstream(m_Root / "Library" / "VendorIdentifier", std::ios::trunc) << "not an identifier";
    GetDeviceProfile().vendorIdentifier.clear();
    const std::string replaced = GetVendorIdentifier();
    EXPECT_EQ(replaced.size(), 36u);
    EXPECT_NE(replaced, first);
}

// On a folder of the build's file system, which keeps extended attributes.
TEST(DeviceIdentity, BackupExclusionMarkIsSetAndRemoved)
{
    const std::filesystem::path folder = MakeFolderBesideProgram("BackupExclusion");
    const std::string path = (folder / "entry").string();
    std::ofstream(path) << "cached";
    ASSERT_TRUE(SetFileExcludedFromBackup(path.c_str(), true)) << std::strerror(errno);
    EXPECT_TRUE(IsFileExcludedFromBackup(path.c_str()));
    EXPECT_TRUE(SetFileExcludedFromBackup(path.c_str(), false));
    EXPECT_FALSE(IsFileExcludedFromBackup(path.c_str()));
    // Clearing a mark the file does not have succeeds; a missing file fails either way.
    EXPECT_TRUE(SetFileExcludedFromBackup(path.c_str(), false));
    EXPECT_FALSE(SetFileExcludedFromBackup((path + "-missing").c_str(), true));
    EXPECT_FALSE(SetFileExcludedFromBackup((path + "-missing").c_str(), false));
    std::filesystem::remove_all(folder);
}
TEST(DeviceIdentity, TheHardwareAddressOfANamedInterface)
{
    // The loopback interface's link-level address: six zero bytes.
    uint8_t address[6] = {1, 1, 1, 1, 1, 1};
    // The array starts as ones, so the zeros expected below prove that it was written.
    ASSERT_TRUE(QueryHardwareAddress("lo", address));
    EXPECT_EQ(std::vector<uint8_t>(address, address + 6), std::vector<uint8_t>(6, 0));
    EXPECT_FALSE(QueryHardwareAddress("no-such-interface", address));
}
} // namespace
