/*
 * Checks how displays gain and lose their surfaces, how a frame is framed by engine calls, and how
 * a render plugin hears of display events. A connected screen is first just listed; asking for its
 * size creates view, window and surface, and from then on it is visited and presented with the
 * rest. Rendering sizes are requested first and applied by the next Present. The plugin test
 * installs its own controller, whose delegate passes events on to two logging delegates.
 */
#include "Classes/Display/DisplayManager.h"
#include "Classes/Display/HostDisplays.h"
#include "Classes/Display/RenderPluginDelegate.h"
#include "Classes/HostState.h"
#include "Classes/Tests/HostTestFixture.h"
#include "Platform/GLES/GLESTestContext.h"
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostScreen.h"

#include <gtest/gtest.h>

#include <algorithm>

using Calls = std::vector<std::string>;

namespace
{
// An external screen connected for one test.
struct ConnectedScreen
{
    ConnectedScreen() : screen(HostConnectScreen({400.0, 300.0}, 1.0)) {}
    // Disconnects the screen even when an assertion leaves the test early. A test that disconnects
    // it by hand must set screen to null afterwards, or the same screen would be disconnected
    // twice.
    ~ConnectedScreen() { HostDisconnectScreen(screen); }
    HostScreen* screen;
};

int VisitedDisplays()
{
    int count = 0;
    DisplayManager::Instance().EnumerateDisplays([&](DisplayConnection&) { ++count; });
    return count;
}
} // namespace

TEST_F(HostTest, SecondScreenGetsItsSurfaceWhenTheEngineFirstAsks)
{
    ORVEX_REQUIRE_GLES_CONTEXT();
    Launch();
    TakeActions();
    ConnectedScreen second;
    EXPECT_EQ(TakeActions(), Calls{"EngineUpdateDisplayList"});
    EXPECT_EQ(HostGetDisplayCount(), 2);
    EXPECT_TRUE(HostIsDisplayAvailable(second.screen));
    DisplayConnection* display = DisplayManager::Instance().GetDisplay(second.screen);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->GetView(), nullptr) << "no view, window or surface before the engine asks";
    EXPECT_EQ(VisitedDisplays(), 1) << "displays without a surface are skipped";

    int width = 0, height = 0;
    // This reads like a plain query, but it is the call that creates the view, window and surface:
    // the visited count goes from 1 to 2 across it.
    HostGetDisplaySystemSize(second.screen, &width, &height);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 300);
    EXPECT_EQ(VisitedDisplays(), 2);
    EXPECT_NE(display->GetSurfaceGLES()->context, HostGetMainDisplayGLContext()) << "a context of its own";
    EXPECT_TRUE(display->GetWindow()->IsVisible());
    EXPECT_EQ(display->GetWindow()->GetScreen(), second.screen);
    EXPECT_EQ(GetSharedApplication().GetKeyWindow(), m_App->GetWindow()) << "the main window stays key";
    display->ShouldShowWindow(false);
    EXPECT_FALSE(display->GetWindow()->IsVisible());
    EXPECT_EQ(display->GetWindow()->GetScreen(), nullptr);
    display->ShouldShowWindow(true);
    EXPECT_TRUE(display->GetWindow()->IsVisible());
    EXPECT_EQ(display->GetWindow()->GetScreen(), second.screen);

    // A rendering size applies after the display's next present; 0 falls back to the system size.
    for (const auto& [requested, applied] :
         {std::pair{HostSize{200.0, 150.0}, 200u}, std::pair{HostSize{0.0, 0.0}, 400u},
          std::pair{HostSize{120.0, 90.0}, 120u}, std::pair{HostSize{-3.0, -1.0}, 400u}})
    {
        HostSetDisplayRenderingResolution(second.screen, int(requested.width), int(requested.height));
        // Each applied width differs from the one before it, 400, 200, 400, 120, 400, so this
        // check can tell a request that waits for Present from one applied at once.
        EXPECT_NE(display->GetSurface()->targetWidth, applied);
        DisplayManager::Instance().Present();
        EXPECT_EQ(display->GetSurface()->targetWidth, applied);
    }
    RenderSurfaceBase* color = nullptr;
    HostGetDisplayRenderBuffers(second.screen, &color, nullptr);
    EXPECT_EQ(color, display->GetSurface()->renderColorBuffer);

    // The main screen's request is the engine's.
    TakeActions();
    const uint32_t mainWidth = m_App->GetMainDisplay()->GetSurface()->targetWidth;
    HostSetDisplayRenderingResolution(&HostGetMainScreen(), 320, 240);
    // Each side is limited on its own: -1 becomes 0 while 5 stays, giving 0x5. Requests for the
    // main screen are passed to the engine, so the Present below leaves the main surface's width
    // alone.
    HostSetDisplayRenderingResolution(&HostGetMainScreen(), -1, 5);
    EXPECT_EQ(TakeActions(), (Calls{"EngineRequestResolution 320x240", "EngineRequestResolution 0x5"}));
    DisplayManager::Instance().Present();
    EXPECT_EQ(m_App->GetMainDisplay()->GetSurface()->targetWidth, mainWidth);

    const int surfaces = GetFakeEngine().liveSurfaces;
    HostDisconnectScreen(second.screen);
    // The surface is detached from the cameras before the display list is updated, so the engine
    // lets go of it before it learns that the display is gone.
    EXPECT_EQ(TakeActions(), (Calls{"EngineDetachSurfaceFromCameras", "EngineUpdateDisplayList"}));
    EXPECT_EQ(HostGetDisplayCount(), 1);
    EXPECT_EQ(GetFakeEngine().liveSurfaces, surfaces - 2) << "its render colour and depth surfaces";
    second.screen = nullptr;

    // width still holds 400 from the earlier query, so the 0 shows that the call writes its result
    // even when it finds no display.
    HostGetDisplaySystemSize(nullptr, &width, &height);
    EXPECT_EQ(width, 0) << "no display for an unknown screen";
}

