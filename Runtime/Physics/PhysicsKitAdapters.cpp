#include "Runtime/Physics/PhysicsKitAdapters.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Threads/Mutex.h"

#include <thread>

namespace
{
constexpr int kKitAlignment = 16;

NovodexAllocator gNovodexAllocator;
ErrorStream gErrorStream;
PhysxJobDispatcher gPhysxJobDispatcher;

// Fences of the kit's jobs not waited for yet.
Mutex gPendingFencesMutex;

// Never destroyed: a kit job still running on a worker while the process
// exits may submit its continuation after static destruction began.
dynamic_array<JobFence>& PendingFences()
{
    static dynamic_array<JobFence>* const fences = new dynamic_array<JobFence>(kMemPhysics);
    return *fences;
}

void RunKitTask(void* userData)
{
    PhysicsKitTask& task = *static_cast<PhysicsKitTask*>(userData);
    task.Run();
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
    JobFence fence;
    ScheduleJobNoDepends(fence, &RunKitTask, &task, kJobScheduleReady);
    if (fence.IsEmpty())
        return;
    MutexLock lock(gPendingFencesMutex);
    PendingFences().push_back(JobFence{fence.group, fence.version});
}

uint32_t PhysxJobDispatcher::GetWorkerCount() const
{
    return uint32_t(GetJobWorkerThreadCount());
}

void PhysxJobDispatcher::WaitUntil(const std::atomic<bool>& done)
{
    dynamic_array<JobFence> fences(kMemPhysics);
    while (!done.load(std::memory_order_acquire))
    {
        {
            MutexLock lock(gPendingFencesMutex);
            fences.assign(PendingFences().begin(), PendingFences().end());
            PendingFences().clear();
        }
        for (JobFence& fence : fences)
            SyncJobFence(fence);
        // A worker may still be between submitting and recording a fence.
        if (fences.empty())
            std::this_thread::yield();
        fences.clear();
    }
}

void PhysxJobDispatcher::DropEndedJobFences()
{
    MutexLock lock(gPendingFencesMutex);
    PendingFences().clear();
}

void CompletionTask::SimulateAndWait(PhysicsKitScene& scene, float dt)
{
    SetContinuation(scene.GetTaskManager(), nullptr);
    m_Scene = &scene;
    m_Done.store(false, std::memory_order_relaxed);
    GetPhysxJobDispatcher().DropEndedJobFences();
    if (scene.Simulate(dt, this))
    {
        RemoveReference();
        GetPhysxJobDispatcher().WaitUntil(m_Done);
    }
    scene.FetchResults(true);
}
