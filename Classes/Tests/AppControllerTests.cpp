/*
 * Drives the application controller through launch, activation, resigning, presenting,
 * notifications and scripted sessions, and checks which calls reach a fake engine and in what
 * order. Most tests act on the fixture's m_App and compare the engine's call log, which
 * TakeActions hands out and empties, so the calls of a launch are taken before the step under
 * test. The session tests release m_App, run controllers of their own and install a fresh one at
 * the end.
 */
#include "Classes/Display/HostDisplays.h"
#include "Classes/FrameCaptureQueue.h"
#include "Classes/HostInitialize.h"
#include "Classes/HostInterface.h"
#include "Classes/HostState.h"
#include "Classes/Tests/HostTestFixture.h"
#include "Classes/UI/OrvexView.h"
#include "Platform/GLES/GLESTestContext.h"
#include "Platform/Host/HostHeadless.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Metal/GpuKitDevice.h"

#include <gtest/gtest.h>

#include <algorithm>

using Calls = std::vector<std::string>;
// DidFinishLaunching brings the engine up without graphics; DidBecomeActive leaves the second
// stage to the run loop. A repeated activation before the first pass must not queue that stage
// twice, so EngineInitGraphics appears once below.
TEST_F(HostTest, LaunchRunsTheTwoStartStagesOnceAndPresentsFromTheSecondFrame)
{
    ORVEX_REQUIRE_GLES_CONTEXT();
    testing::internal::CaptureStdout();
    m_App->DidFinishLaunching({});
    m_App->DidBecomeActive();
    m_App->DidBecomeActive();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "-> applicationDidFinishLaunching()\n-> applicationDidBecomeActive()\n-> applicationDidBecomeActive()\n");
    EXPECT_EQ(TakeActions(), (Calls{"EngineInitWithoutGraphics"})) << "the second stage waits for the run loop";

    GetMainRunLoop().RunPass(m_Now);
    GetMainRunLoop().RunPass(m_Now);
    // The surfaces are bound at 750x1334 both before and after the player starts. Two frames run
    // but one is presented, and focus is given last, after both frames.
    EXPECT_EQ(TakeActions(),
              (Calls{"EngineInitGraphics", "EngineRequestResolution 0x0", "EngineBindDisplaySurfaces 750x1334",
                     "EngineUpdateDisplayList", "EngineStartPlayer", "EngineBindDisplaySurfaces 750x1334",
                     "EngineRunFrame", "EngineRunFrame", "EngineSetPlayerFocus true"}))
        << "scripts see the display list before the first scene";
    EXPECT_TRUE(GetHostState().engineReady);
    EXPECT_EQ(PresentedFrames(), 1) << "the first frame of the game UI is not presented";
    EXPECT_EQ(m_App->GetRenderingAPI(), 3);
    EXPECT_STREQ(OrvexRenderingView::GetLayerClass(), "GLESLayer");

    // Later activations resume instead of starting again.
    m_App->DidBecomeActive();
    EXPECT_EQ(TakeActions(), (Calls{"EngineSetPlayerFocus true"}));
}

