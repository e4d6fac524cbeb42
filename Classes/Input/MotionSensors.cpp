/*
 * Passes accelerometer, gyroscope, device-motion, controller and compass values to the engine,
 * turning vectors to the content orientation on the way. Accelerometer samples are pushed through
 * AccelerometerHandler, while HostUpdateMotionSensors and HostUpdateJoysticks poll the current
 * values when called. The sensor objects, the controller class and the pending pause presses all
 * live in gMotion. Controllers are ignored until HostLoadGameControllerFramework has found a
 * usable class, and ResetHostInputState returns everything to the starting state.
 */
#include "Classes/Input/MotionSensors.h"

#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/Engine/MotionInput.h"
#include "Classes/HostInterface.h"
#include "Classes/Input/HostInput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
constexpr const char* kGameControllerFramework = "/System/Library/Frameworks/GameController.framework";
constexpr int kPauseToggles = 4;

struct HostMotionState
{
    // Gyroscope and device-motion updates; RegisterFeatures leaves them off.
    bool gyroscopeFeature = false;
    bool controllerFrameworkLoaded = false;
    // Null means no controller support; the joystick update and the pause handler both return
    // early on it.
    const HostGameControllerClass* controllerClass = nullptr;
    // Indexed by the controller's position in GetControllers(), so joystick 1 uses entry 0.
    bool pauseToggles[kPauseToggles] = {};
    std::unique_ptr<HostOperationQueue> queue;
    std::unique_ptr<HostMotionManager> motionManager;
};

HostMotionState gMotion;

// The joystick number's and the shared key of a controller button.
void ReportJoystickButton(int joystick, int button, bool pressed)
{
    // Two ints of 11 characters each still fit: 9 + 11 + 8 + 11 and the terminator make 40.
    char name[48];
    std::snprintf(name, sizeof(name), "joystick %d button %d", joystick, button);
    EngineSetKeyState(EngineGetKeyCode(name), pressed);
    // Controllers share this key and are reported in turn, so the last one in the list decides its
    // state for the frame.
    std::snprintf(name, sizeof(name), "joystick button %d", button);
    EngineSetKeyState(EngineGetKeyCode(name), pressed);
}

void ReportButton(int joystick, int button, const HostControllerButton& element)
{
    ReportJoystickButton(joystick, button, element.IsPressed());
    // The axis with the button's number gets a plain 0 or 1: a trigger at 0.5 reads 1.0.
    EngineSetJoystickPosition(joystick, button, element.value != 0.0f ? 1.0f : 0.0f);
}

void UpdateJoystick(HostGameController& controller, int index)
{
    const int joystick = index + 1;
    // This runs on each update, so the handler is installed just where none is set.
    if (!controller.GetControllerPausedHandler())
        controller.SetControllerPausedHandler(&ControllerPausedHandler);
    const bool extended = controller.HasExtendedGamepad();
    if (extended)
    {
        EngineSetJoystickPosition(joystick, 0, controller.leftThumbstick.x);
        // The engine's vertical axes run the other way: a stick at y = 0.5 is reported as -0.5.
        EngineSetJoystickPosition(joystick, 1, -controller.leftThumbstick.y);
        EngineSetJoystickPosition(joystick, 2, controller.rightThumbstick.x);
        EngineSetJoystickPosition(joystick, 3, -controller.rightThumbstick.y);
    }
    else
    {
        // Without thumbsticks the pad drives axes 0 and 1, and axes 2 and 3 are not written.
        EngineSetJoystickPosition(joystick, 0, controller.dpad.GetX());
        EngineSetJoystickPosition(joystick, 1, -controller.dpad.GetY());
    }
    // Numbering starts at 4 because ReportButton also writes the axis of the same number, and 0 to
    // 3 belong to the sticks.
    ReportButton(joystick, 4, controller.dpad.up);
    ReportButton(joystick, 5, controller.dpad.right);
    ReportButton(joystick, 6, controller.dpad.down);
    ReportButton(joystick, 7, controller.dpad.left);
    ReportButton(joystick, 8, controller.leftShoulder);
    ReportButton(joystick, 9, controller.rightShoulder);
    if (extended)
    {
        ReportButton(joystick, 10, controller.leftTrigger);
        ReportButton(joystick, 11, controller.rightTrigger);
    }
    ReportButton(joystick, 12, controller.buttonY);
    ReportButton(joystick, 13, controller.buttonB);
    ReportButton(joystick, 14, controller.buttonA);
    ReportButton(joystick, 15, controller.buttonX);
    // Controllers past the fourth have no toggle, so their button 0 is reported as up.
    const bool paused = index < kPauseToggles && gMotion.pauseToggles[index];
    ReportJoystickButton(joystick, 0, paused);
    // The press is used up here, so button 0 is held for one update and released by the next.
    if (index < kPauseToggles)
        gMotion.pauseToggles[index] = false;
}

