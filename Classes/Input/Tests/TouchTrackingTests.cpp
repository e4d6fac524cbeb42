/*
 * Checks how the host's touch events become the engine's touch records: phases, finger ids,
 * positions, movement and the limit on slots. Events change the tracked touches at once, but a
 * test sees the result when Frame() publishes them, so the number of Frame() calls between events
 * matters. A touch that ends stays listed for the frame that reports its end and frees its slot
 * afterwards. Further tests cover ignored views, pausing, shutdown, memory use and key codes.
 */
#include "Classes/Input/Tests/InputTestSupport.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "TestSupport/LogCapture.h"

#include <limits>

namespace
{
using TouchTrackingTest = InputTest;

// The phases in published order, so one comparison covers both the number of touches and their
// order.
std::vector<int> Phases(const std::vector<TouchRecord>& touches)
{
    std::vector<int> phases;
    for (const TouchRecord& touch : touches)
        phases.push_back(touch.phase);
    return phases;
}

std::vector<int> FingerIds(const std::vector<TouchRecord>& touches)
{
    std::vector<int> ids;
    for (const TouchRecord& touch : touches)
        ids.push_back(touch.fingerId);
    return ids;
}
} // namespace

TEST_F(TouchTrackingTest, TouchBetweenFramesIsPublishedBeganThenEndedThenItsSlotIsFree)
{
    Touch(7, kHostTouchBegan, 100, 200);
    // Both events arrive before the first frame. The beginning is published first and the end is
    // kept for the second frame, so a quick tap is not lost.
    Touch(7, kHostTouchEnded, 100, 200);
    const std::vector<TouchRecord> first = Frame();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].phase, kTouchBegan);
    EXPECT_EQ(first[0].fingerId, 0);
    EXPECT_EQ(first[0].position, Vector2f(100, 200));
    // Pixel (100, 200) lies at point x = 100 / 2 = 50 and y = (1024 - 200) / 2 = 412.
    EXPECT_EQ(first[0].rawPosition, Vector2f(50, 412)) << "the view's points, origin at the top left";
    EXPECT_EQ(first[0].pressure, 1.0f) << "the screen does not measure force";
    EXPECT_EQ(Phases(Frame()), std::vector<int>{kTouchEnded});
    EXPECT_TRUE(Frame().empty());
    EXPECT_EQ(GetActiveTouchCount(), 0u);
}

TEST_F(TouchTrackingTest, MovementOfOneFrameAddsUpInThePhaseTheFrameEndsWith)
{
    Touch(1, kHostTouchBegan, 100, 100);
    Touch(1, kHostTouchMoved, 110, 100);
    std::vector<TouchRecord> touches = Frame();
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].phase, kTouchBegan) << "a touch that began and moved is published as begun";
    EXPECT_EQ(touches[0].deltaPosition, Vector2f(10, 0));

    Touch(1, kHostTouchMoved, 120, 90);
    Touch(1, kHostTouchStationary, 120, 90);
    Touch(1, kHostTouchMoved, 140, 80);
    Touch(1, kHostTouchEnded, 150, 80);
    touches = Frame();
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].phase, kTouchEnded);
    // Counted from (110, 100), where the previous frame ended: x adds 10 + 20 + 10 = 40 and y adds
    // -10 - 10 = -20. The stationary event in between adds nothing and does not reset the sum.
    EXPECT_EQ(touches[0].deltaPosition, Vector2f(40, -20));
    EXPECT_EQ(touches[0].position, Vector2f(150, 80));
    EXPECT_GT(touches[0].deltaTime, 0.0f);
}

TEST_F(TouchTrackingTest, ATouchWithoutEventsIsStationaryWithoutMovement)
{
    Touch(1, kHostTouchBegan, 100, 100);
    Frame();
    Touch(1, kHostTouchMoved, 130, 100);
    Touch(1, kHostTouchStationary, 130, 100);
    EXPECT_EQ(Phases(Frame()), std::vector<int>{kTouchMoved}) << "a stationary event after a move leaves it moved";
    // No event came since the last frame, so the touch turns stationary and its movement returns
    // to 0.
    const std::vector<TouchRecord> touches = Frame();
    EXPECT_EQ(Phases(touches), std::vector<int>{kTouchStationary});
    EXPECT_EQ(touches[0].deltaPosition, Vector2f(0, 0));
}

