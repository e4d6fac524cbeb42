/*
 * Follows an orientation from the arithmetic on transforms up to a full turn of the launched
 * interface, and checks what the engine hears on the way. The plain tests cover the conversions;
 * the HostTest ones change the fake engine's settings or the device's orientation and then read
 * the controller, the view and the recorded calls. A turn can start from an engine request, found
 * by CheckOrientationRequest, or from the system through the view controller. Settings that the
 * launch reads, such as the system version and the GL extensions, have to be in place before
 * Launch.
 */
#include "Classes/Display/DisplayManager.h"
#include "Classes/HostInitialize.h"
#include "Classes/HostInterface.h"
#include "Classes/HostState.h"
#include "Classes/Input/KeyboardDelegate.h"
#include "Classes/Tests/HostTestFixture.h"
#include "Classes/UI/OrientationSupport.h"
#include "Classes/UI/OrvexView.h"
#include "Classes/UI/OrvexViewControllers.h"
#include "Platform/GLES/GLESTestContext.h"
#include "Platform/Host/HostDevice.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostPropertyList.h"
#include "Platform/Host/HostScreen.h"
#include "Platform/Host/HostViews.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The transform takes radians, so 90 degrees becomes about 1.571.
HostAffineTransform Degrees(double degrees)
{
    return HostAffineTransform::Rotation(degrees * std::numbers::pi / 180.0);
}
} // namespace