// Metal is probed from system 8.0 on: the framework's bundle, loaded, and
// the system's device, both kept; without the bundle (as on this machine) or
// without a device the probe fails, the bundle is unloaded and the next
// candidate is tried.
TEST_F(HostTest, RenderingInterfaceFollowsTheBuildListTheSystemVersionAndTheMetalProbe)
{
    enum Framework
    {
        kAbsent,
        kWithDevice,
        kWithoutDevice
    };
    struct Case
    {
        std::vector<int> candidates;
        const char* system;
        Framework framework;
        int selected;
    };
    // The first candidate the system can run wins. On 7.1 the list {4, 3} falls to 3 although a
    // device is offered, because the probe starts at 8.0; {3, 2} on 6.1 falls to 2, so 3 has a
    // version limit too.
    const Case cases[] = {{{4, 3}, "7.1", kWithDevice, 3}, {{4, 3, 2}, "9.0", kAbsent, 3},
                          {{3, 2}, "6.1", kAbsent, 2},     {{2}, "9.0", kWithDevice, 2},
                          {{4, 3}, "8.0", kWithDevice, 4}, {{4, 2}, "9.0", kWithoutDevice, 2},
                          {{3, 4}, "9.0", kWithDevice, 3}};
    for (const Case& c : cases)
    {
        // One controller selects for the whole table, though a second selection normally ends the
        // program, so the state of the previous case is cleared here. Framework and version are
        // set before the initialization and selection that depend on them.
        GetHostState() = HostState{};
        GpuKitSetFrameworkOffered(c.framework != kAbsent, c.framework == kWithDevice);
        GetDeviceProfile().systemVersion = c.system;
        HostInitialize();
        GetFakeEngine().renderingAPIs = c.candidates;
        m_App->SelectRenderingAPI();
        EXPECT_EQ(m_App->GetRenderingAPI(), c.selected) << c.system << " " << c.framework;
        // The front candidate is enough for this table: in {3, 4} the 3 is accepted first and the
        // bundle stays null. With {4, 2} and no device, the bundle is still kept but is not
        // loaded.
        const bool probed = c.candidates.front() == apiMetal && GetHostState().systemAtLeast8_0;
        EXPECT_EQ(HostGetMetalBundle(), probed && c.framework != kAbsent ? &GpuKitLoadFrameworkBundle() : nullptr)
            << "the bundle is kept once probed";
        EXPECT_EQ(HostGetMetalDevice() != nullptr, c.selected == apiMetal);
        EXPECT_EQ(GpuKitLoadFrameworkBundle().IsLoaded(), c.selected == apiMetal) << "unloaded after a failed probe";
    }
}

// The interval is the number of 60 Hz refreshes per frame, cut to a whole number and at least 1:
// 25 gives 2.4, so 2; 120 gives 0.5, so 1. The engine's -1 at launch gives 2, while 0 and -5
// passed to the callback give 1.
TEST_F(HostTest, DisplayLinkIntervalFollowsTheTargetFrameRate)
{
    GetFakeEngine().targetFrameRate = -1;
    Launch();
    ASSERT_NE(m_App->GetDisplayLink(), nullptr);
    EXPECT_EQ(m_App->GetDisplayLink()->GetFrameInterval(), 2);
    GetFakeEngine().framesRun = 0;
    Refresh(6);
    EXPECT_EQ(GetFakeEngine().framesRun, 3) << "30 frames per second of 60 Hz refreshes";

    const std::pair<float, int> changes[] = {{0.0f, 1}, {25.0f, 2}, {120.0f, 1}, {-5.0f, 1}, {20.0f, 3}};
    for (const auto& [rate, interval] : changes)
    {
        m_App->CallbackFramerateChange(rate);
        EXPECT_EQ(m_App->GetDisplayLink()->GetFrameInterval(), interval) << rate;
    }
}

// The extra frame falls between EngineWillPause and EngineSetPaused true, so the player gets one
// update after the pause is announced. On resuming, the pause is lifted before EngineWillResume,
// and focus comes last.
TEST_F(HostTest, ResignActiveRunsOneMoreFrameThenPausesAndResumesOnActivation)
{
    Launch();
    TakeActions();
    m_App->WillResignActive();
    EXPECT_EQ(TakeActions(), (Calls{"EngineFinishMovie", "EngineSetPlayerFocus false", "EngineWillPause",
                                    "EngineRunFrame", "EngineSetPaused true"}));
    EXPECT_TRUE(GetHostState().inactive);

    Refresh(10);
    EXPECT_TRUE(TakeActions().empty()) << "no frames while inactive";
    // The link is live although no frame ran, so its pause flag does not tell whether the host is
    // inactive.
    ASSERT_NE(m_App->GetDisplayLink(), nullptr);
    EXPECT_FALSE(m_App->GetDisplayLink()->IsPaused()) << "the skipped repaint still un-pauses the display link";

    m_App->DidBecomeActive();
    EXPECT_EQ(TakeActions(), (Calls{"EngineSetPaused false", "EngineWillResume", "EngineSetPlayerFocus true"}));
    EXPECT_FALSE(GetHostState().inactive);
}

