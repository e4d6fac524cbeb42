#pragma once

// The host's motion sensors, game controllers and location delegate. The
// accelerometer's samples go to the engine from the sensor queue's thread;
// the gyroscope and device motion are read once a frame (both stay off in
// this build); the controllers become joysticks once a frame. Every value is
// turned to the engine view's content orientation first.

#include "Platform/Host/HostGameControllers.h"
#include "Platform/Host/HostLocation.h"
#include "Platform/Host/HostMotion.h"
#include "Runtime/Core/Math/Quaternion.h"

#include <vector>

// Once, at process start: gyroscope and device-motion updates are off.
void RegisterFeatures();
// Once, from the host's initialisation; later calls do nothing.
void HostLoadGameControllerFramework();

// (x, y) turned from the device's axes to the content orientation (1 to 4);
// z never changes.
void RotateToContentOrientation(int orientation, float& x, float& y);
// What the attitude is multiplied by in the orientation.
Quaternionf OrientationQuaternion(int orientation);
// A compass heading in degrees as seen in the content orientation, in [0, 360).
float HeadingForContentOrientation(double heading, int orientation);

// The accelerometer's handler, on the sensor queue's thread.
void AccelerometerHandler(const HostAccelerometerData& data);
// A controller's pause button flips its pause toggle (the first four controllers).
void ControllerPausedHandler(HostGameController& controller);
// Forgets the controller framework, the pause toggles and the sensors, as at
// process start.
void ResetHostInputState();

// Status values of the location delegate.
enum LocationServiceStatus
{
    kLocationStopped = 0,
    kLocationRunning = 2,
    kLocationFailed = 3
};

// Turns location and heading updates into engine values. Nothing creates a
// location service for it in this system.
class LocationServiceDelegate
{
public:
    void DidUpdateLocations(const std::vector<HostLocation>& locations);
    void DidUpdateHeading(const HostHeading& heading);
    bool ShouldDisplayHeadingCalibration() const { return false; }
    void DidFail();

    int GetLocationStatus() const { return m_LocationStatus; }
    int GetHeadingStatus() const { return m_HeadingStatus; }
    // What the service would be asked for: a kilometre's accuracy, updates every 500 m.
    static constexpr double kDesiredAccuracy = 1000.0;
    static constexpr double kDistanceFilter = 500.0;

private:
    int m_LocationStatus = kLocationStopped;
    int m_HeadingStatus = kLocationStopped;
};
