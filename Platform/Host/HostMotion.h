#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

struct HostVector3
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct HostQuaternion
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 1.0;
};

// One accelerometer sample, in g along the device's axes (portrait), and the
// backend's clock in seconds.
struct HostAccelerometerData
{
    HostVector3 acceleration;
    double timestamp = 0.0;
};

struct HostGyroData
{
    HostVector3 rotationRate;
};

struct HostDeviceMotion
{
    HostQuaternion attitude;
    HostVector3 rotationRate;
    HostVector3 gravity;
    HostVector3 userAcceleration;
};

// Runs the operations added to it, one after another, on a thread of its own.
class HostOperationQueue
{
public:
    HostOperationQueue();
    // Runs the operations already added, then ends the thread.
    ~HostOperationQueue();
    HostOperationQueue(const HostOperationQueue&) = delete;
    HostOperationQueue& operator=(const HostOperationQueue&) = delete;

    void AddOperation(std::function<void()> operation);
    void WaitUntilAllOperationsAreFinished();

private:
    void Run();

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::deque<std::function<void()>> m_Operations;
    bool m_Running = false;
    bool m_Stopping = false;
    std::thread m_Thread;
};

// The device's motion sensors: the accelerometer, whose samples go to a
// handler on an operation queue, and the gyroscope and device motion, read
// when asked. This device has an accelerometer only.
class HostMotionManager
{
public:
    using AccelerometerHandler = std::function<void(const HostAccelerometerData&)>;

    HostMotionManager();
    ~HostMotionManager();
    HostMotionManager(const HostMotionManager&) = delete;
    HostMotionManager& operator=(const HostMotionManager&) = delete;

    bool IsAccelerometerAvailable() const { return true; }
    bool IsGyroAvailable() const { return false; }
    bool IsDeviceMotionAvailable() const { return false; }

    double GetAccelerometerUpdateInterval() const { return m_AccelerometerInterval; }
    void SetAccelerometerUpdateInterval(double seconds) { m_AccelerometerInterval = seconds; }
    void SetGyroUpdateInterval(double seconds) { m_GyroInterval = seconds; }
    void SetDeviceMotionUpdateInterval(double seconds) { m_DeviceMotionInterval = seconds; }
    // The queue must outlive the updates.
    void StartAccelerometerUpdates(HostOperationQueue& queue, AccelerometerHandler handler);
    void StopAccelerometerUpdates();
    bool IsAccelerometerActive() const { return m_AccelerometerQueue != nullptr; }
    // Nothing on this device: it has neither sensor.
    void StartGyroUpdates() {}
    void StopGyroUpdates() {}
    void StartDeviceMotionUpdates() {}
    void StopDeviceMotionUpdates() {}
    // The latest readings; null without the sensor or before its first reading.
    const HostGyroData* GetGyroData() const { return nullptr; }
    const HostDeviceMotion* GetDeviceMotion() const { return nullptr; }

private:
    friend void HostDeliverAccelerometerSample(const HostAccelerometerData& sample);

    double m_AccelerometerInterval = 0.01;
    double m_GyroInterval = 0.01;
    double m_DeviceMotionInterval = 0.01;
    HostOperationQueue* m_AccelerometerQueue = nullptr;
    AccelerometerHandler m_AccelerometerHandler;
};

// The backend's side: a sample goes to the handler of every manager whose
// accelerometer updates run, on its queue; returns when the handlers have run.
void HostDeliverAccelerometerSample(const HostAccelerometerData& sample);
