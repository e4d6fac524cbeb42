/*
 * Tests the host's models: the property list, version comparison, session parsing, window
 * rotation, screens and the application's life cycle. The parsing tests feed in text and look at
 * the result, including what is left after a failure. The others register recorders in
 * controllers, observers or a delegate and compare the order of the entries with an expected list.
 * Because the device profile, the application and the notification center are shared by the
 * process, these tests also have to take back their registrations.
 */
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostDevice.h"
#include "Platform/Host/HostHeadless.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostPropertyList.h"
#include "Platform/Host/HostScreen.h"
#include "Platform/Host/HostViews.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(HostPropertyList, ReadsTextBooleansNumbersAndLists)
{
    HostPropertyList list;
    // The text mixes a comment, an empty line and a line ending in "\r\n"; the carriage return
    // must not become part of the style's value below.
    ASSERT_TRUE(list.Parse("# Info\n"
                           "UIStatusBarHidden = false\n"
                           "UIStatusBarStyle = UIStatusBarStyleBlackOpaque\r\n"
                           "\n"
                           "Orvex_LoadingActivityIndicatorStyle = 2\n"
                           "UISupportedInterfaceOrientations = [UIInterfaceOrientationPortrait, "
                           "UIInterfaceOrientationLandscapeLeft]\n"
                           "Empty = []\n"));
    EXPECT_EQ(list.GetBool("UIStatusBarHidden"), false);
    EXPECT_EQ(list.GetString("UIStatusBarStyle"), "UIStatusBarStyleBlackOpaque");
    EXPECT_EQ(list.GetInt("Orvex_LoadingActivityIndicatorStyle"), 2);
    EXPECT_EQ(list.GetList("UISupportedInterfaceOrientations"),
              (std::vector<std::string>{"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeLeft"}));
    // Has a value, but one without elements, unlike a key that is missing altogether.
    EXPECT_TRUE(list.GetList("Empty").empty());
    // Asking for a list as a string gives nothing rather than the list's text.
    EXPECT_FALSE(list.GetString("UISupportedInterfaceOrientations"));
    EXPECT_FALSE(list.Has("Missing"));
    EXPECT_FALSE(list.GetBool("Missing"));

    // The first line is good, but one bad line fails the whole text, and nothing of it is kept.
    EXPECT_FALSE(list.Parse("Key = value\nno equals sign\n"));
    EXPECT_FALSE(list.Has("Key"));
    EXPECT_FALSE(list.LoadFromFile("/nonexistent/Info"));
}

TEST(HostDevice, ComparesVersionsNumerically)
{
    struct Case
    {
        const char* left;
        const char* right;
        int order;
    };
    // Parts are compared as numbers: "10.0" comes after "9.0" although it sorts before it as text,
    // and "01" equals "1". A version that runs out of parts first is the lower one, so "8" is
    // below "8.0" and an empty version is below "7.0".
    const Case cases[] = {{"9.0", "8.0", 1}, {"10.0", "9.0", 1},  {"8.0", "8.0", 0},  {"8.1", "8.2", -1},
                          {"8", "8.0", -1},  {"8.0.1", "8.0", 1}, {"7.01", "7.1", 0}, {"", "7.0", -1}};
    for (const Case& c : cases)
    {
        const int order = CompareVersions(c.left, c.right);
        // Reduces the result to -1, 0 or 1, because its sign matters and not its size.
        EXPECT_EQ((order > 0) - (order < 0), c.order) << c.left << " vs " << c.right;
    }
}