// (x, y, z) with (x, y) turned to the content orientation.
void RotatedVector(const HostVector3& vector, int orientation, float (&out)[3])
{
    out[0] = float(vector.x);
    out[1] = float(vector.y);
    out[2] = float(vector.z);
    RotateToContentOrientation(orientation, out[0], out[1]);
}

} // namespace

float HeadingForContentOrientation(double heading, int orientation)
{
    // Orientations other than 2, 3 and 4 leave the heading as it is.
    const double correction = orientation == 2 ? -180.0 : orientation == 3 ? -270.0 : orientation == 4 ? -90.0 : 0.0;
    // fmod keeps the sign of its first argument, so 360 is added first: heading 10 in orientation
    // 4 gives 10 + 360 - 90 = 280, and heading 0 in orientation 3 gives 90 instead of -270.
    return float(std::fmod(heading + 360.0 + correction, 360.0));
}

void RegisterFeatures()
{
    gMotion.gyroscopeFeature = false;
}

void HostLoadGameControllerFramework()
{
    if (gMotion.controllerFrameworkLoaded)
        return;
    // Set before the load, so a failed attempt is not repeated until ResetHostInputState clears
    // the flag.
    gMotion.controllerFrameworkLoaded = true;
    const HostGameControllerClass* found = HostLoadGameControllerClass(kGameControllerFramework, "GCController");
    gMotion.controllerClass = found != nullptr && found->RespondsToControllers() ? found : nullptr;
}

void RotateToContentOrientation(int orientation, float& x, float& y)
{
    // Both inputs are copied first because cases 3 and 4 overwrite x before y is computed from it.
    // The vector (1, 0) becomes (-1, 0), (0, 1) and (0, -1) in orientations 2, 3 and 4.
    const float inX = x, inY = y;
    switch (orientation)
    {
    case 2:
        x = -inX;
        y = -inY;
        break;
    case 3:
        x = -inY;
        y = inX;
        break;
    case 4:
        x = inY;
        y = -inX;
        break;
    default: break;
    }
}

Quaternionf OrientationQuaternion(int orientation)
{
    // Each result is a turn about z, stored as (0, 0, sin, cos) of half the angle. Orientation 3
    // turns by 270 degrees: the sine and cosine of 135 are 0.7071 and -0.7071. Orientation 4 turns
    // by 90, written with both signs flipped, which is the same rotation.
    switch (orientation)
    {
    case 2: return {0.0f, 0.0f, 1.0f, 0.0f};
    case 3: return {0.0f, 0.0f, 0.70710677f, -0.70710677f};
    case 4: return {0.0f, 0.0f, -0.70710677f, -0.70710677f};
    default: return {};
    }
}

void HostStartMotionSensors()
{
    if (gMotion.queue == nullptr)
        gMotion.queue = std::make_unique<HostOperationQueue>();
    // Remembered before the manager is made, because the accelerometer part below depends on it.
    const bool created = gMotion.motionManager == nullptr;
    if (created)
        gMotion.motionManager = std::make_unique<HostMotionManager>();
    HostMotionManager& manager = *gMotion.motionManager;
    if (gMotion.gyroscopeFeature)
    {
        if (manager.IsGyroAvailable())
        {
            manager.SetGyroUpdateInterval(0.0);
            manager.StartGyroUpdates();
        }
        if (manager.IsDeviceMotionAvailable())
        {
            manager.SetDeviceMotionUpdateInterval(0.0);
            manager.StartDeviceMotionUpdates();
        }
    }
    // A repeated start leaves a running accelerometer alone, so a changed frequency takes effect
    // after a stop and a new start.
    if (!created || !manager.IsAccelerometerAvailable())
        return;
    const int frequency = EngineGetAccelerometerFrequency();
    // Zero or less means the accelerometer stays off, and it also keeps the division below from
    // dividing by zero.
    if (frequency <= 0)
        return;
    manager.SetAccelerometerUpdateInterval(1.0 / frequency);
    manager.StartAccelerometerUpdates(*gMotion.queue, &AccelerometerHandler);
}

void HostStopMotionSensors()
{
    // With no manager there is nothing to stop, so calling this twice or before a start does no
    // more than clear the queue.
    if (gMotion.motionManager != nullptr)
    {
        gMotion.motionManager->StopGyroUpdates();
        gMotion.motionManager->StopDeviceMotionUpdates();
        gMotion.motionManager->StopAccelerometerUpdates();
        gMotion.motionManager.reset();
    }
    // Released last, since the accelerometer updates were started with a reference to this queue.
    gMotion.queue.reset();
}

