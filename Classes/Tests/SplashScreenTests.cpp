/*
 * Checks which launch artwork the splash screen picks and how the splash behaves once it is up. A
 * test sets the main property list, and the device profile where it matters, presents the launch
 * screen in a key window, then reads back the artwork name, the splash state and the controller.
 * The splash, the loading indicator and the application are shared objects, so a test removes the
 * launch screen and lets go of its window at the end. The last test also turns the device and
 * expects other artwork.
 */
#include "Classes/HostInitialize.h"
#include "Classes/Tests/HostTestFixture.h"
#include "Classes/UI/SplashScreen.h"
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostDevice.h"
#include "Platform/Host/HostPropertyList.h"

#include <gtest/gtest.h>

// The rows share one test and one host, so a row has to write the profile fields it relies on and
// take its window down before the next one starts.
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
        // Expected true for the 414-point phone and the tablet, false for the narrower phones.
        bool autorotating;
    };
    const Case cases[] = {
        {HostDeviceProfile::kPhone,
         "8.0",
         {320, 568},
         2,
         "[UIInterfaceOrientationPortrait]",
         "LaunchImage-700-568h@2x",
         false},
        {HostDeviceProfile::kPhone,
         "8.0",
         {414, 736},
         3,
         "[UIInterfaceOrientationPortrait]",
         "LaunchImage-800-Portrait-736h@3x",
         true},
        // A zoomed 667-point display reports scale 3 and takes the scale-2 artwork.
        {HostDeviceProfile::kPhone,
         "8.0",
         {375, 667},
         3,
         "[UIInterfaceOrientationPortrait]",
         "LaunchImage-800-667h@2x",
         false},
        {HostDeviceProfile::kTablet,
         "7.0",
         {1024, 768},
         2,
         "[UIInterfaceOrientationLandscapeLeft, UIInterfaceOrientationLandscapeRight]",
         "LaunchImage-700-Landscape@2x~ipad",
         true},
        {HostDeviceProfile::kPhone, "6.1", {320, 480}, 1, "[]", "LaunchImage", false},
    };
    for (const Case& c : cases)
    {
        HostDeviceProfile& profile = GetDeviceProfile();
        profile.idiom = c.idiom;
        profile.systemVersion = c.system;
        profile.screenPoints = c.points;
        profile.scale = profile.nativeScale = c.scale;
        // The profile is complete by now, so whatever this derives from the device belongs to the
        // current row and not to the one before.
        HostInitialize();
        // Starting from a std::string makes each + a concatenation, as two plain C strings cannot
        // be added. The last row yields "UISupportedInterfaceOrientations = []" and a newline.
        GetMainPropertyList().Parse(std::string("UISupportedInterfaceOrientations = ") + c.orientations + "\n");
        // 3 is a landscape orientation and 1 is portrait: the 1024x768 row gets 3, the other rows,
        // taller than wide, get 1.
        GetSharedApplication().SetStatusBarOrientation(c.points.width > c.points.height ? 3 : 1);
        HostWindow window({0, 0, c.points.width, c.points.height});
        window.MakeKeyAndVisible();
        HostPresentLaunchScreen(window);
        // Ends the test if no splash came up, because the next line dereferences it.
        ASSERT_NE(SplashScreen::Instance(), nullptr);
        EXPECT_EQ(SplashScreen::Instance()->GetArtworkName(), c.expected);
        EXPECT_EQ(GetSplashState().autorotating, c.autorotating) << c.expected;
        HostRemoveLaunchScreen();
        window.SetRootViewController(nullptr);
        // The window dies at the end of this pass while the application lives on, so the
        // application must not keep it as key window.
        GetSharedApplication().SetKeyWindow(nullptr);
    }
}

// The property list allows three orientations, yet a splash that does not rotate keeps portrait
// alone. The device profile is left as the test finds it.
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
    // 2 is 1 << 1, the mask with only the portrait bit set.
    EXPECT_EQ(SplashScreenController::Instance()->GetSupportedInterfaceOrientations(), 2u);
    EXPECT_EQ(SplashScreen::Instance()->GetArtworkName(), "LaunchScreen-iPhone");

    // No indicator for a negative style; one spinning at the splash's centre otherwise.
    HostStartLoadingIndicator(SplashScreen::Instance(), -1);
    EXPECT_EQ(GetLoadingIndicator(), nullptr);
    HostStartLoadingIndicator(SplashScreen::Instance(), 0);
    ActivityIndicator* indicator = GetLoadingIndicator();
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->GetSuperview(), SplashScreen::Instance());
    // In a 375x667 window the centre is at 187.5, 333.5; dividing doubles keeps the half point.
    EXPECT_EQ(indicator->GetCenter().x, 375.0 / 2);
    EXPECT_EQ(indicator->GetCenter().y, 667.0 / 2);
    EXPECT_TRUE(indicator->IsAnimating());
    EXPECT_EQ(indicator->GetContentScaleFactor(), 2.0);
    HostStartLoadingIndicator(SplashScreen::Instance(), 2);
    EXPECT_EQ(GetLoadingIndicator(), indicator) << "one indicator at a time";
    HostStopLoadingIndicator();
    EXPECT_EQ(GetLoadingIndicator(), nullptr);
    EXPECT_TRUE(SplashScreen::Instance()->GetSubviews().size() == 1) << "only the artwork is left";
    HostRemoveLaunchScreen();
    window.SetRootViewController(nullptr);
    GetSharedApplication().SetKeyWindow(nullptr);
}

// A rotating splash follows the interface into landscape with the landscape
// artwork, through the transition from 8.0 and through the older rotation
// callbacks before.
TEST_F(HostTest, AutorotatingSplashShowsTheArtworkOfTheNewOrientation)
{
    for (const char* system : {"9.0", "7.0"})
    {
        SCOPED_TRACE(system);
        HostDeviceProfile& profile = GetDeviceProfile();
        profile.idiom = HostDeviceProfile::kTablet;
        profile.systemVersion = system;
        profile.screenPoints = {768, 1024};
        profile.scale = profile.nativeScale = 2;
        HostInitialize();
        GetMainPropertyList().Parse("UISupportedInterfaceOrientations = [UIInterfaceOrientationPortrait, "
                                    "UIInterfaceOrientationLandscapeRight]\n");
        HostApplication& application = GetSharedApplication();
        // Interface and device both start in portrait, so the turn further down is what changes
        // the artwork.
        application.SetStatusBarOrientation(1);
        application.SetDeviceOrientation(1);
        HostWindow window({0, 0, 768, 1024});
        window.MakeKeyAndVisible();
        HostPresentLaunchScreen(window);
        EXPECT_EQ(SplashScreen::Instance()->GetArtworkName(), "LaunchImage-700-Portrait@2x~ipad");

        // Turning the device and asking for the rotation are two steps, and the results are read
        // after both.
        application.SetDeviceOrientation(3);
        application.AttemptRotationToDeviceOrientation();
        EXPECT_EQ(SplashScreenController::Instance()->GetInterfaceOrientation(), 3);
        EXPECT_EQ(SplashScreen::Instance()->GetArtworkName(), "LaunchImage-700-Landscape@2x~ipad");
        HostRemoveLaunchScreen();
        window.SetRootViewController(nullptr);
        application.SetKeyWindow(nullptr);
    }
}