TEST(HostSession, ParsesProfileAndOrdersEventsByRefresh)
{
    HostSession session;
    std::string error;
    // The profile lines carry no refresh number; the event lines do, and are deliberately out of
    // order.
    ASSERT_TRUE(ParseHostSession("model tablet-2\nidiom tablet\nsystem 7.1\nscreen 768 1024 2\n"
                                 "vendor 01234567-89ab-4CDE-8F01-23456789ABCD\n"
                                 "# events\n"
                                 "30 rotate 3\n"
                                 "10 resign\n"
                                 "30 openurl app://x\n"
                                 "12 activate\n",
                                 session, error))
        << error;
    EXPECT_EQ(session.profile.model, "tablet-2");
    EXPECT_EQ(session.profile.idiom, HostDeviceProfile::kTablet);
    EXPECT_EQ(session.profile.systemVersion, "7.1");
    EXPECT_EQ(session.profile.screenPoints, (HostSize{768, 1024}));
    EXPECT_EQ(session.profile.nativeScale, 2.0);
    EXPECT_EQ(session.profile.vendorIdentifier, "01234567-89ab-4CDE-8F01-23456789ABCD");
    // Sorted by refresh, the events come as 10, 12, 30, 30. The two at refresh 30 keep their
    // written order, so the rotation stays ahead of the URL.
    ASSERT_EQ(session.events.size(), 4u);
    EXPECT_EQ(session.events[0].kind, HostSessionEvent::kResignActive);
    EXPECT_EQ(session.events[1].kind, HostSessionEvent::kBecomeActive);
    EXPECT_EQ(session.events[2].kind, HostSessionEvent::kRotate);
    EXPECT_EQ(session.events[2].orientation, 3);
    EXPECT_EQ(session.events[3].text, "app://x");
    EXPECT_EQ(session.startDate, HostSession::kDefaultStartDate);

    // Parsing into the same session starts afresh: the vendor line of the text above leaves no
    // trace, and the default takes its place.
    ASSERT_TRUE(ParseHostSession("system 7.1\n", session, error));
    EXPECT_EQ(session.profile.vendorIdentifier, HostSession::kDefaultVendorIdentifier)
        << "every run of a session is the same device";
    EXPECT_TRUE(IsUuidText(HostSession::kDefaultVendorIdentifier));
    // The cases are no identifier at all, one that is a digit short, one with a letter that is not
    // hexadecimal, one with an underscore for a hyphen, and one with a surplus word.
    for (const char* bad :
         {"vendor", "vendor 01234567-89AB-4CDE-8F01-23456789ABC", "vendor 01234567-89AB-4CDE-8F01-23456789ABCG",
          "vendor 01234567_89AB-4CDE-8F01-23456789ABCD", "vendor 01234567-89AB-4CDE-8F01-23456789ABCD x"})
        EXPECT_FALSE(ParseHostSession(bad, session, error)) << bad;
}

TEST(HostSession, DateLinesGiveTheStartInSecondsOfTheLocalClock)
{
    // The third case is worked out by hand: 1 January 2016 is day 16801 since 1970, and 59 more
    // days lead to 29 February, day 16860. The last one is negative and does not fit into 32 bits.
    const std::pair<const char*, long long> cases[] = {
        {"date 1970-01-01 00:00:00", 0},
        {"date 2015-06-01 09:00:00", HostSession::kDefaultStartDate},
        {"date 2016-02-29 13:05:09", 16860LL * 86400 + 13 * 3600 + 5 * 60 + 9},
        {"date 0001-01-01 00:00:00", -62135596800LL},
    };
    for (const auto& [line, expected] : cases)
    {
        HostSession session;
        std::string error;
        ASSERT_TRUE(ParseHostSession(line, session, error)) << line;
        EXPECT_EQ(session.startDate, expected) << line;
    }
}

TEST(HostSession, RejectsMalformedLinesAndKeepsThePreviousSession)
{
    // The dates cover a 29 February outside a leap year, a missing time, month 13, hour 24, year 0
    // and missing leading zeros. The refresh of twenty nines is too large for 64 bits.
    for (const char* bad :
         {"10 rotate 5", "10 rotate", "-1 resign", "10 jump", "10 resign now", "screen 0 568 2", "screen 320 568",
          "idiom watch", "99999999999999999999 resign", "x", "date 2015-02-29 00:00:00", "date 2015-06-01",
          "date 2015-13-01 00:00:00", "date 2015-06-01 24:00:00", "date 0000-01-01 00:00:00", "date 2015-6-1 9:00:00"})
    {
        HostSession session;
        // A mark that would be lost if the parser wrote to the session before the whole text was
        // accepted.
        session.profile.model = "kept";
        std::string error;
        EXPECT_FALSE(ParseHostSession(std::string("system 9.0\n") + bad, session, error)) << bad;
        EXPECT_EQ(error, "session line 2 is not understood");
        EXPECT_EQ(session.profile.model, "kept");
    }
}

