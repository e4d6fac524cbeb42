/*
 * Collects sensor readings pushed in through the Engine entry points and hands them out on
 * request. Accelerometer samples go into a locked queue tagged with the touch frame they belong
 * to, and readers take copies under the same lock. The other readings overwrite fields of one
 * struct that has no lock, so their setters and readers must share a thread.
 */
#include "Classes/Engine/MotionInput.h"

#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/Engine/TouchTracking.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Player/Settings/PlayerSettings.h"

#include <algorithm>

namespace
{
// Touched only under the lock: the sensor queue's thread appends.
struct AccelerationQueue
{
    Mutex lock;
    AccelerationEvent events[kMaxAccelerationEvents];
    size_t count = 0;
    Vector3f lastAcceleration;
    // Negative until a sample has arrived, which makes the first event report a delta of 0.
    double lastAccelerationTime = -1.0;
    uint32_t accelerationFrame = 0;
};

AccelerationQueue gAcceleration;
MotionState gMotion;

// The caller must hold the lock. The last timestamp stays, so a new frame's first event still
// measures from the sample before it.
void ClearLocked()
{
    gAcceleration.count = 0;
    gAcceleration.lastAcceleration = Vector3f();
}
} // namespace

void AddAccelerationEvent(const Vector3f& acceleration, double timestamp)
{
    MutexLock lock(gAcceleration.lock);
    const uint32_t frame = GetTouchFrame();
    if (gAcceleration.accelerationFrame != frame)
        ClearLocked();
    if (gAcceleration.count < kMaxAccelerationEvents)
    {
        const float deltaTime =
            gAcceleration.lastAccelerationTime > 0.0 ? float(timestamp - gAcceleration.lastAccelerationTime) : 0.0f;
        gAcceleration.events[gAcceleration.count++] = {acceleration.x, acceleration.y, acceleration.z, deltaTime};
    }
    // Runs for samples the full list dropped too, so the last acceleration stays current and
    // deltas count from the dropped sample: after one dropped at 1.01, a sample at 1.02 in the
    // next frame gets about 0.01.
    gAcceleration.lastAcceleration = acceleration;
    gAcceleration.lastAccelerationTime = timestamp;
    gAcceleration.accelerationFrame = frame;
}

void ClearAccelerationEvents()
{
    MutexLock lock(gAcceleration.lock);
    ClearLocked();
}

size_t CopyAccelerationEvents(AccelerationEvent* events, size_t capacity)
{
    MutexLock lock(gAcceleration.lock);
    const size_t count = std::min(capacity, gAcceleration.count);
    std::copy_n(gAcceleration.events, count, events);
    return count;
}

Vector3f GetLastAcceleration()
{
    MutexLock lock(gAcceleration.lock);
    return gAcceleration.lastAcceleration;
}

const MotionState& GetMotionState()
{
    // Refers to the live struct, so later setter calls show through it.
    return gMotion;
}

void ResetMotionState()
{
    gMotion = MotionState();
    MutexLock lock(gAcceleration.lock);
    ClearLocked();
    // Goes further than a clear: with the timestamp forgotten, the next sample reports a delta of
    // 0 again.
    gAcceleration.lastAccelerationTime = -1.0;
    gAcceleration.accelerationFrame = 0;
}

void EngineQueueAcceleration(float x, float y, float z, double timestamp)
{
    AddAccelerationEvent(Vector3f(x, y, z), timestamp);
}

void EngineSetRawRotationRate(float x, float y, float z)
{
    gMotion.rawRotationRate = Vector3f(x, y, z);
}

void EngineSetRotationRate(float x, float y, float z)
{
    gMotion.rotationRate = Vector3f(x, y, z);
}

void EngineSetGravity(float x, float y, float z)
{
    gMotion.gravity = Vector3f(x, y, z);
}

void EngineSetUserAcceleration(float x, float y, float z)
{
    gMotion.userAcceleration = Vector3f(x, y, z);
}

void EngineSetAttitude(float x, float y, float z, float w)
{
    gMotion.attitude = Quaternionf{x, y, z, w};
}

void SetLocationData(const LocationData& location)
{
    gMotion.location = location;
}

void SetHeadingData(const HeadingData& heading)
{
    gMotion.heading = heading;
}

int EngineGetAccelerometerFrequency()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr ? settings->accelerometerFrequency : 0;
}