void AccelerometerHandler(const HostAccelerometerData& data)
{
    float acceleration[3];
    // The orientation is read per sample, so a rotation of the view applies from the next sample
    // on.
    RotatedVector(data.acceleration, HostGetContentOrientation(), acceleration);
    EngineQueueAcceleration(acceleration[0], acceleration[1], acceleration[2], data.timestamp);
}

void HostUpdateMotionSensors()
{
    const HostMotionManager* manager = gMotion.motionManager.get();
    const HostGyroData* gyro = manager != nullptr ? manager->GetGyroData() : nullptr;
    const HostDeviceMotion* motion = manager != nullptr ? manager->GetDeviceMotion() : nullptr;
    // Without a manager or a reading, default values go through the same steps, so the engine does
    // not keep an old reading.
    const HostGyroData gyroData = gyro != nullptr ? *gyro : HostGyroData{};
    const HostDeviceMotion deviceMotion = motion != nullptr ? *motion : HostDeviceMotion{};
    const int orientation = HostGetContentOrientation();
    float v[3];
    RotatedVector(gyroData.rotationRate, orientation, v);
    EngineSetRawRotationRate(v[0], v[1], v[2]);
    RotatedVector(deviceMotion.rotationRate, orientation, v);
    EngineSetRotationRate(v[0], v[1], v[2]);
    RotatedVector(deviceMotion.userAcceleration, orientation, v);
    EngineSetUserAcceleration(v[0], v[1], v[2]);
    RotatedVector(deviceMotion.gravity, orientation, v);
    EngineSetGravity(v[0], v[1], v[2]);
    const HostQuaternion& a = deviceMotion.attitude;
    Quaternionf attitude(float(a.x), float(a.y), float(a.z), float(a.w));
    // The correction belongs on the right, as quaternion products depend on their order.
    if (orientation >= 2 && orientation <= 4)
        attitude = attitude * OrientationQuaternion(orientation);
    EngineSetAttitude(attitude.x, attitude.y, attitude.z, attitude.w);
}

void HostUpdateJoysticks()
{
    if (gMotion.controllerClass == nullptr)
        return;
    // The place in this list gives the joystick number, so numbers shift when an earlier
    // controller leaves the list.
    const std::vector<HostGameController*> controllers = gMotion.controllerClass->GetControllers();
    for (size_t i = 0; i < controllers.size(); ++i)
        UpdateJoystick(*controllers[i], int(i));
}

void ControllerPausedHandler(HostGameController& controller)
{
    if (gMotion.controllerClass == nullptr)
        return;
    const std::vector<HostGameController*> controllers = gMotion.controllerClass->GetControllers();
    const auto found = std::find(controllers.begin(), controllers.end(), &controller);
    const long index = found - controllers.begin();
    // The index is used just when the controller was found; one that is not in the list, or is
    // fifth or later, changes nothing.
    if (found != controllers.end() && index < kPauseToggles)
        gMotion.pauseToggles[index] = !gMotion.pauseToggles[index];
}

void ResetHostInputState()
{
    // The sensors are stopped first because the assignment below replaces members in declaration
    // order, which would drop the queue before the manager.
    HostStopMotionSensors();
    gMotion = HostMotionState();
}

void LocationServiceDelegate::DidUpdateLocations(const std::vector<HostLocation>& locations)
{
    // Set before the empty check, so an update without locations still counts as running.
    m_LocationStatus = kLocationRunning;
    if (locations.empty())
        return;
    const HostLocation& last = locations.back();
    SetLocationData({last.timestamp, float(last.latitude), float(last.longitude), float(last.altitude),
                     float(last.horizontalAccuracy), float(last.verticalAccuracy)});
}

void LocationServiceDelegate::DidUpdateHeading(const HostHeading& heading)
{
    m_HeadingStatus = kLocationRunning;
    // Read once, so the raw vector and both headings are turned by the same orientation.
    const int orientation = HostGetContentOrientation();
    float raw[3];
    RotatedVector({heading.x, heading.y, heading.z}, orientation, raw);
    SetHeadingData({HeadingForContentOrientation(heading.magneticHeading, orientation),
                    HeadingForContentOrientation(heading.trueHeading, orientation), raw[0], raw[1], raw[2],
                    heading.timestamp});
}

void LocationServiceDelegate::DidFail()
{
    // One failure marks both services; the next location or heading update sets its own status
    // back to running.
    m_LocationStatus = kLocationFailed;
    m_HeadingStatus = kLocationFailed;
}