// Behaviours other than 0 and 1, negative ones included (compared as
// unsigned), keep the player running while it is inactive.
TEST_F(HostTest, OtherBackgroundBehaviourOnlyLosesFocus)
{
    // As unsigned, -1 is 4294967295, so it lands with 2 among the other behaviours; 1 is the
    // control that still pauses.
    for (const int behavior : {2, -1, 1})
    {
        // The test framework wraps SetUp and TearDown round the whole test, not round each pass,
        // so each pass swaps in a fresh host by hand. Tearing down first keeps the calls paired.
        TearDown();
        SetUp();
        GetFakeEngine().backgroundBehavior = behavior;
        Launch();
        TakeActions();
        m_App->WillResignActive();
        if (behavior == 1)
        {
            EXPECT_EQ(TakeActions(), (Calls{"EngineFinishMovie", "EngineSetPlayerFocus false", "EngineWillPause",
                                            "EngineRunFrame", "EngineSetPaused true"}))
                << "1 pauses as 0 does";
            continue;
        }
        EXPECT_EQ(TakeActions(), (Calls{"EngineFinishMovie", "EngineSetPlayerFocus false"})) << behavior;
        Refresh(4);
        EXPECT_TRUE(TakeActions().empty());
        m_App->DidBecomeActive();
        EXPECT_EQ(TakeActions(), (Calls{"EngineSetPlayerFocus true"})) << "the player was not paused";
    }
}

// No run loop pass takes place, so the second start stage is still pending. Resigning and
// activating must then send no movie, focus or pause calls to the engine, and just switch the
// flag.
TEST_F(HostTest, ResignBeforeTheEngineIsReadyOnlyMarksInactive)
{
    m_App->DidFinishLaunching({});
    TakeActions();
    m_App->WillResignActive();
    EXPECT_TRUE(GetHostState().inactive);
    m_App->DidBecomeActive();
    EXPECT_FALSE(GetHostState().inactive);
    EXPECT_TRUE(TakeActions().empty());
}

// Each flag is raised alone, so either one is shown to block a present by itself. The last present
// proves that the counter does move: it grows by one, not three.
TEST_F(HostTest, PresentIsIgnoredWhileSuppressedOrInactive)
{
    ORVEX_REQUIRE_GLES_CONTEXT();
    Launch();
    const int presented = PresentedFrames();
    GetHostState().presentSuppressed = true;
    HostPresent(&kEmptyFrameStats);
    GetHostState().presentSuppressed = false;
    GetHostState().inactive = true;
    HostPresent(&kEmptyFrameStats);
    GetHostState().inactive = false;
    EXPECT_EQ(PresentedFrames(), presented);
    HostPresent(&kEmptyFrameStats);
    EXPECT_EQ(PresentedFrames(), presented + 1);
}

TEST_F(HostTest, ARequestedScreenshotIsTakenFromTheNextPresentedFrame)
{
    Launch();
    TakeActions();
    HostPresent(&kEmptyFrameStats);
    EXPECT_TRUE(TakeActions().empty());

    // The request is raised while presenting is suppressed. The refused present must leave it
    // pending, so that the next shown frame takes the capture and clears it.
    GetFakeEngine().screenshotRequested = true;
    GetHostState().presentSuppressed = true;
    HostPresent(&kEmptyFrameStats);
    GetHostState().presentSuppressed = false;
    EXPECT_TRUE(TakeActions().empty()) << "a frame that is not shown is not captured";
    HostPresent(&kEmptyFrameStats);
    EXPECT_EQ(TakeActions(), std::vector<std::string>{"EngineCaptureScreenshot"});
    EXPECT_FALSE(GetFakeEngine().screenshotRequested);
}

// No launch comes first, so the callbacks must cope with an engine that was not started. Of the
// four, termination is the one that leaves a call in the engine's log.
TEST_F(HostTest, TerminateAndLifecycleLines)
{
    testing::internal::CaptureStdout();
    m_App->DidEnterBackground();
    m_App->WillEnterForeground();
    m_App->DidReceiveMemoryWarning();
    m_App->WillTerminate();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "-> applicationDidEnterBackground()\n-> applicationWillEnterForeground()\n"
              "WARNING -> applicationDidReceiveMemoryWarning()\n-> applicationWillTerminate()\n");
    EXPECT_EQ(TakeActions(), (Calls{"EngineCleanup"}));
}

