/*
 * Tests how scripted input reaches an application. Session text is parsed into events, and
 * RunHeadlessApplication replays them to a delegate whose views, handlers and captures record what
 * arrives; other tests drive a HostTouchScreen directly. The application, its key window and the
 * device profile are shared by the whole process, while the windows and delegates here are locals.
 * Each test therefore detaches what it attached before its locals go.
 */
#include "Platform/Host/HostApplication.h"
#include "Platform/Host/HostDevice.h"
#include "Platform/Host/HostGameControllers.h"
#include "Platform/Host/HostHeadless.h"
#include "Platform/Host/HostMotion.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostReachability.h"
#include "Platform/Host/HostRunLoop.h"
#include "Platform/Host/HostTextInput.h"
#include "Platform/Host/HostTouch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

TEST(HostSession, ParsesTheLinesOfTouchesTextSamplesAndControllers)
{
    HostSession session;
    std::string error;
    // Each line starts with the number of the refresh at which it takes effect, followed by the
    // kind of event and its fields.
    ASSERT_TRUE(ParseHostSession("5 touch 3 began 10.5 20 2\n"
                                 "6 touch 3 cancelled 0 0\n"
                                 "7 text  two words\\nand a \\\\ \n"
                                 "8 acceleration 0.5 -1 9.8\n"
                                 "9 controller 2 connect basic\n"
                                 "9 controller 2 lefty -0.25\n"
                                 "9 controller 2 pause\n",
                                 session, error))
        << error;
    ASSERT_EQ(session.events.size(), 7u);
    // The reference points into the session's events, so it must not be used after the session is
    // parsed again below.
    const HostSessionEvent& began = session.events[0];
    EXPECT_EQ(began.kind, HostSessionEvent::kTouch);
    EXPECT_EQ(began.finger, 3);
    EXPECT_EQ(began.phase, kHostTouchBegan);
    EXPECT_EQ(began.values[0], 10.5);
    EXPECT_EQ(began.tapCount, 2);
    EXPECT_EQ(session.events[1].phase, kHostTouchCancelled);
    // The tap count is optional: the first line gives 2, and this one, which leaves it out, gets
    // 1.
    EXPECT_EQ(session.events[1].tapCount, 1);
    // The line has two blanks after "text": the first separates, the second belongs to the text.
    // The trailing blank is kept too, and the escapes turn into a newline and a single backslash.
    EXPECT_EQ(session.events[2].text, " two words\nand a \\ ") << "everything after the one blank, escapes resolved";
    EXPECT_EQ(session.events[3].values[2], 9.8);
    EXPECT_EQ(session.events[4].controllerAction, HostSessionEvent::kConnectBasic);
    EXPECT_EQ(session.events[5].element, kHostControllerLeftY);
    EXPECT_EQ(session.events[5].values[0], -0.25);
    EXPECT_EQ(session.events[6].controllerAction, HostSessionEvent::kPause);

    // Each line breaks one rule, such as a missing or surplus field, an unknown word, a negative
    // finger, a value that is not finite, an unknown or unfinished escape, or a number out of
    // range. Controller numbers 0 and 17 are both refused, as is an axis value of 2.
    for (const char* bad :
         {"1 touch 1 began 10", "1 touch 1 lifted 0 0", "1 touch -1 began 0 0", "1 touch 1 began inf 0",
          "1 touch 1 began nan 0", "1 touch 1 began 0 0 -1", "1 touch 1 began 0 0 1 1", "1 text", "1 text \\q",
          "1 text ends\\", "1 acceleration 1 2", "1 acceleration 1 2 1e9", "1 controller 0 pause",
          "1 controller 17 pause", "1 controller 1 connect", "1 controller 1 a", "1 controller 1 a 2",
          "1 controller 1 jump 1", "1 controller 1 pause now"})
        EXPECT_FALSE(ParseHostSession(bad, session, error)) << bad;
}

