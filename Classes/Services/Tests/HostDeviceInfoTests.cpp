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