TEST_F(HostTest, DisplayManagerMadeAtLaunchStaysWhenInitializedAgain)
{
    Launch();
    DisplayManager* launched = &DisplayManager::Instance();
    EXPECT_EQ(launched->GetMainDisplay(), m_App->GetMainDisplay());
    testing::internal::CaptureStderr();
    // A second Initialize reports the misuse and keeps the first manager. The controller already
    // holds that manager's main display, so the two must go on agreeing.
    DisplayManager::Initialize();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "*** Assertion failure: [DisplayManager Initialize] called after creating handler\n");
    EXPECT_EQ(&DisplayManager::Instance(), launched);
    EXPECT_EQ(DisplayManager::Instance().GetMainDisplay(), m_App->GetMainDisplay());
}

TEST_F(HostTest, FrameIsBracketedByTheMainDisplaysSurfaces)
{
    Launch();
    GetFakeEngine().calls.clear();
    HostRunFrame();
    // The raw log is read here because TakeActions leaves out the calls made round each frame, and
    // those are what this test is about. The screenshot query is removed, as its place does not
    // matter.
    Calls calls = GetFakeEngine().calls;
    std::erase(calls, "EngineIsScreenshotRequested");
    EXPECT_EQ(calls, (Calls{"EngineUpdateInputForFrame", "EngineSetBackBufferSurfaces", "EngineRunFrame",
                            "EngineCommitMetalFrame"}));
    EXPECT_EQ(m_App->GetMainDisplay()->GetSurface()->allowScreenshot, 1);
}