namespace
{
// Records the touches that reach it, by phase and location in its own coordinates.
class TouchLog : public HostView
{
public:
    using HostView::HostView;
    // The three overrides differ in the phase word alone. Cancelled touches are not overridden and
    // so leave no entry in the log.
    void TouchesBegan(const HostTouchSet& touches, const HostTouchEvent& event) override
    {
        Record("began", touches, event);
    }
    void TouchesMoved(const HostTouchSet& touches, const HostTouchEvent& event) override
    {
        Record("moved", touches, event);
    }
    void TouchesEnded(const HostTouchSet& touches, const HostTouchEvent& event) override
    {
        Record("ended", touches, event);
    }
    std::vector<std::string> log;

private:
    void Record(const char* phase, const HostTouchSet& touches, const HostTouchEvent& event)
    {
        // Locates the first touch of the set only, so an entry stands for one finger when each
        // finger is delivered on its own. The coordinates are cut to whole numbers.
        const HostPoint at = touches.front()->LocationInView(this);
        // The count covers all fingers of the event, not just those in the delivered set, and
        // still includes one that is being lifted.
        log.push_back(std::string(phase) + " " + std::to_string(int(at.x)) + "," + std::to_string(int(at.y)) + " of " +
                      std::to_string(event.allTouches.size()));
    }
};

// A delegate whose window holds a touch log with a text field over its
// lower half.
class InputDelegate : public HostApplicationDelegate
{
public:
    bool DidFinishLaunching(const HostLaunchOptions&) override
    {
        window.AddSubview(&area);
        area.AddSubview(&field);
        // Without this the second finger of the replay would not land on the area while the first
        // is down.
        area.SetMultipleTouchEnabled(true);
        window.MakeKeyAndVisible();
        // The replayed text goes to the first responder, so the field has to take that role before
        // the text line is reached.
        field.BecomeFirstResponder();
        field.SetShouldReturn([this](HostTextField&) {
            ++returns;
            return true;
        });
        return true;
    }
    // Collects the controllers here because they are gone once the run has ended. The axis value
    // is copied out for the same reason; after the run the test looks at the size of the list but
    // does not follow its pointers.
    void WillTerminate() override
    {
        field.ResignFirstResponder();
        // The window is a member of this delegate, while the shared application lives on and must
        // not keep pointing at it.
        GetSharedApplication().SetKeyWindow(nullptr);
        controllers = HostLoadGameControllerClass("/System/Library/Frameworks/GameController.framework", "GCController")
                          ->GetControllers();
        if (!controllers.empty())
            extendedLeftY = controllers.front()->leftThumbstick.y;
    }

    // Members are destroyed in reverse order, so the field goes before the area that holds it, and
    // the area before the window.
    HostWindow window{{0.0, 0.0, 320.0, 480.0}};
    TouchLog area{{0.0, 40.0, 320.0, 440.0}};
    HostTextField field{{0.0, 240.0, 320.0, 200.0}};
    int returns = 0;
    std::vector<HostGameController*> controllers;
    float extendedLeftY = 0.0f;
};
} // namespace

TEST(HostSession, ReplaysTouchesTextSamplesAndControllersToTheApplication)
{
    HostSession session;
    std::string error;
    // Finger 9 moves without having begun, and finger 3 begins at y = 10, above the area that
    // starts at y = 40. Neither may leave an entry in the log. Finger 2 is never lifted by a line
    // of its own.
    ASSERT_TRUE(ParseHostSession("2 touch 1 began 10 50\n"
                                 "2 touch 2 began 100 60\n"
                                 "3 touch 1 moved 20 70\n"
                                 "3 touch 9 moved 0 0\n"
                                 "4 touch 1 ended 20 70\n"
                                 "4 touch 3 began 10 10\n"
                                 "5 text ab\\ncd\n"
                                 "6 acceleration 1 0 -1\n"
                                 "7 controller 1 connect extended\n"
                                 "7 controller 1 lefty 0.5\n"
                                 "7 controller 2 connect basic\n"
                                 "8 controller 2 disconnect\n"
                                 "9 terminate\n",
                                 session, error))
        << error;
    HostOperationQueue queue;
    HostMotionManager motion;
    std::vector<double> samples;
    motion.StartAccelerometerUpdates(queue, [&samples](const HostAccelerometerData& data) {
        // Adds three numbers for each sample, so a size of 3 below means exactly one sample.
        samples.insert(samples.end(), {data.acceleration.x, data.acceleration.z, data.timestamp});
    });
    InputDelegate delegate;
    // Taken before the run, so that the sample's time can be checked against it: refresh 6 at
    // sixty a second lies 0.1 seconds later.
    const double start = GetMainRunLoop().Now();
    RunHeadlessApplication(delegate, session, nullptr);
    // The delegate and the sample list are locals, so the application and the motion manager let
    // go of them before the test returns.
    GetSharedApplication().SetDelegate(nullptr);
    motion.StopAccelerometerUpdates();

    // The area starts 40 below the window's top, so the window point (10, 50) is logged as 10,10
    // and (20, 70) as 20,30.
    EXPECT_EQ(delegate.area.log, (std::vector<std::string>{"began 10,10 of 1", "began 100,20 of 2", "moved 20,30 of 2",
                                                           "ended 20,30 of 2"}))
        << "in the view's coordinates, with every finger down; outside every view nothing lands";
    // The newline in the replayed text does not end up in the field; it runs the return handler
    // instead, once.
    EXPECT_EQ(delegate.field.GetText(), "abcd");
    EXPECT_EQ(delegate.returns, 1);
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0], 1.0);
    EXPECT_EQ(samples[1], -1.0);
    EXPECT_EQ(samples[2], start + 6.0 / 60.0) << "stamped with the refresh's time";
    ASSERT_EQ(delegate.controllers.size(), 1u) << "the second controller went";
    EXPECT_EQ(delegate.extendedLeftY, 0.5f);
    EXPECT_TRUE(HostLoadGameControllerClass("/System/Library/Frameworks/GameController.framework", "GCController")
                    ->GetControllers()
                    .empty())
        << "the session's controllers go with it";
    // Puts the shared profile back to its defaults for the tests that follow.
    GetDeviceProfile() = HostDeviceProfile{};
}