TEST_F(TouchTrackingTest, ANewTouchTakesTheLowestFreeFingerId)
{
    // The host's finger numbers 10 to 12 are mapped to the ids 0 to 2.
    for (long finger : {10, 11, 12})
        Touch(finger, kHostTouchBegan, 100.0 + double(finger), 100);
    EXPECT_EQ(FingerIds(Frame()), (std::vector<int>{0, 1, 2}));
    Touch(11, kHostTouchEnded, 111, 100);
    // The ended touch still holds id 1 in this frame, and the id is free for finger 13 after it.
    EXPECT_EQ(Phases(Frame()), (std::vector<int>{kTouchStationary, kTouchEnded, kTouchStationary}));
    Touch(13, kHostTouchBegan, 300, 300);
    const std::vector<TouchRecord> touches = Frame();
    EXPECT_EQ(FingerIds(touches), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(touches[1].phase, kTouchBegan);
    EXPECT_EQ(touches[1].position, Vector2f(300, 300));
}

TEST_F(TouchTrackingTest, The129thTouchIsReportedAndNotPublished)
{
    LogCapture log;
    // Fingers 0 to 127 fill the 128 slots, and finger 128 finds none.
    for (long finger = 0; finger < 129; ++finger)
        Touch(finger, kHostTouchBegan, double(finger), 10);
    EXPECT_EQ(log.Count("Out of free touches!"), 1);
    const std::vector<TouchRecord> touches = Frame();
    ASSERT_EQ(touches.size(), 128u);
    EXPECT_EQ(touches.back().fingerId, 127);
    EXPECT_EQ(touches.back().position, Vector2f(127, 10));
    Touch(128, kHostTouchMoved, 128, 20);
    Touch(128, kHostTouchEnded, 128, 20);
    // One message from its beginning plus one each for the move and the end make 3.
    EXPECT_EQ(log.Count("Out of free touches!"), 3) << "each event of the untracked touch finds no slot";
    // The end of the untracked finger must not free a slot that belongs to another touch.
    EXPECT_EQ(Frame().size(), 128u);
}

TEST_F(TouchTrackingTest, ViewsInModeZeroAreIgnoredAndCornersMapToTheScreensEdges)
{
    // Covers the points from y = 450 to 512. The touch at pixel y = 20 falls on y = (1024 - 20) /
    // 2 = 502, inside it.
    HostView toolbar({0.0, 450.0, 256.0, 62.0});
    m_View->AddSubview(&toolbar);
    EngineSetViewTouchMode(&toolbar, 0);
    Touch(1, kHostTouchBegan, 100, 20);
    EXPECT_TRUE(Frame().empty()) << "a touch on an ignored view never reaches a slot";
    Touch(1, kHostTouchEnded, 100, 20);
    EXPECT_TRUE(Frame().empty());
    // The toolbar is a local object, so its touch mode and its place in the view are removed
    // before it goes out of scope.
    EngineClearViewTouchMode(&toolbar);
    toolbar.RemoveFromSuperview();

    // Sent in points, past the pixel helper, to reach the corners directly. Point (255.5, 511.5)
    // becomes x = 511 and y = 1024 - 1023 = 1.
    m_Screen.Touch(2, kHostTouchBegan, {0.0, 0.0}, 1.0);
    m_Screen.Touch(3, kHostTouchBegan, {255.5, 511.5}, 1.0);
    const std::vector<TouchRecord> touches = Frame();
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[0].position, Vector2f(0, 1024)) << "the view's top-left corner";
    EXPECT_EQ(touches[1].position, Vector2f(511, 1)) << "next to its bottom-right corner";
}

// The player's clean-up drops every touch and stops the device's
// orientation notifications.
TEST_F(TouchTrackingTest, ShutdownDropsTheTouchesAndStopsOrientationNotifications)
{
    Touch(1, kHostTouchBegan, 100, 100);
    ASSERT_EQ(Frame().size(), 1u);
    HostApplication& application = GetSharedApplication();
    // Turned on first, so that the shutdown has something to stop.
    application.BeginGeneratingDeviceOrientationNotifications();
    ShutdownTouchTracking();
    EXPECT_FALSE(application.IsGeneratingDeviceOrientationNotifications());
    EXPECT_EQ(GetTouchCount(), 0u);
    // Tracking starts again so that a frame can show the old touch did not survive.
    StartTouchTracking();
    EXPECT_TRUE(Frame().empty()) << "the tracked touch is gone";
}

TEST_F(TouchTrackingTest, ALiveTouchMissingFromAnEventIsCanceledOnce)
{
    Touch(1, kHostTouchBegan, 100, 100);
    Frame();
    LogCapture log;
    HostTouchScreen other;
    // The second screen's event does not list the first screen's finger, so the tracker takes that
    // touch for stale although both use finger number 1.
    other.Touch(1, kHostTouchBegan, {10.0, 10.0}, 2.0);
    EXPECT_EQ(log.Count("Stale touch detected!"), 1);
    // The canceled touch keeps its slot for this frame, so the new one is published after it.
    EXPECT_EQ(Phases(Frame()), (std::vector<int>{kTouchCanceled, kTouchBegan}));
    EXPECT_EQ(Phases(Frame()), std::vector<int>{kTouchStationary});
    other.CancelAll(3.0);
}

TEST_F(TouchTrackingTest, GetTouchByIndexAtTheCountCopiesNothing)
{
    Touch(1, kHostTouchBegan, 100, 100);
    Frame();
    TouchRecord record{};
    // A marker value that would be overwritten if the call copied a record.
    record.fingerId = -5;
    EXPECT_FALSE(GetTouchByIndex(1, record));
    EXPECT_EQ(record.fingerId, -5);
}

