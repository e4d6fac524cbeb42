/*
 * Hands accelerometer samples to the handlers of live motion managers, each on the thread of its
 * operation queue. Managers enter themselves in a shared list, which the delivery function walks;
 * it queues the handler and waits for it. In a queue, one mutex and one condition variable serve
 * both the worker and those who wait.
 */
#include "Platform/Host/HostMotion.h"

#include <algorithm>
#include <vector>

namespace
{
// Live managers; main thread only.
std::vector<HostMotionManager*> gManagers;
} // namespace

// The thread is the last member declared, so the state Run uses exists before it starts.
HostOperationQueue::HostOperationQueue() : m_Thread([this] { Run(); }) {}

HostOperationQueue::~HostOperationQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopping = true;
    }
    m_Changed.notify_all();
    m_Thread.join();
}

void HostOperationQueue::AddOperation(std::function<void()> operation)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Operations.push_back(std::move(operation));
    }
    m_Changed.notify_all();
}

void HostOperationQueue::WaitUntilAllOperationsAreFinished()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // The running flag is needed because an operation leaves the queue before it runs. An
    // operation must not wait on its own queue: it would never return.
    m_Changed.wait(lock, [this] { return m_Operations.empty() && !m_Running; });
}

void HostOperationQueue::Run()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    while (true)
    {
        m_Changed.wait(lock, [this] { return !m_Operations.empty() || m_Stopping; });
        // Empty here means stopping, so pending operations run before the thread ends.
        if (m_Operations.empty())
            return;
        std::function<void()> operation = std::move(m_Operations.front());
        m_Operations.pop_front();
        m_Running = true;
        // Unlocked so that the operation itself can add others.
        lock.unlock();
        operation();
        lock.lock();
        m_Running = false;
        m_Changed.notify_all();
    }
}

HostMotionManager::HostMotionManager()
{
    gManagers.push_back(this);
}

HostMotionManager::~HostMotionManager()
{
    std::erase(gManagers, this);
}

void HostMotionManager::StartAccelerometerUpdates(HostOperationQueue& queue, AccelerometerHandler handler)
{
    m_AccelerometerQueue = &queue;
    m_AccelerometerHandler = std::move(handler);
}

void HostMotionManager::StopAccelerometerUpdates()
{
    if (m_AccelerometerQueue != nullptr)
        m_AccelerometerQueue->WaitUntilAllOperationsAreFinished();
    m_AccelerometerQueue = nullptr;
    m_AccelerometerHandler = nullptr;
}

void HostDeliverAccelerometerSample(const HostAccelerometerData& sample)
{
    for (HostMotionManager* manager : gManagers)
    {
        if (manager->m_AccelerometerQueue == nullptr)
            continue;
        manager->m_AccelerometerQueue->AddOperation(
            [handler = manager->m_AccelerometerHandler, sample] { handler(sample); });
        manager->m_AccelerometerQueue->WaitUntilAllOperationsAreFinished();
    }
}
