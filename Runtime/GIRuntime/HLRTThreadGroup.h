#pragma once

#include "Platform/GI/GIKitThreads.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"

// The "EnlightenWorker" threads the GI kit spreads its solver steps over: one
// start and one done semaphore per thread hand each thread one task at a time.
class HLRTThreadGroup final : public GIKit::ThreadGroup
{
public:
    // What one worker thread waits on and runs.
    struct Context
    {
        Thread* thread = nullptr;
        const GIKit::ThreadTask* task = nullptr;
        Semaphore start;
        Semaphore done;
    };

    // Made under the label GI; threads start with Start.
    static HLRTThreadGroup* Create(int threadCount);

    void Release() override;
    // Stops and destroys any threads first, so the group is always rebuilt.
    void Start() override;
    void Stop() override;
    int GetNumThreads() const override { return m_ThreadCount; }
    void Execute(const GIKit::ThreadTask* tasks) override;

    explicit HLRTThreadGroup(int threadCount);
    ~HLRTThreadGroup() override;

private:
    void CreateThreads();
    void StartThreads();
    void StopThreads();
    void DestroyThreads();
    static void* WorkerThreadMain(void* context);

    int m_ThreadCount;
    dynamic_array<Thread*> m_Threads{kMemDynamicArray};
    dynamic_array<Context*> m_Contexts{kMemDynamicArray};
};