namespace
{
// Writes each call it gets to a log shared by several controllers, so the order between them
// shows. The log is held by reference and must outlive the controllers.
class RecordingController : public HostViewController
{
public:
    RecordingController(std::vector<std::string>& log, const char* name, uint32_t mask)
        : m_Log(log), m_Name(name), m_Mask(mask)
    {
    }
    uint32_t GetSupportedInterfaceOrientations() const override { return m_Mask; }
    // The orientation is read during the call, so the entry shows whether the turn had already
    // happened by then.
    void ViewWillAppear() override { m_Log.push_back(m_Name + " will appear " + Orientation()); }
    void ViewDidAppear() override { m_Log.push_back(m_Name + " did appear"); }
    void ViewWillDisappear() override { m_Log.push_back(m_Name + " will disappear"); }
    void ViewDidDisappear() override { m_Log.push_back(m_Name + " did disappear"); }
    void ViewWillTransitionToSize(HostSize size, HostTransitionCoordinator* coordinator) override
    {
        m_Log.push_back(m_Name + " transition from " + Orientation() + " to " + std::to_string(int(size.width)));
        // There is no animation to run alongside, just a completion that logs the orientation
        // after the turn. It captures this controller, which must still exist when the transition
        // ends.
        coordinator->AnimateAlongsideTransition(nullptr,
                                                [this] { m_Log.push_back(m_Name + " done " + Orientation()); });
    }

private:
    std::string Orientation() const { return std::to_string(GetInterfaceOrientation()); }
    std::vector<std::string>& m_Log;
    std::string m_Name;
    uint32_t m_Mask;
};

// Counts its layout passes, so that a test can tell one layout from several.
class FillingView : public HostView
{
public:
    using HostView::HostView;
    void LayoutSubviews() override { ++layouts; }
    int layouts = 0;
};
} // namespace

TEST(HostWindow, SwapsRootControllersAndRotatesWithinTheirOrientations)
{
    GetDeviceProfile().systemVersion = "9.0";
    HostApplication& application = GetSharedApplication();
    std::vector<std::string> log;
    HostWindow window({0, 0, 320, 568});
    window.MakeKeyAndVisible();
    FillingView view;
    // Makes the view follow the window's size, which is how the turn becomes visible in its
    // bounds.
    view.SetAutoresizingMask(kHostAutoresizeFlexibleWidth | kHostAutoresizeFlexibleHeight);
    // Each of these two controllers allows a single orientation, 1 and 4, and both show the same
    // view.
    RecordingController portrait(log, "portrait", OrientationMaskBit(1));
    RecordingController landscape(log, "landscape", OrientationMaskBit(4));
    portrait.SetView(&view);
    landscape.SetView(&view);

    window.SetRootViewController(&portrait);
    window.SetRootViewController(&landscape);
    // The old controller has fully disappeared before the new one is told that it will appear, and
    // by then the orientation is already 4.
    EXPECT_EQ(log,
              (std::vector<std::string>{"portrait will appear 1", "portrait did appear", "portrait will disappear",
                                        "portrait did disappear", "landscape will appear 4", "landscape did appear"}));
    // The fixed landscape controller turned the window and its filling view.
    EXPECT_EQ(window.GetBounds().Size(), (HostSize{568, 320}));
    EXPECT_EQ(view.GetBounds().Size(), (HostSize{568, 320}));
    EXPECT_EQ(application.GetStatusBarOrientation(), 4);

    log.clear();
    // The device is now held in orientation 1, but the landscape controller allows 4 alone, so the
    // attempt must change nothing.
    application.SetDeviceOrientation(1);
    application.AttemptRotationToDeviceOrientation();
    EXPECT_TRUE(log.empty()) << "portrait is not allowed";

    // 30 is 2 + 4 + 8 + 16, which sets bits 1 to 4 and so allows the current orientation as well
    // as the device's.
    RecordingController any(log, "any", 30);
    any.SetView(&view);
    window.SetRootViewController(&any);
    // Setting the controller logged its appearance, which is not what is checked next.
    log.clear();
    const int layoutsBefore = view.layouts;
    application.AttemptRotationToDeviceOrientation();
    EXPECT_EQ(log, (std::vector<std::string>{"any transition from 4 to 320", "any done 1"}));
    EXPECT_EQ(view.GetBounds().Size(), (HostSize{320, 568}));
    // The whole rotation costs the view a single layout pass.
    EXPECT_EQ(view.layouts, layoutsBefore + 1);
    // Detaches the controllers while they and the log still exist; the status bar's orientation
    // goes back to 1 because later tests share the application.
    window.SetRootViewController(nullptr);
    application.SetKeyWindow(nullptr);
    application.SetStatusBarOrientation(1);
}

