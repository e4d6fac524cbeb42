/*
 * Lets the physics kit run on the engine's memory, log and job system. A step starts in
 * SimulateAndWait; the kit hands its tasks to SubmitTask, each becomes a job that runs and
 * releases it, and the release of the completion task sets the flag that ends the waiting thread's
 * loop.
 */
#include "Runtime/Physics/PhysicsKitAdapters.h"

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"

#include <thread>

namespace
{
constexpr int kKitAlignment = 16;

NovodexAllocator gNovodexAllocator;
ErrorStream gErrorStream;
PhysxJobDispatcher gPhysxJobDispatcher;

void RunKitTask(void* userData)
{
    PhysicsKitTask& task = *static_cast<PhysicsKitTask*>(userData);
    task.Run();
    // Has to come last: releasing a completion task lets the waiting thread go on and set the same
    // task up again.
    task.Release();
}
} // namespace

NovodexAllocator& GetNovodexAllocator()
{
    return gNovodexAllocator;
}

ErrorStream& GetErrorStream()
{
    return gErrorStream;
}

PhysxJobDispatcher& GetPhysxJobDispatcher()
{
    return gPhysxJobDispatcher;
}

void* NovodexAllocator::Allocate(size_t size, const char* /*typeName*/, const char* /*file*/, int /*line*/)
{
    return AllocateWithLabel(size, kKitAlignment, kMemPhysics);
}

void NovodexAllocator::Deallocate(void* ptr)
{
    FreeWithLabel(ptr, kMemPhysics);
}

void ErrorStream::ReportError(int code, const char* message, const char* file, int line)
{
    switch (code)
    {
    case kPhysicsKitDebugWarning:
    case kPhysicsKitPerformanceWarning: return;
    case kPhysicsKitDebugInfo: ReportMessage(message, 0, "", 0, kLogModeLog | kLogModeDontExtractStacktrace); return;
    default: ReportMessage(message, 0, file, line, kLogModeError); return;
    }
}

void PhysxJobDispatcher::SubmitTask(PhysicsKitTask& task)
{
    // Nobody waits on the job itself: the step's wait runs pending jobs until
    // its completion task is released.
    JobFence fence;
    ScheduleJobNoDepends(fence, &RunKitTask, &task, kJobScheduleReady);
}

uint32_t PhysxJobDispatcher::GetWorkerCount() const
{
    return uint32_t(GetJobWorkerThreadCount());
}

void PhysxJobDispatcher::WaitUntil(const std::atomic<bool>& done)
{
    while (!done.load(std::memory_order_acquire))
    {
        // The step itself may be among the pending jobs, so this thread can run it when no worker
        // is free.
        HelpWithJobs();
        // A worker may be running the kit's task: leave it the processor.
        if (!done.load(std::memory_order_acquire))
            std::this_thread::yield();
    }
}

void CompletionTask::SimulateAndWait(PhysicsKitScene& scene, float dt)
{
    SetContinuation(scene.GetTaskManager(), nullptr);
    m_Scene = &scene;
    // Cleared before the step starts, as the flag still set by the previous step would end the
    // wait at once.
    m_Done.store(false, std::memory_order_relaxed);
    if (scene.Simulate(dt, this))
    {
        // The kit submits this task once no reference is left, so the one held here must go before
        // the wait.
        RemoveReference();
        GetPhysxJobDispatcher().WaitUntil(m_Done);
    }
    scene.FetchResults(true);
}