TEST_F(HostTest, OpenURLPostsOnlyTheGivenValues)
{
    std::map<std::string, std::string> posted;
    const void* sender = nullptr;
    // The lambda refers to locals, so the observer must be removed before the test returns.
    // userInfo is untyped: the cast has to name the very map type that OpenURL posts.
    GetDefaultNotificationCenter().AddObserver(this, kOrvexOnOpenURL, [&](const HostNotification& n) {
        sender = n.object;
        posted = *static_cast<const std::map<std::string, std::string>*>(n.userInfo);
    });
    EXPECT_TRUE(m_App->OpenURL({{"url", "app://open"}, {"other", "dropped"}}));
    GetDefaultNotificationCenter().RemoveObserver(this);
    EXPECT_EQ(posted, (std::map<std::string, std::string>{{"url", "app://open"}}));
    EXPECT_EQ(sender, m_App.get());
}

TEST_F(HostTest, ReceivedNotificationsArePostedForPluginsThenStoredForScripts)
{
    Calls posted;
    for (const char* name : {kOrvexDidReceiveLocalNotification, kOrvexDidReceiveRemoteNotification,
                             kOrvexDidRegisterForRemoteNotificationsWithDeviceToken,
                             kOrvexDidFailToRegisterForRemoteNotificationsWithError})
        GetDefaultNotificationCenter().AddObserver(this, name, [&](const HostNotification& n) {
            EXPECT_EQ(n.object, m_App.get());
            posted.push_back(std::string(n.name));
            // Writing into the engine's own log puts posts and engine calls in one sequence, which
            // shows that each post comes before the matching store.
            GetFakeEngine().calls.push_back("posted");
        });
    HostLocalNotification local;
    local.alertBody = "Your shift starts";
    m_App->DidReceiveLocalNotification(local);
    m_App->DidReceiveRemoteNotification(HostValue::Dictionary({}));
    m_App->DidRegisterForRemoteNotificationsWithDeviceToken({1, 2, 3});
    m_App->DidFailToRegisterForRemoteNotificationsWithError({});
    m_App->DidFailToRegisterForRemoteNotificationsWithError({3010, "no push here", ""});
    GetDefaultNotificationCenter().RemoveObserver(this);
    EXPECT_EQ(posted, (Calls{kOrvexDidReceiveLocalNotification, kOrvexDidReceiveRemoteNotification,
                             kOrvexDidRegisterForRemoteNotificationsWithDeviceToken,
                             kOrvexDidFailToRegisterForRemoteNotificationsWithError,
                             kOrvexDidFailToRegisterForRemoteNotificationsWithError}));
    EXPECT_EQ(TakeActions(),
              (Calls{"posted", "AddReceivedLocalNotification(Your shift starts)", "posted",
                     "AddReceivedRemoteNotification", "posted", "SetRemoteNotificationDeviceToken(3)", "posted",
                     "SetRemoteNotificationError(null)", "posted", "SetRemoteNotificationError(no push here)"}));
}

TEST_F(HostTest, ALaunchFromANotificationStoresItWithoutPostingAndTurnsOnOrientationNotifications)
{
    ORVEX_REQUIRE_GLES_CONTEXT();
    int posts = 0;
    GetDefaultNotificationCenter().AddObserver(this, kOrvexDidReceiveLocalNotification,
                                               [&](const HostNotification&) { ++posts; });
    HostLaunchOptions options;
    options.localNotification = HostLocalNotification{"Come back", std::nullopt};
    options.remoteNotification = HostValue::Dictionary({});
    testing::internal::CaptureStdout();
    // Switched off first, so that the last check can pass only if the launch turns them on.
    GetSharedApplication().EndGeneratingDeviceOrientationNotifications();
    m_App->DidFinishLaunching(options);
    testing::internal::GetCapturedStdout();
    GetDefaultNotificationCenter().RemoveObserver(this);
    EXPECT_EQ(posts, 0);
    // Both notifications are stored before the first start stage, so they are already there when
    // the engine comes up.
    EXPECT_EQ(TakeActions(), (Calls{"AddReceivedLocalNotification(Come back)", "AddReceivedRemoteNotification",
                                    "EngineInitWithoutGraphics"}));
    EXPECT_TRUE(GetSharedApplication().IsGeneratingDeviceOrientationNotifications());
}

TEST_F(HostTest, SecondStartIsAProgrammingError)
{
    Launch();
    // Each death statement runs in a child process, so the controller here survives the first and
    // serves the second. The expected text is a regular expression matched against the error
    // output, hence the escaped bracket below.
    EXPECT_DEATH(m_App->StartOrvex(), "called after Orvex has been initialized");
    EXPECT_DEATH(m_App->SelectRenderingAPI(), "selectRenderingApi\\] called twice");
}

