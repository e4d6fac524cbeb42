/*
 * Checks how the host's screen turns what the system reports, a view size and an orientation, into
 * the size and orientation the engine sees. The fixture tests install a new screen manager each,
 * feed it through UpdateSystemScreen and read the result from the manager or the entry points. The
 * plain tests need no screen manager and cover resolution logging, frame rate, sample count and
 * the choice of rendering API.
 */
#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/Engine/ScreenManagerIPhone.h"
#include "Classes/Engine/Tests/HostCallbacks.h"
#include "Platform/Host/HostApplication.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The host's screen installed as the engine's for one test.
class HostScreenTest : public ::testing::Test
{
protected:
    // m_Screen is only a plain pointer to the installed manager; it is not deleted here, and
    // TearDown releases the manager through ReleaseScreenManager.
    void SetUp() override
    {
        m_Screen = new ScreenManagerIPhone();
        CreateScreenManager(m_Screen);
    }
    void TearDown() override { ReleaseScreenManager(); }

    ScreenManagerIPhone* m_Screen = nullptr;
};
} // namespace

TEST_F(HostScreenTest, ReportedOrientationIsCorrectedByTheViewShape)
{
    struct Case
    {
        int width, height, orientation, expected;
    };
    // The view's shape wins over the reported orientation. 1334 x 750 is wide, so 1 becomes 3 and
    // 2 becomes 4; 750 x 1334 is tall, so 4 becomes 1 and 3 becomes 2. Values that already fit the
    // shape stay, and so does 0.
    const Case cases[] = {{1334, 750, 1, 3}, {1334, 750, 2, 4}, {750, 1334, 4, 1}, {750, 1334, 3, 2},
                          {750, 1334, 1, 1}, {1334, 750, 3, 3}, {750, 1334, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(m_Screen->UpdateSystemScreen(c.width, c.height, c.orientation), c.expected)
            << c.width << "x" << c.height << " " << c.orientation;
}

TEST_F(HostScreenTest, RequestedResolutionTakesTheShapeOfTheOrientation)
{
    m_Screen->UpdateSystemScreen(750, 1334, 1);
    EXPECT_EQ(m_Screen->GetWidth(), 750) << "without a request the view's size is answered";
    EXPECT_EQ(m_Screen->GetCurrentResolution().refreshRate, 60);

    // Asked for as 1920 x 1080, but the view is tall, so the sides are swapped to 1080 x 1920. The
    // wide report further down turns them back.
    EngineRequestResolution(1920, 1080);
    m_Screen->UpdateSystemScreen(750, 1334, 1);
    EXPECT_EQ(m_Screen->GetWidth(), 1080);
    EXPECT_EQ(m_Screen->GetHeight(), 1920);
    int width = 0, height = 0;
    EngineGetTargetResolution(width, height);
    EXPECT_EQ(width, 1080);

    m_Screen->UpdateSystemScreen(1334, 750, 3);
    EXPECT_EQ(m_Screen->GetWidth(), 1920);
    // Takes effect at once, without another report from the system.
    m_Screen->SetScreenSize(640, 360);
    EXPECT_EQ(m_Screen->GetWidth(), 640);
}

TEST_F(HostScreenTest, AutorotationRequestSurvivesSizeReports)
{
    m_Screen->RequestOrientation(kAutoRotation);
    m_Screen->UpdateSystemScreen(1334, 750, 3);
    EXPECT_TRUE(EngineShouldAutorotate());
    EXPECT_EQ(EngineRequestedOrientation(), 3);

    m_Screen->RequestOrientation(kPortrait);
    m_Screen->UpdateSystemScreen(1334, 750, 4);
    EXPECT_EQ(EngineRequestedOrientation(), 4) << "a fixed request follows the reported orientation";

    const int rotations = gHostAttemptRotationCount;
    // The mask holds orientations 1 and 4, so the checks below expect 2 and 5 to be refused.
    m_Screen->SetAllowedAutorotation(AutorotationBit(kPortrait) | AutorotationBit(kLandscapeRight), true);
    EXPECT_EQ(gHostAttemptRotationCount, rotations + 1) << "a new mask asks the interface to rotate again";
    EXPECT_TRUE(EngineIsOrientationAllowed(1));
    EXPECT_FALSE(EngineIsOrientationAllowed(2));
    EXPECT_TRUE(EngineIsOrientationAllowed(4));
    EXPECT_FALSE(EngineIsOrientationAllowed(5));
}

TEST_F(HostScreenTest, SleepTimeoutIsTheIdleTimerAndOrientationStaysTheHosts)
{
    // A positive timeout is not kept as given: 300 reads back as 15.
    m_Screen->SetSleepTimeout(300);
    EXPECT_EQ(m_Screen->GetSleepTimeout(), 15);
    EXPECT_TRUE(GetScreenSleepAllowed());
    // -1 means never sleep, which disables the application's idle timer.
    m_Screen->SetSleepTimeout(-1);
    EXPECT_EQ(m_Screen->GetSleepTimeout(), -1);
    EXPECT_TRUE(GetSharedApplication().IsIdleTimerDisabled());
    EXPECT_FALSE(GetScreenSleepAllowed());
    // Works in the other direction too: allowing sleep here turns the idle timer on again, and the
    // manager's timeout reads 15 without being set.
    SetScreenSleepAllowed(true);
    EXPECT_FALSE(GetSharedApplication().IsIdleTimerDisabled());
    EXPECT_EQ(m_Screen->GetSleepTimeout(), 15);
    m_Screen->SetSleepTimeout(0);

    LogCapture log;
    m_Screen->UpdateSystemScreen(750, 1334, 2);
    // The call only logs; the orientation stays at the reported 2, which is kPortraitUpsideDown.
    m_Screen->SetScreenOrientation(kLandscapeLeft);
    EXPECT_TRUE(log.Contains("DO NOT CALL ScreenManagerIPhone::SetScreenOrientation"));
    EXPECT_EQ(m_Screen->GetScreenOrientation(), kPortraitUpsideDown);
}

TEST(EngineEntryPoints, ResolutionRequestsAndFrameRateClamp)
{
    LogCapture log;
    // A zero in either dimension asks for the native resolution, so the first two requests both
    // count.
    EngineRequestResolution(0, 0);
    EngineRequestResolution(640, 0);
    EngineRequestResolution(1280, 720);
    EXPECT_EQ(log.Count("Requesting Native Resolution"), 2);
    EXPECT_TRUE(log.Contains("Requesting Resolution: 1280x720"));

    // Rates of 0 and below become 30, 45 is kept, and 120 is cut to 60.
    for (const auto& [rate, clamped] : {std::pair{-1, 30}, {0, 30}, {45, 45}, {60, 60}, {120, 60}})
        EXPECT_EQ(ClampHostFrameRate(rate), clamped) << rate;
    EXPECT_EQ(60 / ClampHostFrameRate(-1), 2) << "the display link runs every second refresh by default";
}

// The surface's sample count is the current quality level's anti-aliasing,
// or the host's default without quality settings, at most 4.
TEST(EngineEntryPoints, SurfaceSamplesFollowTheQualityLevelUpToFour)
{
    // No quality settings are registered yet, so the argument itself is clamped: 8 to 4 and -1 to
    // 0.
    for (const auto& [samples, clamped] : {std::pair{8, 4}, {-1, 0}, {2, 2}})
        EXPECT_EQ(EngineGetSurfaceAntiAliasing(samples), clamped) << samples;
    ScopedObject<QualitySettings> quality;
    quality->Reset();
    SetManagerPtrInContext(ManagerContext::kQualitySettings, quality.object);
    EXPECT_EQ(quality->GetCurrent().antiAliasing, 2);
    EXPECT_EQ(EngineGetSurfaceAntiAliasing(8), 2) << "the level's, not the default";
    // Unregistered before quality goes out of scope, so that the context keeps no pointer to it.
    SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
}

TEST(EngineEntryPoints, WithoutBuildSettingsOnlyOpenGLES2IsOffered)
{
    // Room for three, but only one entry is reported, so only apis[0] is checked.
    int apis[3] = {};
    EXPECT_EQ(EngineSelectRenderingAPI(3, apis), 1);
    EXPECT_EQ(apis[0], 2);
}
