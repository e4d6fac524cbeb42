#include "Classes/Services/HostDeviceInfo.h"
#include "Classes/Services/HostServicesRegistration.h"
#include "Platform/Host/Services/DeviceIdentity.h"
#include "Platform/Host/Services/SandboxFolders.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Files/FileOperations.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystemiPhone.h"
#include "Runtime/Files/PersistentDataPath.h"
#include "TestSupport/FreshProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// The player's file system on the device: its application and caches
// folders are the host's, and its file flags set the host's backup mark.
TEST(HostLocalFileSystem, TheDevicesFoldersAndBackupMarkComeFromTheHost)
{
    // The host keeps its paths once asked: a new process asks them of this sandbox.
    if (RunTestInFreshProcess())
        return;
    char pattern[] = "/tmp/orvex-sandbox-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    SetSandboxRoot(pattern);
    CreateFileSystem();
    // The host's services, as the engine's start-up registers them.
    RegisterHostServices();
    LocalFileSystemHandler& local = GetFileSystem().GetLocalFileSystem();
    ASSERT_NE(HostGetBundlePath(), nullptr);
    EXPECT_EQ(local.GetApplicationPath(), HostGetBundlePath());
    EXPECT_EQ(local.GetDataFolder(), AppendPathName(HostGetBundlePath(), "Data"));
    ASSERT_NE(HostGetCachesPath(), nullptr);
    EXPECT_EQ(local.GetCachesFolder(), HostGetCachesPath());
    EXPECT_EQ(local.GetCachesFolder(), std::string(pattern) + "/Library/Caches");

    const std::string path = local.GetCachesFolder() + "/entry";
    std::ofstream(path) << "cached";
    const bool keepsAttributes = SetFileExcludedFromBackup(path.c_str(), false) || errno != ENOTSUP;
    if (keepsAttributes)
    {
        EXPECT_TRUE(SetFileFlags(path.c_str(), kFileFlagHidden, kFileFlagHidden));
        EXPECT_FALSE(IsFileExcludedFromBackup(path.c_str())) << "only the backup flags mark a file";
        EXPECT_TRUE(SetFileFlags(path.c_str(), kFileFlagTemporary, kFileFlagTemporary));
        EXPECT_TRUE(IsFileExcludedFromBackup(path.c_str()));
        EXPECT_TRUE(SetFileFlags(path.c_str(), kFileFlagDontBackup, 0));
        EXPECT_FALSE(IsFileExcludedFromBackup(path.c_str()));
    }
    SetLocalFileSystemHost(nullptr);
    DestroyFileSystem();
    std::filesystem::remove_all(pattern);
    if (!keepsAttributes)
        GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
}

// The persistent data folder is the host's documents folder, which the host
// keeps once asked.
TEST(HostLocalFileSystem, PersistentDataLivesInTheHostsDocumentsFolder)
{
    if (RunTestInFreshProcess())
        return;
    char first[] = "/tmp/orvex-sandbox-XXXXXX";
    char second[] = "/tmp/orvex-sandbox-XXXXXX";
    ASSERT_NE(mkdtemp(first), nullptr);
    ASSERT_NE(mkdtemp(second), nullptr);
    SetSandboxRoot(first);
    CreateFileSystem();
    RegisterHostServices();
    const std::string documents = std::string(first) + "/Documents";
    EXPECT_EQ(GetPersistentDataPath(), documents);
    EXPECT_EQ(GetPersistentDataPath(), GetDocumentsPath());
    SetSandboxRoot(second);
    EXPECT_EQ(GetPersistentDataPath(), documents);
    SetDocumentsFolderProvider(nullptr);
    SetLibraryFolderProvider(nullptr);
    SetLocalFileSystemHost(nullptr);
    DestroyFileSystem();
    std::filesystem::remove_all(first);
    std::filesystem::remove_all(second);
}
