#pragma once

// The engine's input state from the motion sensors and the location service:
// the accelerometer samples of the current touch frame, which the sensor
// queue's thread appends under their own lock, and the gyroscope, device
// motion, location and heading values, stored on the main thread.

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstddef>

struct AccelerationEvent
{
    // In g.
    float x;
    float y;
    float z;
    // Seconds since the previous sample.
    float deltaTime;
};

constexpr size_t kMaxAccelerationEvents = 120;

// A sample after the touch frame changed starts the frame's list again; a
// frame keeps its first kMaxAccelerationEvents samples.
void AddAccelerationEvent(const Vector3f& acceleration, double timestamp);
// Also zeroes the last acceleration.
void ClearAccelerationEvents();
// Copies up to `capacity` of the frame's events; answers the number copied.
size_t CopyAccelerationEvents(AccelerationEvent* events, size_t capacity);
Vector3f GetLastAcceleration();

struct LocationData
{
    // Seconds since 1970.
    double timestamp;
    float latitude;
    float longitude;
    float altitude;
    float horizontalAccuracy;
    float verticalAccuracy;
};

struct HeadingData
{
    // Degrees.
    float magneticHeading;
    float trueHeading;
    // The raw magnetometer vector.
    float x;
    float y;
    float z;
    // Seconds since 1970.
    double timestamp;
};

// The main thread's motion and location values.
struct MotionState
{
    Vector3f rawRotationRate;
    Vector3f rotationRate;
    Vector3f gravity;
    Vector3f userAcceleration;
    Quaternionf attitude;
    LocationData location{};
    HeadingData heading{};
};

const MotionState& GetMotionState();
// Back to the state at process start.
void ResetMotionState();
