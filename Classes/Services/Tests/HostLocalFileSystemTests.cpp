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
#include "TestSupport/ProgramFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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
    // On the build's file system, which keeps the mark's extended attribute.
    const std::string pattern = MakeFolderBesideProgram("orvex-sandbox").string();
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
    ASSERT_TRUE(SetFileExcludedFromBackup(path.c_str(), false)) << std::strerror(errno);
    // Only the don't-back-up and temporary bits of the mask touch the mark,
    // which the flags then set when they hold either.
    struct Case
    {
        uint32_t mask, flags;
        bool excludedBefore, excludedAfter;
    } cases[] = {
        {0x2, 0x2, true, true},  {0x2, 0x0, true, true},  {0x8, 0x0, true, false}, {0x1, 0x1, false, true},
        {0x9, 0x8, false, true}, {0x3, 0x2, true, false}, {0xB, 0x1, false, true}, {0x0, 0x9, true, true},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(SetFileExcludedFromBackup(path.c_str(), c.excludedBefore));
        EXPECT_TRUE(SetFileFlags(path.c_str(), c.mask, c.flags)) << c.mask << " " << c.flags;
        EXPECT_EQ(IsFileExcludedFromBackup(path.c_str()), c.excludedAfter) << c.mask << " " << c.flags;
    }
    // A missing file fails when the call reaches the platform, and not otherwise.
    const std::string missing = path + "-missing";
    EXPECT_FALSE(SetFileFlags(missing.c_str(), 0x1, 0x1));
    EXPECT_TRUE(SetFileFlags(missing.c_str(), 0x2, 0x2));
    SetLocalFileSystemHost(nullptr);
    DestroyFileSystem();
    std::filesystem::remove_all(pattern);
}

// The persistent data folder is the host's documents folder and the download
// cache's folder its library folder, which the host keeps once asked.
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
    // The download cache's library folder is the host's too, kept the same way.
    const std::string library = std::string(first) + "/Library";
    EXPECT_EQ(GetUserLibraryFolder(), library);
    SetSandboxRoot(second);
    EXPECT_EQ(GetPersistentDataPath(), documents);
    EXPECT_EQ(GetUserLibraryFolder(), library);
    SetDocumentsFolderProvider(nullptr);
    SetLibraryFolderProvider(nullptr);
    SetLocalFileSystemHost(nullptr);
    DestroyFileSystem();
    std::filesystem::remove_all(first);
    std::filesystem::remove_all(second);
}
