#include "Classes/Services/HostDeviceInfo.h"
#include "Platform/Host/Services/DeviceIdentity.h"
#include "Runtime/Core/Threads/Thread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

TEST(HostDeviceInfo, TargetResolutionBySetting)
{
    struct Case
    {
        int setting, generation, width, height;
    } cases[] = {
        {3, 8, 384, 682},  {3, 21, 480, 852},  {4, 8, 512, 909}, {4, 21, 0, 0}, {5, 21, 320, 480},
        {6, 21, 640, 960}, {7, 21, 768, 1024}, {0, 21, 0, 0},    {8, 8, 0, 0},
    };
    for (const Case& c : cases)
    {
        int width = -1, height = -1;
        ComputeTargetResolution(c.setting, c.generation, 640, 1137, width, height);
        EXPECT_EQ(width, c.width) << c.setting << " on " << c.generation;
        EXPECT_EQ(height, c.height) << c.setting << " on " << c.generation;
    }
}

TEST(HostDeviceInfo, TextAnswersAreKeptAndTheDeviceIdentifierIsTheVendorIdentifier)
{
    const char* model = HostGetDeviceModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(HostGetDeviceModel(), model);
    EXPECT_EQ(GetDeviceModel(), model);

    const char* identifier = HostGetDeviceUniqueIdentifier();
    ASSERT_NE(identifier, nullptr);
    EXPECT_STREQ(identifier, HostGetVendorIdentifier());
    EXPECT_EQ(std::strlen(identifier), 36u);
    EXPECT_EQ(HostGetDeviceUniqueIdentifier(), identifier);

    EXPECT_EQ(GetSystemNameAndVersion(), GetSystemName() + " " + GetSystemVersion());
    EXPECT_GT(GetProcessorCount(), 0);
    EXPECT_GT(GetPhysicalMemoryMB(), 0);
    EXPECT_FALSE(GetProcessorArchitectureName().empty());

    const char* const* fonts = HostGetFallbackFontNames();
    int count = 0;
    while (fonts[count] != nullptr)
        ++count;
    EXPECT_EQ(count, 9);
    EXPECT_STREQ(fonts[8], ".LastResort");
}

TEST(HostDeviceInfo, BackupExclusionFollowsTheBackupBitsOfTheMaskAndFlags)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "orvex-backup-exclusion-test";
    std::ofstream(path) << "cached";
    if (!HostSetExcludedFromBackup(path.c_str(), true))
    {
        std::filesystem::remove(path);
        GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
    }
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
        ASSERT_TRUE(HostSetExcludedFromBackup(path.c_str(), c.excludedBefore));
        EXPECT_TRUE(ApplyBackupExclusion(path.c_str(), c.mask, c.flags)) << c.mask << " " << c.flags;
        EXPECT_EQ(IsFileExcludedFromBackup(path.c_str()), c.excludedAfter) << c.mask << " " << c.flags;
    }
    // A missing file fails when the call reaches the platform, and not otherwise.
    const std::string missing = path.string() + "-missing";
    EXPECT_FALSE(ApplyBackupExclusion(missing.c_str(), 0x1, 0x1));
    EXPECT_TRUE(ApplyBackupExclusion(missing.c_str(), 0x2, 0x2));
    std::filesystem::remove(path);
}

TEST(HostDeviceInfo, ToLowerASCIIInPlaceLowersOnlyTheLettersAToZ)
{
    std::string text = "Library/Orvex Default RESOURCES \xC3\x84@[`{Z";
    ToLowerASCIIInPlace(text);
    EXPECT_EQ(text, "library/orvex default resources \xC3\x84@[`{z");
}