TEST(HostScreen, MainFollowsTheProfileAndOthersConnectWithTheirNotifications)
{
    GetDeviceProfile() = HostDeviceProfile{};
    GetDeviceProfile().screenPoints = {320.0, 480.0};
    GetDeviceProfile().nativeScale = 3.0;
    HostScreen& main = HostGetMainScreen();
    EXPECT_TRUE(main.IsMain());
    EXPECT_EQ(main.GetBounds().width, 320.0);
    // The mode is the size in points times the scale: 320 x 3 = 960 and 480 x 3 = 1440.
    EXPECT_EQ(main.GetModeSize(), (HostSize{960.0, 1440.0}));
    EXPECT_TRUE(main.HasNativeScale());

    std::vector<std::string> posted;
    HostNotificationCenter& center = GetDefaultNotificationCenter();
    // Builds an observer for one word. The word is captured by value, since it is a parameter of a
    // call that has returned by the time a notification arrives.
    const auto record = [&](const char* what) {
        return [&posted, what](const HostNotification& n) {
            const auto* screen = static_cast<const HostScreen*>(n.object);
            // Counting the screens inside the handler shows that the list is changed before the
            // notification goes out: 2 on connecting and already 1 on disconnecting. The screen
            // itself can still be read at that point.
            posted.push_back(std::string(what) + " " + std::to_string(int(screen->GetBounds().width)) + ", " +
                             std::to_string(HostGetScreens().size()) + " screens");
        };
    };
    center.AddObserver(&posted, kHostScreenDidConnectNotification, record("connected"));
    center.AddObserver(&posted, kHostScreenDidDisconnectNotification, record("disconnected"));
    HostScreen* external = HostConnectScreen({1024.0, 768.0}, 1.0);
    EXPECT_EQ(HostGetScreens(), (std::vector<HostScreen*>{&main, external}));
    EXPECT_FALSE(external->IsMain());
    EXPECT_EQ(external->GetModeSize(), (HostSize{1024.0, 768.0}));
    // The main screen cannot be disconnected, and the second call for the external one finds
    // nothing to remove. Neither posts a notification.
    HostDisconnectScreen(&main);
    HostDisconnectScreen(external);
    HostDisconnectScreen(external);
    // The address of the list is the key under which both observers were added, so one call
    // removes them before the list goes.
    center.RemoveObserver(&posted);
    EXPECT_EQ(posted, (std::vector<std::string>{"connected 1024, 2 screens", "disconnected 1024, 1 screens"}));
    GetDeviceProfile() = HostDeviceProfile{};
}

TEST(HostSession, TheApplicationsLifeCycleIsPostedAfterEachDelegateCall)
{
    // Overrides two of the calls, enough to show that the delegate is told before the matching
    // notification is posted.
    class Delegate : public HostApplicationDelegate
    {
    public:
        explicit Delegate(std::vector<std::string>& log) : m_Log(log) {}
        bool DidFinishLaunching(const HostLaunchOptions&) override
        {
            m_Log.push_back("delegate launched");
            return true;
        }
        void WillResignActive() override { m_Log.push_back("delegate resign"); }

    private:
        std::vector<std::string>& m_Log;
    };
    std::vector<std::string> log;
    HostNotificationCenter& center = GetDefaultNotificationCenter();
    // Uses one handler for all six names and logs the name it receives, so the log gives the order
    // across the different notifications.
    for (const char* name :
         {kHostApplicationDidFinishLaunchingNotification, kHostApplicationDidBecomeActiveNotification,
          kHostApplicationWillResignActiveNotification, kHostApplicationDidEnterBackgroundNotification,
          kHostApplicationWillEnterForegroundNotification, kHostApplicationWillTerminateNotification})
        center.AddObserver(&log, name, [&log](const HostNotification& n) {
            log.push_back(std::string(n.name));
            EXPECT_EQ(n.object, &GetSharedApplication());
        });
    HostSession session;
    std::string error;
    // No line activates the application: that follows from the launch itself. Returning to the
    // foreground does not post a second activation before the application terminates.
    ASSERT_TRUE(ParseHostSession("2 resign\n3 background\n4 foreground\n5 terminate\n", session, error));
    Delegate delegate(log);
    RunHeadlessApplication(delegate, session, nullptr);
    GetSharedApplication().SetDelegate(nullptr);
    // The handlers write to the local log and the center outlives it, so they have to be removed
    // first.
    center.RemoveObserver(&log);
    EXPECT_EQ(log, (std::vector<std::string>{"delegate launched", "HostApplicationDidFinishLaunching",
                                             "HostApplicationDidBecomeActive", "delegate resign",
                                             "HostApplicationWillResignActive", "HostApplicationDidEnterBackground",
                                             "HostApplicationWillEnterForeground", "HostApplicationWillTerminate"}));
    GetDeviceProfile() = HostDeviceProfile{};
}
