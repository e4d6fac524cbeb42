/*
 * Checks how sensor samples, controller states, headings and locations arrive in the engine.
 * Samples and controllers come from the simulated host, pass through the handlers or the frame's
 * input step, and are read back from the input manager, the acceleration events and the motion
 * state. Sensor and controller state is global, so the fixture's TearDown disconnects the
 * controllers and resets it after each test.
 */
#include "Classes/Input/HostInput.h"
#include "Classes/Input/Tests/InputTestSupport.h"
#include "Runtime/Player/Input/KeyNames.h"
#include "Runtime/Player/Settings/PlayerSettings.h"

namespace
{
class MotionSensorsTest : public InputTest
{
protected:
    void TearDown() override
    {
        HostDisconnectAllGameControllers();
        // Also forgets that the controller framework was loaded, so the next test can load it
        // again.
        ResetHostInputState();
        InputTest::TearDown();
    }

    std::vector<AccelerationEvent> Events()
    {
        // One slot more than the maximum, so a buffer that grew past its limit would show up in
        // the count.
        std::vector<AccelerationEvent> events(kMaxAccelerationEvents + 1);
        events.resize(CopyAccelerationEvents(events.data(), events.size()));
        return events;
    }
    bool Held(const char* key) { return m_Input->GetKey(StringToKey(key)); }
};
} // namespace

TEST_F(MotionSensorsTest, SamplesAreTurnedToTheContentOrientationAndTimedFromTheFirst)
{
    struct Case
    {
        int orientation;
        float x, y;
    };
    // The x axis is turned in each orientation. In orientation 3 the new x is -0, which still
    // compares equal to 0.
    for (const Case& c : {Case{1, 1, 0}, Case{2, -1, 0}, Case{3, 0, 1}, Case{4, 0, -1}})
    {
        float x = 1.0f, y = 0.0f;
        RotateToContentOrientation(c.orientation, x, y);
        EXPECT_EQ(x, c.x) << c.orientation;
        EXPECT_EQ(y, c.y) << c.orientation;
    }

    // The accelerometer's handler, called on the sensor queue's thread.
    HostOperationQueue queue;
    HostMotionManager manager;
    // Wires the handler to a local manager, so the test needs no player settings to start the
    // accelerometer.
    manager.StartAccelerometerUpdates(queue, &AccelerometerHandler);
    HostDeliverAccelerometerSample({{0.0, 1.0, -1.0}, 10.0});
    // The 0.25 between the two timestamps is exact in binary, so deltaTime can be compared for
    // equality.
    HostDeliverAccelerometerSample({{0.5, 0.0, 0.0}, 10.25});
    manager.StopAccelerometerUpdates();
    const std::vector<AccelerationEvent> events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].y, 1.0f);
    EXPECT_EQ(events[0].deltaTime, 0.0f) << "the first sample after start";
    EXPECT_EQ(events[1].x, 0.5f);
    EXPECT_EQ(events[1].deltaTime, 0.25f);
    EXPECT_EQ(GetLastAcceleration(), Vector3f(0.5f, 0.0f, 0.0f));
}

// The player settings' accelerometer frequency starts the accelerometer only
// when it is above 0.
TEST_F(MotionSensorsTest, TheAccelerometerRunsOnlyWithAPositiveFrequency)
{
    ScopedObject<PlayerSettings> settings;
    settings->Reset();
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, settings.object);
    for (int frequency : {0, 60})
    {
        SCOPED_TRACE(frequency);
        settings->accelerometerFrequency = frequency;
        HostStartMotionSensors();
        HostDeliverAccelerometerSample({{0.0, 1.0, 0.0}, 1.0});
        // Destroys the manager, so the second pass creates a new one and reads the frequency of
        // 60.
        HostStopMotionSensors();
        // The pass with 0 must leave no event behind, or the pass with 60 would count two.
        EXPECT_EQ(Events().size(), frequency > 0 ? 1u : 0u);
    }
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, nullptr);
}

TEST_F(MotionSensorsTest, AFrameKeepsItsFirst120SamplesAndTheNextFrameStartsAgain)
{
    // Samples 0 to 120 are queued: 0 to 119 fill the 120 places, and the last one is dropped from
    // the events.
    for (int i = 0; i < 121; ++i)
        EngineQueueAcceleration(float(i), 0.0f, 0.0f, 1.0 + i / 100.0);
    std::vector<AccelerationEvent> events = Events();
    ASSERT_EQ(events.size(), 120u);
    EXPECT_EQ(events.back().x, 119.0f);
    EXPECT_EQ(GetLastAcceleration().x, 120.0f) << "the dropped sample is still the last one";
    // Ends the frame, which empties the events, so the next sample is the first of a new list.
    Frame();
    EngineQueueAcceleration(7.0f, 0.0f, 0.0f, 3.0);
    events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].x, 7.0f);
}