// A second finger lands on a view only with multiple touch; a view with
// exclusive touch keeps every other view from a finger while it tracks one,
// and takes none while another view tracks one.
TEST(HostTouchScreen, MultipleAndExclusiveTouchDecideWhetherAFingerIsTracked)
{
    struct Case
    {
        bool multiple;
        bool exclusive;
        // The count after two fingers on the left view, then the count after a third on the right
        // view.
        size_t fingersOnTheLeft;
        size_t fingersAtAll;
    };
    // With multiple touch alone the left view takes two fingers and the right one more, 3 in all.
    // Adding exclusive touch shuts out the right view and leaves 2. With exclusive touch alone the
    // left view takes one finger, and the right again gets none, which leaves 1.
    const Case cases[] = {{false, false, 1, 2}, {true, false, 2, 3}, {true, true, 2, 2}, {false, true, 1, 1}};
    for (const Case& c : cases)
    {
        HostWindow window({0.0, 0.0, 100.0, 100.0});
        HostView left({0.0, 0.0, 50.0, 100.0});
        HostView right({50.0, 0.0, 50.0, 100.0});
        window.AddSubview(&left);
        window.AddSubview(&right);
        window.MakeKeyAndVisible();
        left.SetMultipleTouchEnabled(c.multiple);
        left.SetExclusiveTouch(c.exclusive);
        HostTouchScreen screen;
        screen.Touch(1, kHostTouchBegan, {10.0, 10.0}, 1.0);
        screen.Touch(2, kHostTouchBegan, {20.0, 10.0}, 1.0);
        // The message prints the two flags as digits: "10" is multiple touch without exclusive
        // touch.
        EXPECT_EQ(screen.GetFingerCount(), c.fingersOnTheLeft) << c.multiple << c.exclusive;
        screen.Touch(3, kHostTouchBegan, {70.0, 10.0}, 1.0);
        EXPECT_EQ(screen.GetFingerCount(), c.fingersAtAll) << c.multiple << c.exclusive;
        // Drops the tracked fingers, so that the opposite order below starts from none.
        screen.CancelAll(2.0);
        // The other way round: a finger on the right first keeps an exclusive view from one.
        screen.Touch(3, kHostTouchBegan, {70.0, 10.0}, 3.0);
        screen.Touch(1, kHostTouchBegan, {10.0, 10.0}, 3.0);
        EXPECT_EQ(screen.GetFingerCount(), c.exclusive ? 1u : 2u) << c.multiple << c.exclusive;
        screen.CancelAll(4.0);
        // The window ends with this pass of the loop, so it must not stay the key window.
        GetSharedApplication().SetKeyWindow(nullptr);
    }
}

