/*
 * Checks how a resolution setting and a device generation become a render size, first by calling
 * the computation directly, then through a launch. The second test reads the requested size from
 * the actions the fake engine recorded.
 */
#include "Classes/Display/DisplayManager.h"
#include "Classes/Display/TargetResolution.h"
#include "Classes/Tests/HostTestFixture.h"
#include "Platform/GLES/GLESTestContext.h"
#include "Platform/Host/HostDevice.h"

#include <gtest/gtest.h>

#include <algorithm>

// Settings 3 and 4 scale the given size and cut off the fraction: 3 on generation 8 takes 0.6, so
// 640x1137 gives 384x682.
TEST(TargetResolution, BySettingAndGeneration)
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
        // Starting at -1 proves that the function writes the zeros itself.
        int width = -1, height = -1;
        ComputeTargetResolution(c.setting, c.generation, 640, 1137, width, height);
        EXPECT_EQ(width, c.width) << c.setting << " on " << c.generation;
        EXPECT_EQ(height, c.height) << c.setting << " on " << c.generation;
    }
}

// The scaled size starts from the main display's size, which counts the
// screen's native scale, not the scale its points are drawn at.
TEST_F(HostTest, TheMainDisplayIsRequestedAtTheTargetSizeOfItsOwnScreenSize)
{
    ORVEX_REQUIRE_GLES_CONTEXT();
    HostDeviceProfile& profile = GetDeviceProfile();
    profile.model = "iPhone7,1";
    profile.screenPoints = {414.0, 736.0};
    profile.scale = 3.0;
    profile.nativeScale = 2.608;
    GetFakeEngine().deviceGeneration = 22;
    GetFakeEngine().targetResolutionSetting = 3;
    // The profile and the setting must be in place before this, as the launch makes the request.
    // 1079 * 0.75 is 809.25, requested as 809.
    Launch();
    const HostSize screen = DisplayManager::Instance().GetMainDisplay()->GetScreenSize();
    EXPECT_EQ(int(screen.width), 1079) << "414 points at the native scale";
    const std::vector<std::string> actions = TakeActions();
    EXPECT_NE(std::find(actions.begin(), actions.end(), "EngineRequestResolution 809x1439"), actions.end())
        << testing::PrintToString(actions);
}