namespace
{
using Method = RenderPluginMethod;

// Logs what it receives of the methods it answers.
class LoggingDelegate : public RenderPluginDelegate
{
public:
    // The log is kept by reference, so the vector must outlive the delegate. In the test below the
    // vectors are locals, and both owners of the array are released before they go out of scope.
    LoggingDelegate(std::vector<Method> answers, std::vector<std::string>& log)
        : m_Answers(std::move(answers)), m_Log(log)
    {
    }
    bool RespondsTo(Method method) const override
    {
        // The array asks this before passing an event on, so an overridden method that is missing
        // from the list is not called: the delegate that answers kOnFrameResolved alone logs
        // nothing but "resolved".
        return std::find(m_Answers.begin(), m_Answers.end(), method) != m_Answers.end();
    }
    // Without the base's own subscription: life-cycle events come through the array alone.
    void MainDisplayInited(OrvexDisplaySurfaceBase* surface) override
    {
        m_Log.push_back(surface != nullptr ? "inited" : "inited without surface");
    }
    void OnBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override
    {
        m_Log.push_back("before " + std::to_string(params->renderWidth));
    }
    void OnAfterMainDisplaySurfaceRecreate() override { m_Log.push_back("after"); }
    void OnFrameResolved() override { m_Log.push_back("resolved"); }
    void DidBecomeActive(const HostNotification&) override { m_Log.push_back("active"); }
    void DidFinishLaunching(const HostNotification&) override { m_Log.push_back("launched"); }

private:
    std::vector<Method> m_Answers;
    std::vector<std::string>& m_Log;
};

// A subclass of the controller that attaches a render delegate.
class PluginAppController : public OrvexAppController
{
public:
    explicit PluginAppController(std::shared_ptr<RenderPluginDelegate> delegate) : m_Delegate(std::move(delegate)) {}
    // Called during the launch, early enough for the delegate to hear of the main display's first
    // surface. The controller must therefore be in place before Launch.
    void ShouldAttachRenderDelegate() override { SetRenderDelegate(m_Delegate); }

private:
    std::shared_ptr<RenderPluginDelegate> m_Delegate;
};
} // namespace

TEST_F(HostTest, ArrayDelegatePassesEachEventToTheElementsThatAnswerIt)
{
    ORVEX_REQUIRE_GLES_CONTEXT();
    std::vector<std::string> frameOnly, everything;
    auto array = std::make_shared<RenderPluginArrayDelegate>();
    array->SetDelegateArray(
        {std::make_shared<LoggingDelegate>(std::vector<Method>{Method::kOnFrameResolved}, frameOnly),
         std::make_shared<LoggingDelegate>(
             std::vector<Method>{Method::kMainDisplayInited, Method::kOnBeforeMainDisplaySurfaceRecreate,
                                 Method::kOnAfterMainDisplaySurfaceRecreate, Method::kOnFrameResolved,
                                 Method::kDidBecomeActive, Method::kDidFinishLaunching},
             everything)});
    m_App = std::make_unique<PluginAppController>(array);
    GetSharedApplication().SetDelegate(m_App.get());
    Launch();
    EXPECT_EQ(array->GetMainDisplaySurface(), m_App->GetMainDisplay()->GetSurface());
    // The two before and after pairs match the two times a launch binds the surfaces at 750 wide.
    // Neither "active" nor "launched" appears, since the array subscribes to notifications only
    // once the main display is there.
    EXPECT_EQ(everything, (Calls{"inited", "before 750", "after", "before 750", "after", "resolved"}));
    EXPECT_EQ(frameOnly, Calls{"resolved"}) << "only the frame of the game UI after the suppressed one";

    // The subscriptions made at MainDisplayInited: not the launch, which is over by then.
    HostNotificationCenter& center = GetDefaultNotificationCenter();
    EXPECT_TRUE(center.IsObserving(array.get(), kHostApplicationDidBecomeActiveNotification));
    EXPECT_FALSE(center.IsObserving(array.get(), kHostApplicationDidFinishLaunchingNotification));
    everything.clear();
    center.Post(kHostApplicationDidBecomeActiveNotification, &GetSharedApplication());
    // The second delegate answers kDidFinishLaunching, yet this post must reach nobody, because
    // the array did not subscribe to it.
    center.Post(kHostApplicationDidFinishLaunchingNotification, &GetSharedApplication());
    EXPECT_EQ(everything, Calls{"active"});
    EXPECT_EQ(frameOnly, Calls{"resolved"});

    // A delegate that is gone is no longer called.
    const RenderPluginArrayDelegate* gone = array.get();
    m_App.reset();
    array.reset();
    EXPECT_FALSE(center.IsObserving(gone, kHostApplicationDidBecomeActiveNotification));
    center.Post(kHostApplicationDidBecomeActiveNotification, nullptr);
}