TEST(OrientationSupport, OrientationAfterTransformTurnsByQuarterAndHalfTurns)
{
    struct Case
    {
        int orientation;
        double degrees;
        int expected;
    };
    // A turn of 90 degrees steps through 1, 3, 2, 4 and back to 1, and -90 goes the other way; a
    // half turn swaps 1 with 2 and 3 with 4. The last case shows that the angle is rounded before
    // it is matched: 89.7 counts as 90, so 1 becomes 3.
    const Case cases[] = {{4, -90, 2}, {1, 90, 3},  {2, 90, 4},   {3, 90, 2},  {4, 90, 1}, {1, -90, 4},
                          {3, -90, 1}, {1, 180, 2}, {3, -180, 4}, {4, 180, 3}, {2, 0, 2},  {1, 89.7, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(OrientationAfterTransform(c.orientation, Degrees(c.degrees)), c.expected)
            << c.orientation << " turned " << c.degrees;
    // No transform at all reads as no turn.
    EXPECT_EQ(OrientationAfterTransform(3, HostAffineTransform{0, 0, 0, 0, 0, 0}), 3);
}

TEST(OrientationSupport, UnknownOrientationIsKeptWithAConsoleLine)
{
    testing::internal::CaptureStdout();
    // The angle is valid here and the orientation is not, so the input comes back unchanged and
    // the line names the angle.
    EXPECT_EQ(OrientationAfterTransform(0, Degrees(90)), 0);
    EXPECT_EQ(OrientationAfterTransform(7, Degrees(180)), 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "rotation unhandled: 90\nrotation unhandled: 180\n");
    // Other tests leave the software rasterizer's threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 45 degrees is neither a quarter nor a half turn. That fails an assertion, whereas an unknown
    // orientation is only logged.
    EXPECT_DEATH(OrientationAfterTransform(1, Degrees(45)), "rotDeg == 0");
}

TEST(OrientationSupport, NormalizeAndRotationsBetweenOrientations)
{
    // 0 and 4 are kept, while values outside that range, here 5 and -1, become 1.
    for (const auto& [in, out] : {std::pair{0, 0}, {4, 4}, {5, 1}, {-1, 1}})
        EXPECT_EQ(NormalizeOrientation(in), out) << in;
    // The rotation is relative: from 1 to 2 is a half turn, and applied to 3 it gives 4.
    EXPECT_EQ(OrientationAfterTransform(3, RotationBetweenOrientations(1, 2)), 4);
    EXPECT_EQ(OrientationAfterTransform(1, RotationBetweenOrientations(3, 4)), 2);
}

TEST_F(HostTest, ApplyOrientationToViewTurnsTheViewAndSwapsItsBounds)
{
    GetDeviceProfile().systemVersion = "8.0";
    // SetUp has already initialised the host for the default device, so the cached flag is set by
    // hand to agree with the version.
    GetHostState().systemAtLeast8_0 = true;
    HostViewController controller;
    // The controller's orientation is where the turn starts. From 1 to 3 is +90 degrees, so the
    // transform's b, the sine of the angle, is 1 and the bounds change from 320x568 to 568x320.
    controller.SetInterfaceOrientation(1);
    HostView view({0, 0, 320, 568});
    ApplyOrientationToView(controller, view, 3);
    EXPECT_NEAR(view.GetBounds().width, 568, 1e-9);
    EXPECT_NEAR(view.GetBounds().height, 320, 1e-9);
    EXPECT_NEAR(view.GetTransform().b, 1.0, 1e-9);
    // Going back has to give the first bounds again, so that turns do not add up.
    ApplyOrientationToView(controller, view, 1);
    EXPECT_NEAR(view.GetBounds().width, 320, 1e-9);
    EXPECT_NEAR(view.GetBounds().height, 568, 1e-9);
}

TEST_F(HostTest, AutorotatingControllerReportsTheEngineAllowedMask)
{
    GetFakeEngine().autorotate = true;
    GetFakeEngine().allowedMask = 0b1001; // portrait and landscape left
    // The engine's mask starts at bit 0 and the host's at bit 1, the bit being the orientation's
    // number: 0b1001 becomes 0b10010, which is 18.
    EXPECT_EQ(OrvexDefaultViewController().GetSupportedInterfaceOrientations(), 18u);
    GetFakeEngine().autorotate = false;
    EXPECT_DEATH(OrvexDefaultViewController().GetSupportedInterfaceOrientations(),
                 "OrvexDefaultViewController should be used only if orvex is set to autorotate");
}

TEST_F(HostTest, StatusBarAnswersFromThePropertyList)
{
    OrvexViewControllerBase controller;
    EXPECT_TRUE(controller.PrefersStatusBarHidden()) << "hidden without the key";
    EXPECT_EQ(controller.GetPreferredStatusBarStyle(), 0);

    // The answers above are cached; without this reset the new list would not be read.
    ResetStatusBarCache();
    GetMainPropertyList().Parse("UIStatusBarHidden = false\nUIStatusBarStyle = UIStatusBarStyleBlackTranslucent\n");
    EXPECT_FALSE(controller.PrefersStatusBarHidden());
    EXPECT_EQ(controller.GetPreferredStatusBarStyle(), 1);
    GetMainPropertyList().Parse("");
    EXPECT_EQ(controller.GetPreferredStatusBarStyle(), 1) << "read once";
}

TEST_F(HostTest, EngineOrientationRequestsSwapTheRootController)
{
    Launch();
    HostViewController* portrait = m_App->GetRootViewController();
    TakeActions();

    // The orientation that is already current with its fixed controller: nothing.
    m_App->CheckOrientationRequest();
    EXPECT_EQ(m_App->GetRootViewController(), portrait);
    EXPECT_TRUE(TakeActions().empty());

    std::vector<std::string> posted;
    GetDefaultNotificationCenter().AddObserver(this, kOrvexViewWillAppear, [&](const HostNotification& n) {
        // Both checks run at the moment of the notification: the new orientation and the new root
        // controller must be in place before the view appears.
        posted.push_back("will appear, interface " + std::to_string(m_App->GetInterfaceOrientation()));
        EXPECT_EQ(n.object, m_App->GetRootViewController());
    });
    GetFakeEngine().requestedOrientation = 3;
    // The change is left for the frame loop to find, unlike the direct call above.
    Refresh(2);
    // The handler refers to locals of this test, so it is removed as soon as the turn is over.
    GetDefaultNotificationCenter().RemoveObserver(this);
    EXPECT_NE(m_App->GetRootViewController(), portrait);
    EXPECT_EQ(m_App->GetInterfaceOrientation(), 3);
    EXPECT_EQ(GetSharedApplication().GetStatusBarOrientation(), 3);
    EXPECT_EQ(posted, (std::vector<std::string>{"will appear, interface 3"}));
    const std::vector<std::string> actions = TakeActions();
    ASSERT_FALSE(actions.empty());
    // GPU work has to end before the surfaces it draws to are replaced, so this call comes before
    // the bind.
    EXPECT_EQ(actions.front(), "EngineFinishGPUWork");
    // The launch's 750x1334 with its sides swapped.
    EXPECT_NE(std::find(actions.begin(), actions.end(), "EngineBindDisplaySurfaces 1334x750"), actions.end());

    // Switching to autorotation installs the autorotating controller once.
    GetFakeEngine().autorotate = true;
    GetFakeEngine().allowedMask = 0xF;
    m_App->CheckOrientationRequest();
    HostViewController* autorotating = m_App->GetRootViewController();
    EXPECT_NE(dynamic_cast<OrvexDefaultViewController*>(autorotating), nullptr);
    // A second check with nothing changed must keep the same controller object and not make
    // another.
    m_App->CheckOrientationRequest();
    EXPECT_EQ(m_App->GetRootViewController(), autorotating);
}

TEST_F(HostTest, EngineViewFollowsRotationsAndRebuildsOnlyOnNewBounds)
{
    OrvexView view({0, 0, 320, 568}, 2.0);
    view.WillRotateToOrientation(7, 0);
    EXPECT_EQ(view.GetContentOrientation(), 1) << "a first orientation is taken clamped";
    // The arguments are the new orientation and then the old one. With 0 as the old one there is
    // no turn to work out, so the new orientation is taken directly.
    view.WillRotateToOrientation(3, 0);
    EXPECT_EQ(view.GetContentOrientation(), 3);
    view.WillRotateToOrientation(2, 1);
    EXPECT_EQ(view.GetContentOrientation(), 4) << "a half turn from 1 to 2 turns 3 into 4";

    GetFakeEngine().calls.clear();
    // The bounds are as they were at construction, so the layout asks for no rebuild, and
    // DidRotate then has no reason to run a frame.
    view.LayoutSubviews();
    EXPECT_FALSE(view.IsRecreateRequested());
    view.DidRotate();
    EXPECT_EQ(GetFakeEngine().framesRun, 0);

    view.SetBounds({0, 0, 568, 320});
    view.LayoutSubviews();
    EXPECT_TRUE(view.IsRecreateRequested());
    // 568x320 points at scale 2 are 1136x640 pixels; the 4 at the end is the content orientation
    // from the half turn above.
    EXPECT_EQ(GetFakeEngine().calls.back(), "EngineUpdateSurfaceSize 1136x640 4");
    // Before the graphics device exists the rebuild only clears the request.
    view.RecreateGLESSurface();
    EXPECT_FALSE(view.IsRecreateRequested());
    // The size update is among the recorded calls, but Actions leaves it out, so an empty list
    // means no surface was bound and no frame was run.
    EXPECT_EQ(GetFakeEngine().Actions(), std::vector<std::string>{});
}

TEST_F(HostTest, AntiAliasingChangesRebuildBeforeTheNextFrameWithMultisampling)
{
    ORVEX_REQUIRE_GLES_CONTEXT();
    Launch();
    TakeActions();
    GetFakeEngine().antiAliasing = 4;
    Refresh(2);
    // One bind for two refreshes, ahead of both frames: the second refresh finds the sample count
    // already applied and does not rebuild again.
    EXPECT_EQ(TakeActions(),
              (std::vector<std::string>{"EngineBindDisplaySurfaces 750x1334", "EngineRunFrame", "EngineRunFrame"}));
    EXPECT_EQ(m_App->GetMainDisplay()->GetSurface()->msaaSamples, 4);
}

TEST_F(HostTest, AntiAliasingChangesDoNotRebuildWithoutMultisampling)
{
    // An OpenGL ES 2 context without the multisample extension.
    HostDestroyGLESContext();
    // SetUp made an OpenGL ES 3 context, so the change to version 2 has to come before Launch
    // makes the surfaces. The next SetUp destroys any context that is not version 3, which is why
    // nothing is put back here.
    ORVEX_REQUIRE_GLES_CONTEXT(kHostGLESApi2);
    GetFakeEngine().extensions.erase("GL_APPLE_framebuffer_multisample");
    Launch();
    TakeActions();
    GetFakeEngine().antiAliasing = 4;
    Refresh(2);
    // The fake engine asks for 30 frames a second and refreshes come at 60, so two refreshes make
    // one frame.
    EXPECT_EQ(TakeActions(), (std::vector<std::string>{"EngineRunFrame"}));
    EXPECT_EQ(m_App->GetMainDisplay()->GetSurface()->msaaSamples, 0);
}

TEST_F(HostTest, LifecycleObserversSubscribeOnlyWhatTheyAnswer)
{
    int observer = 0;
    int appeared = 0;
    HostLifecycleObserver handlers;
    // The integer is both the observer's identity and its counter.
    handlers.viewDidAppear = [](void* self, const HostViewController*) { ++*static_cast<int*>(self); };
    HostAddLifecycleObserver(&observer, handlers);
    HostNotificationCenter& center = GetDefaultNotificationCenter();
    EXPECT_TRUE(center.IsObserving(&observer, kOrvexViewDidAppear));
    EXPECT_FALSE(center.IsObserving(&observer, kOrvexViewWillAppear));
    HostPostViewNotification(kOrvexViewDidAppear);
    // Nobody subscribed to this one, so the count has to stay at 1.
    HostPostViewNotification(kOrvexViewWillAppear);
    appeared = observer;
    EXPECT_EQ(appeared, 1);
    HostRemoveLifecycleObserver(&observer);
    EXPECT_FALSE(center.IsObserving(&observer, kOrvexViewDidAppear));

    EXPECT_EQ(HostGetCaptureAuthorizationStatus(3), 2);
    EXPECT_EQ(HostGetCaptureAuthorizationStatus(1), 1);
}

// Each fixed orientation has its own controller class, cached once made; the
// delegate asserts on orientations outside 1 to 4.
TEST_F(HostTest, EachFixedOrientationHasItsControllerClassMadeOnce)
{
    Launch();
    HostViewController* controllers[] = {
        m_App->CreateRootViewControllerForOrientation(1), m_App->CreateRootViewControllerForOrientation(2),
        m_App->CreateRootViewControllerForOrientation(3), m_App->CreateRootViewControllerForOrientation(4)};
    EXPECT_NE(dynamic_cast<OrvexPortraitOnlyViewController*>(controllers[0]), nullptr);
    EXPECT_NE(dynamic_cast<OrvexPortraitUpsideDownOnlyViewController*>(controllers[1]), nullptr);
    EXPECT_NE(dynamic_cast<OrvexLandscapeRightOnlyViewController*>(controllers[2]), nullptr);
    EXPECT_NE(dynamic_cast<OrvexLandscapeLeftOnlyViewController*>(controllers[3]), nullptr);
    for (int orientation = 1; orientation <= 4; ++orientation)
    {
        // The mask is a single bit at the orientation's number, for example 8 for orientation 3.
        EXPECT_EQ(controllers[orientation - 1]->GetSupportedInterfaceOrientations(), 1u << orientation);
        EXPECT_EQ(m_App->CreateRootViewControllerForOrientation(orientation), controllers[orientation - 1]);
    }
    // The messages differ in their first letter and tell which check fired. The root version stops
    // 0 itself, while 5 ends with the same message that CreateOrvexViewControllerForOrientation
    // gives for 0.
    EXPECT_DEATH(m_App->CreateRootViewControllerForOrientation(0), "Bad UIInterfaceOrientation provided");
    EXPECT_DEATH(m_App->CreateRootViewControllerForOrientation(5), "bad UIInterfaceOrientation provided");
    EXPECT_DEATH(m_App->CreateOrvexViewControllerForOrientation(0), "bad UIInterfaceOrientation provided");
}

namespace
{
// What the host shows while the engine view is rebuilt for a new size in the
// middle of a rotation.
struct DuringRebuild
{
    // The nesting depth at the moment of the bind, where 1 means a single open transaction.
    int transactions = 0;
    bool animations = true;
    // Whether the edit view hangs in the engine view, which says nothing about the focus.
    bool keyboardUp = true;
};

// Records the host's state each time the engine view's rebuild binds new
// surfaces.
std::vector<DuringRebuild>& RecordRebuilds(const HostView& engineView)
{
    // Static because the hook goes on writing to it after this function returns. The next call
    // clears the same vector, so a caller must have finished with its results by then. The hook
    // also keeps a reference to the engine view, so callers set onCall back to null after the
    // turn.
    static std::vector<DuringRebuild> seen;
    seen.clear();
    GetFakeEngine().onCall = [&engineView](const std::string& call) {
        if (!call.starts_with("EngineBindDisplaySurfaces"))
            return;
        const HostView* edit = KeyboardDelegate::Instance().GetEditView();
        seen.push_back({GetSharedApplication().GetTransactionDepth(), GetSharedApplication().AreAnimationsEnabled(),
                        edit != nullptr && edit->GetSuperview() == &engineView});
    };
    return seen;
}

void ShowKeyboard()
{
    // Default parameters are enough, since the tests look only at where the edit view hangs.
    KeyboardDelegate& keyboard = KeyboardDelegate::Instance();
    keyboard.SetKeyboardParams({});
    keyboard.Show();
}
} // namespace

// The engine's switch to a fixed orientation takes the keyboard down and
// changes controller, view and status bar inside one transaction; the
// keyboard is back afterwards.
TEST_F(HostTest, AnEngineReorientationRunsInOneTransactionWithTheKeyboardDown)
{
    ORVEX_REQUIRE_GLES_CONTEXT();
    Launch();
    ShowKeyboard();
    const HostView& engineView = *m_App->GetOrvexView();
    // Installed after the launch and the keyboard, so that only binds made by the turn are
    // recorded.
    std::vector<DuringRebuild>& seen = RecordRebuilds(engineView);
    const int committed = GetSharedApplication().GetCommittedTransactions();
    GetFakeEngine().requestedOrientation = 3;
    m_App->CheckOrientationRequest();
    GetFakeEngine().onCall = nullptr;
    ASSERT_EQ(seen.size(), 1u);
    // Depth 1 shows that the keyboard's own transaction has closed by the time the surfaces are
    // bound, and that the one around the controller change is still open.
    EXPECT_EQ(seen[0].transactions, 1);
    EXPECT_FALSE(seen[0].keyboardUp);
    EXPECT_EQ(GetSharedApplication().GetTransactionDepth(), 0);
    // The rebuild's, and the keyboard's own on the way down and back up.
    EXPECT_EQ(GetSharedApplication().GetCommittedTransactions(), committed + 3);
    EXPECT_EQ(KeyboardDelegate::Instance().GetEditView()->GetSuperview(), &engineView);
    EXPECT_EQ(m_App->GetInterfaceOrientation(), 3);
}

// A rotation the system makes while the engine autorotates: the keyboard is
// down and the system's animations follow the player setting
// "useOSAutorotation" until the rotation ends. From system 8.0 the
// transition to a new size carries it (without the interface-change
// notifications), before that the two rotation callbacks (with them).
TEST_F(HostTest, ASystemRotationTakesTheKeyboardDownAndAnimatesAsThePlayerSettingSays)
{
    ORVEX_REQUIRE_GLES_CONTEXT();
    struct Case
    {
        const char* system;
        bool useOSAutorotation;
        int notifications;
    };
    for (const Case c : {Case{"9.0", false, 0}, Case{"9.0", true, 0}, Case{"7.1", false, 2}, Case{"7.1", true, 2}})
    {
        // The fixture is rebuilt for each case, because a launch needs a fresh controller and the
        // previous case has turned the interface.
        TearDown();
        SetUp();
        GetDeviceProfile().systemVersion = c.system;
        // SetUp initialised the host for the default version, so this runs again to take in the
        // case's version before the launch.
        HostInitialize();
        GetFakeEngine().autorotate = true;
        GetFakeEngine().allowedMask = 0xF;
        GetFakeEngine().useOSAutorotation = c.useOSAutorotation;
        Launch();
        ShowKeyboard();
        int notifications = 0;
        // Both names feed one counter, so 2 stands for one announcement before the turn and one
        // after it.
        for (const char* name : {kOrvexInterfaceWillChangeOrientation, kOrvexInterfaceDidChangeOrientation})
            GetDefaultNotificationCenter().AddObserver(this, name, [&](const HostNotification&) { ++notifications; });
        const HostView& engineView = *m_App->GetOrvexView();
        std::vector<DuringRebuild>& seen = RecordRebuilds(engineView);
        // The attempt turns the interface to the device's orientation, so that has to be set
        // first.
        GetSharedApplication().SetDeviceOrientation(3);
        HostAttemptRotationToDeviceOrientation();
        // The hook and the observers are removed before the ASSERT below, which returns from the
        // test when it fails and would leave them pointing at dead locals.
        GetFakeEngine().onCall = nullptr;
        GetDefaultNotificationCenter().RemoveObserver(this);
        ASSERT_EQ(seen.size(), 1u) << c.system;
        EXPECT_EQ(seen[0].animations, c.useOSAutorotation) << c.system;
        EXPECT_FALSE(seen[0].keyboardUp) << c.system;
        // The setting holds for the length of the rotation; animations are on again afterwards
        // even where they were off during the rebuild.
        EXPECT_TRUE(GetSharedApplication().AreAnimationsEnabled()) << c.system;
        EXPECT_EQ(KeyboardDelegate::Instance().GetEditView()->GetSuperview(), &engineView) << c.system;
        EXPECT_EQ(m_App->GetInterfaceOrientation(), 3) << c.system;
        EXPECT_EQ(notifications, c.notifications) << c.system;
    }
}

// From system 8.0 a transition to an orientation the controller does not
// support is ignored: the engine hears nothing of it.
TEST_F(HostTest, ATransitionToAnUnsupportedOrientationChangesNothingInTheEngine)
{
    GetFakeEngine().autorotate = true;
    GetFakeEngine().allowedMask = 0b0001; // portrait only
    Launch();
    TakeActions();
    HostViewController& controller = *m_App->GetRootViewController();
    // The coordinator carries the quarter turn from 1 to 3, while the mask above allows only
    // orientation 1.
    HostTransitionCoordinator coordinator(RotationBetweenOrientations(1, 3));
    controller.ViewWillTransitionToSize({1334, 750}, &coordinator);
    // Ending the transition is part of the check, since work could also be done at its completion.
    coordinator.Finish();
    EXPECT_TRUE(TakeActions().empty());
    EXPECT_EQ(m_App->GetInterfaceOrientation(), 1);
    EXPECT_EQ(m_App->GetOrvexView()->GetContentOrientation(), 1);
}

// The engine view takes the main screen's native scale where the system has
// one (from 8.0), else its scale; made from a frame alone it has scale 1.
TEST_F(HostTest, TheEngineViewTakesTheNativeScaleOnlyWhereTheSystemHasOne)
{
    // Two different scales, so that the result shows which one was used.
    GetDeviceProfile().scale = 2.0;
    GetDeviceProfile().nativeScale = 3.0;
    for (const auto& [system, scale] : {std::pair{"7.1", 2.0}, {"8.0", 3.0}})
    {
        GetDeviceProfile().systemVersion = system;
        GetFakeEngine().calls.clear();
        EXPECT_EQ(OrvexView::CreateFromMainScreen()->GetContentScaleFactor(), scale) << system;
        // The screen is 375x667 points, which gives 750x1334 at scale 2 and 1125x2001 at scale 3.
        // The 0 at the end is the content orientation of a view that has not been given one.
        EXPECT_EQ(GetFakeEngine().calls.back(), "EngineUpdateSurfaceSize " + std::to_string(int(375 * scale)) + "x" +
                                                    std::to_string(int(667 * scale)) + " 0")
            << system;
    }
    GetDeviceProfile().systemVersion = "7.1";
    // The launch has to see the older version too, so the host is initialised again after the
    // change.
    HostInitialize();
    Launch();
    EXPECT_EQ(m_App->GetOrvexView()->GetContentScaleFactor(), 2.0) << "the root view's scale at start";
    EXPECT_EQ(m_App->GetWindow()->GetBounds().Size(), HostGetMainScreen().GetBounds().Size());

    GetFakeEngine().calls.clear();
    const OrvexView plain({0, 0, 320, 568});
    EXPECT_EQ(plain.GetContentScaleFactor(), 1.0);
    EXPECT_EQ(GetFakeEngine().calls.back(), "EngineUpdateSurfaceSize 320x568 0");
}
