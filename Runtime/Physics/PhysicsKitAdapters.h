#pragma once

#include "Platform/Physics/PhysicsKit.h"

#include <atomic>

// What the physics kit asks of its host: memory from the engine under the
// "Physics" label, its messages in the engine log, its tasks on the engine's
// job workers, and a completion task that ends the wait for a step. One
// instance of each of the first three lives for the whole process.

class NovodexAllocator : public PhysicsKitAllocatorCallback
{
public:
    // 16-byte aligned; the kit's type name, file and line are not passed on.
    void* Allocate(size_t size, const char* typeName, const char* file, int line) override;
    void Deallocate(void* ptr) override;
};

class ErrorStream : public PhysicsKitErrorCallback
{
public:
    // Warnings are dropped, debug information is a plain log line, every
    // other code an error with the kit's file and line.
    void ReportError(int code, const char* message, const char* file, int line) override;
};

// Each kit task runs as one engine job. The kit's solver steps on the thread
// running its task, so a whole step is one job.
class PhysxJobDispatcher : public PhysicsKitCpuDispatcher
{
public:
    void SubmitTask(PhysicsKitTask& task) override;
    uint32_t GetWorkerCount() const override;
    // Runs pending jobs of the job system on the calling thread until done is set.
    void WaitUntil(const std::atomic<bool>& done);
};

// Ends the wait for a scene's step: the kit submits it once the step's own
// tasks hold no more references to it, and it sets the done flag once it
// has run.
class CompletionTask : public PhysicsKitTask
{
public:
    ~CompletionTask() override { m_TaskManager = nullptr; }
    void Run() override {}
    // The step is done once the task is released, not when it has run: the
    // worker writes the task for the last time in Release, and the next step
    // sets the task up again from the main thread.
    void Release() override
    {
        PhysicsKitTask::Release();
        m_Done.store(true, std::memory_order_release);
    }
    const char* GetName() const override { return "Completion Task"; }

    // Starts one step of dt on the scene with this task as its completion,
    // runs jobs on this thread until the step is done, then fetches the
    // results (the kit's reports arrive during the fetch).
    void SimulateAndWait(PhysicsKitScene& scene, float dt);

private:
    PhysicsKitScene* m_Scene = nullptr;
    std::atomic<bool> m_Done{false};
};

NovodexAllocator& GetNovodexAllocator();
ErrorStream& GetErrorStream();
PhysxJobDispatcher& GetPhysxJobDispatcher();