// Records and publishes ten fingers that move in every frame, as a drag does,
// with the emulated mouse dragging and the GUI's queue emptied each frame.
TEST_F(TouchTrackingTest, FramesOfTenMovingFingersAllocateNothingThatOutlivesThem)
{
    // Moves each finger up by one pixel per frame number and publishes the frame.
    const auto moveAll = [this](int frame) {
        for (long finger = 0; finger < 10; ++finger)
            Touch(finger, kHostTouchMoved, 40.0 * double(finger), 100.0 + double(frame));
        return Frame();
    };
    for (long finger = 0; finger < 10; ++finger)
        Touch(finger, kHostTouchBegan, 40.0 * double(finger), 100);
    ASSERT_EQ(Frame().size(), 10u);
    // One moving frame runs before the counts are taken, so buffers that grow on first use are not
    // counted.
    moveAll(1);

    BaseAllocator* const allocators[] = {GetMemoryManager().GetAllocator(kMemNewDelete),
                                         GetMemoryManager().GetAllocator(kMemDefault)};
    uint32_t counts[2];
    size_t bytes[2];
    for (int i = 0; i < 2; ++i)
    {
        counts[i] = allocators[i]->GetAllocationCount();
        bytes[i] = allocators[i]->GetAllocatedBytes();
    }
    // Each frame's returned vector is freed at once, so equal counts afterwards mean that nothing
    // allocated by the ten frames remains.
    for (int frame = 2; frame < 12; ++frame)
        moveAll(frame);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(allocators[i]->GetAllocationCount(), counts[i]) << allocators[i]->GetName();
        EXPECT_EQ(allocators[i]->GetAllocatedBytes(), bytes[i]) << allocators[i]->GetName();
    }
    const std::vector<TouchRecord> touches = moveAll(12);
    EXPECT_EQ(Phases(touches), std::vector<int>(10, kTouchMoved));
    // Frame 12 follows frame 11, so y goes from 111 to 112 and x stays at 40 * 3 = 120.
    EXPECT_EQ(touches[3].deltaPosition, Vector2f(0, 1));
    EXPECT_EQ(GetActiveTouchCount(), 10u);
}

// The engine view takes every finger on it and keeps the window's other
// views from fingers while it tracks one; the screen reader lets its touches
// through.
TEST_F(TouchTrackingTest, TheEngineViewTakesEveryFingerOnItAlone)
{
    HostView overlay({0.0, 0.0, 64.0, 64.0});
    // Added after the engine view and so above it. Finger 3 at pixel (10, 1014) is point (5, 5),
    // inside the overlay's 64 x 64 points.
    m_Window->AddSubview(&overlay);
    Touch(1, kHostTouchBegan, 300, 300);
    Touch(2, kHostTouchBegan, 400, 300);
    Touch(3, kHostTouchBegan, 10, 1014);
    EXPECT_EQ(FingerIds(Frame()), (std::vector<int>{0, 1})) << "both fingers on the engine view";
    // The third finger is not even counted by the screen, as no view took it.
    EXPECT_EQ(m_Screen.GetFingerCount(), 2u) << "none on the overlay while the engine view tracks";
    EXPECT_TRUE(m_View->IsAccessibilityElement());
    EXPECT_EQ(m_View->GetAccessibilityTraits(), kHostAccessibilityTraitAllowsDirectInteraction);
    // Ends the fingers still down before the local overlay is taken out of the window.
    m_Screen.CancelAll(m_Clock);
    overlay.RemoveFromSuperview();
}

// While the player is paused the frame's input step leaves the touches as
// they are; once it runs again they advance.
TEST_F(TouchTrackingTest, APausedPlayersFrameLeavesTheTouchesAlone)
{
    ScopedObject<BuildSettings> build;
    SetManagerPtrInContext(ManagerContext::kBuildSettings, build.object);
    Touch(1, kHostTouchBegan, 300, 300);
    EngineSetPaused(true);
    // The touch began before this step, but while paused it is not published.
    EngineUpdateInputForFrame();
    EXPECT_EQ(GetTouchCount(), 0u);
    EngineSetPaused(false);
    EngineUpdateInputForFrame();
    ASSERT_EQ(GetTouchCount(), 1u);
    TouchRecord touch;
    GetTouchByIndex(0, touch);
    // The beginning was held back during the pause, not skipped, so the first running frame
    // reports it.
    EXPECT_EQ(touch.phase, kTouchBegan);
    m_Screen.CancelAll(m_Clock);
    // The settings object is local, so the context must not keep pointing to it after the test.
    SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
}

// Key and joystick values reach the input manager; key names give their
// codes, 0 for an empty or unknown name.
TEST_F(TouchTrackingTest, KeysAndJoystickAxesReachTheInputManager)
{
    EXPECT_EQ(EngineGetKeyCode("space"), 32);
    EXPECT_EQ(EngineGetKeyCode(""), 0);
    EXPECT_EQ(EngineGetKeyCode("no such key"), 0);
    EngineSetKeyState(EngineGetKeyCode("space"), true);
    EXPECT_TRUE(m_Input->GetKeyDown(32));
    // Called directly, the setter stores the value as given; the sign change for sticks happens in
    // the controller update.
    EngineSetJoystickPosition(0, 1, 0.5f);
    EXPECT_EQ(m_Input->GetJoystickPosition(0, 1), 0.5f);
}