TEST_F(MotionSensorsTest, ControllersBecomeJoysticksAndTwoPausePressesCancelOut)
{
    HostLoadGameControllerFramework();
    // The order of connection gives the numbers: the extended controller is joystick 1 and the
    // basic one joystick 2.
    HostGameController& extended = *HostConnectGameController(true);
    HostGameController& basic = *HostConnectGameController(false);
    extended.leftThumbstick = {0.25f, 0.5f};
    extended.rightThumbstick = {-1.0f, 1.0f};
    extended.buttonA.value = 1.0f;
    extended.rightTrigger.value = 0.5f;
    basic.dpad.left.value = 1.0f;
    basic.dpad.up.value = 1.0f;
    // Set although the basic profile does not report it, to show that the value is ignored.
    basic.rightTrigger.value = 1.0f;
    Frame();
    EXPECT_EQ(m_Input->GetJoystickPosition(1, 0), 0.25f);
    EXPECT_EQ(m_Input->GetJoystickPosition(1, 1), -0.5f);
    EXPECT_EQ(m_Input->GetJoystickPosition(1, 2), -1.0f);
    EXPECT_EQ(m_Input->GetJoystickPosition(1, 3), -1.0f);
    EXPECT_TRUE(Held("joystick 1 button 14"));
    EXPECT_EQ(m_Input->GetJoystickPosition(1, 14), 1.0f);
    EXPECT_TRUE(Held("joystick 1 button 11"));
    // A trigger pulled halfway, at 0.5, still reads 1 on its button axis.
    EXPECT_EQ(m_Input->GetJoystickPosition(1, 11), 1.0f);
    // Left gives x = -1 and up gives y = 1, which is negated, so both axes read -1.
    EXPECT_EQ(m_Input->GetJoystickPosition(2, 0), -1.0f) << "the basic profile's pad drives axes 0 and 1";
    EXPECT_EQ(m_Input->GetJoystickPosition(2, 1), -1.0f);
    EXPECT_TRUE(Held("joystick 2 button 4"));
    EXPECT_FALSE(Held("joystick 2 button 11")) << "the basic profile has no triggers";
    // Joystick 1 presses the shared key and joystick 2, with button A up, releases it within the
    // same update.
    EXPECT_TRUE(m_Input->GetKeyUp(StringToKey("joystick button 14"))) << "the shared key ends with the last controller";

    extended.PressPause();
    Frame();
    EXPECT_TRUE(Held("joystick 1 button 0"));
    // Two presses between frames flip the toggle on and off again, so the frame reports no pause.
    extended.PressPause();
    extended.PressPause();
    Frame();
    EXPECT_FALSE(Held("joystick 1 button 0"));
}

TEST_F(MotionSensorsTest, HeadingsAndTheAttitudeFollowTheContentOrientation)
{
    // 10 + 360 - 90 = 280. The next lines give 10 + 360 - 180 = 190, and 350 + 360 = 710, which
    // wraps to 350.
    EXPECT_EQ(HeadingForContentOrientation(10.0, 4), 280.0f);
    EXPECT_EQ(HeadingForContentOrientation(10.0, 2), 190.0f);
    EXPECT_EQ(HeadingForContentOrientation(350.0, 1), 350.0f);
    const Quaternionf identity;
    EXPECT_EQ(identity * OrientationQuaternion(2), Quaternionf(0.0f, 0.0f, 1.0f, 0.0f));

    // The sensors were not started, so this publishes the defaults.
    HostUpdateMotionSensors();
    EXPECT_EQ(GetMotionState().attitude, Quaternionf()) << "no motion data and no content orientation";

    LocationServiceDelegate location;
    location.DidUpdateLocations({{1.0, 10.0, 20.0, 5.0, 100.0, 50.0}, {2.0, 11.0, 21.0, 6.0, 90.0, 40.0}});
    EXPECT_EQ(location.GetLocationStatus(), kLocationRunning);
    EXPECT_EQ(GetMotionState().location.latitude, 11.0f) << "the last location of the update";
    EXPECT_FALSE(location.ShouldDisplayHeadingCalibration());
    location.DidFail();
    // No heading update came before; the failure alone sets this status.
    EXPECT_EQ(location.GetHeadingStatus(), kLocationFailed);
}
