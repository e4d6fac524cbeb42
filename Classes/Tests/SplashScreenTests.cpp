#include "Classes/HostInitialize.h"
#include "Classes/Tests/HostTestFixture.h"
#include "Classes/UI/SplashScreen.h"
#include "Platform/Host/HostDevice.h"
#include "Platform/Host/HostPropertyList.h"

#include <gtest/gtest.h>

TEST_F(HostTest, LaunchImageNamesMatchTheDevice)
{
    struct Case
    {
        HostDeviceProfile::Idiom idiom;
        const char* system;
        HostSize points;
        double scale;
        const char* orientations;
        const char* expected;
    };
    const Case cases[] = {
        {HostDeviceProfile::kPhone,
         "8.0",
         {320, 568},
         2,
         "[UIInterfaceOrientationPortrait]",
         "LaunchImage-700-568h@2x"},
        {HostDeviceProfile::kPhone,
         "8.0",
         {414, 736},
         3,
         "[UIInterfaceOrientationPortrait]",
         "LaunchImage-800-Portrait-736h@3x"},
        // A zoomed 667-point display reports scale 3 and takes the scale-2 artwork.
        {HostDeviceProfile::kPhone,
         "8.0",
         {375, 667},
         3,
         "[UIInterfaceOrientationPortrait]",
         "LaunchImage-800-667h@2x"},
        {HostDeviceProfile::kTablet,
         "7.0",
         {1024, 768},
         2,
         "[UIInterfaceOrientationLandscapeLeft, UIInterfaceOrientationLandscapeRight]",
         "LaunchImage-700-Landscape@2x~ipad"},
        {HostDeviceProfile::kPhone, "6.1", {320, 480}, 1, "[]", "LaunchImage"},
    };
    for (const Case& c : cases)
    {
        HostDeviceProfile& profile = GetDeviceProfile();
        profile.idiom = c.idiom;
        profile.systemVersion = c.system;
        profile.screenPoints = c.points;
        profile.scale = profile.nativeScale = c.scale;
        HostInitialize();
        GetMainPropertyList().Parse(std::string("UISupportedInterfaceOrientations = ") + c.orientations + "\n");
        GetSharedApplication().SetStatusBarOrientation(c.points.width > c.points.height ? 3 : 1);
        HostWindow window({0, 0, c.points.width, c.points.height});
        window.MakeKeyAndVisible();
        HostPresentLaunchScreen(window);
        ASSERT_NE(SplashScreen::Instance(), nullptr);
        EXPECT_EQ(SplashScreen::Instance()->GetArtworkName(), c.expected);
        HostRemoveLaunchScreen();
        window.SetRootViewController(nullptr);
        GetSharedApplication().SetKeyWindow(nullptr);
    }
}

TEST_F(HostTest, NonRotatingSplashKeepsOnlyPortraitAndStoryboardsByDevice)
{
    GetMainPropertyList().Parse("UISupportedInterfaceOrientations = [UIInterfaceOrientationPortrait, "
                                "UIInterfaceOrientationLandscapeRight, UIInterfaceOrientationLandscapeLeft]\n");
    GetFakeEngine().launchStoryboard = "LaunchScreen-iPhone";
    HostWindow window({0, 0, 375, 667});
    window.MakeKeyAndVisible();
    HostPresentLaunchScreen(window);
    const SplashState& splash = GetSplashState();
    EXPECT_TRUE(splash.portrait);
    EXPECT_FALSE(splash.landscapeRight || splash.landscapeLeft);
    EXPECT_TRUE(splash.storyboard);
    EXPECT_EQ(SplashScreenController::Instance()->GetSupportedInterfaceOrientations(), 2u);
    EXPECT_EQ(SplashScreen::Instance()->GetArtworkName(), "LaunchScreen-iPhone");

    // No indicator for a negative style; one centred on the splash otherwise.
    HostStartLoadingIndicator(SplashScreen::Instance(), -1);
    EXPECT_EQ(GetLoadingIndicator(), nullptr);
    HostStartLoadingIndicator(SplashScreen::Instance(), 0);
    ASSERT_NE(GetLoadingIndicator(), nullptr);
    EXPECT_EQ(GetLoadingIndicator()->GetFrame().x, 375.0 / 2);
    HostStopLoadingIndicator();
    HostRemoveLaunchScreen();
    window.SetRootViewController(nullptr);
    GetSharedApplication().SetKeyWindow(nullptr);
}