namespace
{
// The first two lines describe the device; the others start with the refresh at which the event
// happens. A 320 by 568 screen at scale 2 is 640x1136 pixels, so the rotation at refresh 30 should
// give a 1136x640 surface.
const char* const kSession = "system 8.1\n"
                             "screen 320 568 2\n"
                             "20 resign\n"
                             "26 activate\n"
                             "30 rotate 3\n"
                             "35 memorywarning\n"
                             "40 terminate\n";

Calls RunSession()
{
    // Engine and host state are reset before anything else, since leftovers of an earlier run
    // could make two runs of the same session differ.
    ResetFakeEngine();
    GetHostState() = HostState{};
    HostSession session;
    std::string error;
    EXPECT_TRUE(ParseHostSession(kSession, session, error)) << error;
    GetDeviceProfile() = session.profile;
    HostInitialize();
    GetFakeEngine().autorotate = true;
    GetFakeEngine().allowedMask = 0xF;
    OrvexAppController app;
    RunHeadlessApplication(app, session, nullptr);
    // The application holds a plain pointer to the local controller, so it is cleared before app
    // goes out of scope.
    GetSharedApplication().SetDelegate(nullptr);
    return GetFakeEngine().calls;
}
} // namespace

TEST_F(HostTest, SameSessionGivesTheSameEngineCalls)
{
    m_App.reset();
    testing::internal::CaptureStdout();
    const Calls first = RunSession();
    const Calls second = RunSession();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(first, second);
    // The session's rotation reached the engine as a new surface size.
    EXPECT_NE(std::find(first.begin(), first.end(), "EngineBindDisplaySurfaces 1136x640"), first.end());
    EXPECT_EQ(first.back(), "EngineCleanup");
    m_App = std::make_unique<OrvexAppController>();
    GetSharedApplication().SetDelegate(m_App.get());
}

TEST_F(HostTest, SessionCapturesTakeOnePresentedFrameEachInTheirOrder)
{
    m_App.reset();
    ResetFakeEngine();
    GetHostState() = HostState{};
    HostSession session;
    std::string error;
    // Two labels share refresh 10 to make one wait for the other. The last falls on the refresh
    // that terminates, so its request goes out but no frame follows.
    ASSERT_TRUE(ParseHostSession("10 capture splash\n10 capture second\n30 capture third\n"
                                 "39 capture late\n39 terminate\n",
                                 session, error));
    GetDeviceProfile() = session.profile;
    HostInitialize();
    FrameCaptureQueue captures("/frames");
    testing::internal::CaptureStdout();
    {
        OrvexAppController app;
        RunHeadlessApplication(
            app, session,
            [&captures] {
                // Update hands the queued labels to the engine one at a time. The two of refresh
                // 10 therefore do not overwrite each other: 002 is requested after 001 has been
                // captured.
                captures.Update();
                return false;
            },
            [&captures](const std::string& label) { captures.Request(label); });
        GetSharedApplication().SetDelegate(nullptr);
    }
    testing::internal::GetCapturedStdout();
    // The screenshot calls, with each run of frames between them as one "frame".
    Calls shots;
    for (const std::string& call : GetFakeEngine().calls)
    {
        // Frames before the first request are dropped by the empty check, and a run of frames adds
        // one entry, so the list does not depend on how many frames pass between captures.
        if (call == "EngineRunFrame" && !shots.empty() && shots.back() != "frame")
            shots.push_back("frame");
        else if (call.starts_with("EngineRequestScreenshot ") || call == "EngineCaptureScreenshot")
            shots.push_back(call);
    }
    EXPECT_EQ(shots, (Calls{"EngineRequestScreenshot /frames/001-splash.png", "frame", "EngineCaptureScreenshot",
                            "EngineRequestScreenshot /frames/002-second.png", "frame", "EngineCaptureScreenshot",
                            "frame", "EngineRequestScreenshot /frames/003-third.png", "frame",
                            "EngineCaptureScreenshot", "frame", "EngineRequestScreenshot /frames/004-late.png"}))
        << "the second capture of refresh 10 takes the frame after the first's";
    EXPECT_EQ(captures.GetUntakenCount(), 1u) << "the run ended before the last one's frame";
    m_App = std::make_unique<OrvexAppController>();
    GetSharedApplication().SetDelegate(m_App.get());
}