TEST(HostTouchScreen, TouchesLeftOnAViewThatGoesHaveNoView)
{
    HostWindow window({0.0, 0.0, 100.0, 100.0});
    auto view = std::make_unique<HostView>(HostRect{0.0, 0.0, 100.0, 100.0});
    window.AddSubview(view.get());
    window.MakeKeyAndVisible();
    HostTouchScreen screen;
    std::shared_ptr<HostTouch> kept;
    // Holds on to the touch beyond the callback, so that the test can look at it after the view is
    // gone. It covers the corner with the point (10, 10), and therefore receives the touch instead
    // of the view below it.
    class Catcher final : public HostView
    {
    public:
        explicit Catcher(std::shared_ptr<HostTouch>& kept) : HostView({0.0, 0.0, 50.0, 50.0}), m_Kept(kept) {}
        void TouchesBegan(const HostTouchSet& touches, const HostTouchEvent&) override { m_Kept = touches.front(); }

    private:
        // Refers to the test's own variable, which outlives the catcher and keeps the touch alive.
        std::shared_ptr<HostTouch>& m_Kept;
    };
    auto catcher = std::make_unique<Catcher>(kept);
    view->AddSubview(catcher.get());
    screen.Touch(1, kHostTouchBegan, {10.0, 10.0}, 1.0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetView(), catcher.get());
    // Destroys the view while the finger is still down; the touch must then report no view rather
    // than a dangling pointer.
    catcher.reset();
    EXPECT_EQ(kept->GetView(), nullptr);
    // The finger is still tracked without its view, so lifting it updates the kept touch and frees
    // the finger.
    screen.Touch(1, kHostTouchEnded, {10.0, 10.0}, 2.0);
    EXPECT_EQ(kept->GetPhase(), kHostTouchEnded);
    EXPECT_EQ(screen.GetFingerCount(), 0u);
    GetSharedApplication().SetKeyWindow(nullptr);
}

TEST(HostSession, NetworkLinesSetTheReachabilityAndCaptureLinesReachTheHandler)
{
    HostSession session;
    std::string error;
    ASSERT_TRUE(ParseHostSession("0 network wifi\n"
                                 "3 capture splash\n"
                                 "3 network cellular\n"
                                 "3 capture Hub_2-a\n"
                                 "5 network none\n"
                                 "5 capture offline\n"
                                 "7 terminate\n",
                                 session, error))
        << error;
    class Delegate : public HostApplicationDelegate
    {
        // Private here, yet still called, because the application reaches it through the base
        // class.
        bool DidFinishLaunching(const HostLaunchOptions&) override { return true; }
    } delegate;
    std::vector<std::string> captures;
    RunHeadlessApplication(delegate, session, nullptr, [&](const std::string& label) {
        // Reads the flags at the moment of the capture, which shows which network lines have
        // already taken effect.
        captures.push_back(label + " flags " + std::to_string(HostGetDefaultRouteReachability()));
    });
    GetSharedApplication().SetDelegate(nullptr);
    // Lines of one refresh run in their written order: "splash" comes before the cellular line of
    // refresh 3 and still sees the 2 of wifi, while "Hub_2-a" comes after it. 262146 is 262144 +
    // 2, the wifi value with bit 18 added.
    EXPECT_EQ(captures, (std::vector<std::string>{"splash flags 2", "Hub_2-a flags 262146", "offline flags 0"}))
        << "in the order of the lines";
    EXPECT_EQ(HostGetDefaultRouteReachability(), 0u);

    // Without a handler a capture line does nothing.
    ASSERT_TRUE(ParseHostSession("1 capture splash\n2 terminate\n", session, error));
    RunHeadlessApplication(delegate, session, nullptr);
    GetSharedApplication().SetDelegate(nullptr);
    GetDeviceProfile() = HostDeviceProfile{};

    // A label is one word of limited characters: slashes, dots and bytes outside ASCII are
    // refused, while the letters, digits, underscore and hyphen of "Hub_2-a" passed above. The
    // last entry has 65 characters, one more than the longest accepted label.
    for (const char* bad : {"1 network", "1 network lte", "1 network wifi now", "1 capture", "1 capture a b",
                            "1 capture ../up", "1 capture a/b", "1 capture a.png", "1 capture \xC3\xA9",
                            "1 capture 12345678901234567890123456789012345678901234567890123456789012345"})
        EXPECT_FALSE(ParseHostSession(bad, session, error)) << bad;
    EXPECT_TRUE(
        ParseHostSession("1 capture 1234567890123456789012345678901234567890123456789012345678901234", session, error))
        << "64 characters";
}
