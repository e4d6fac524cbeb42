#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/TimeBase.h"
#include "Runtime/Player/AsyncOperation.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Moxtar
{
struct Domain;
}

// Whole milliseconds since a monotonic tick count: the unit of the frame budgets.
inline int64_t WholeMillisecondsSince(uint64_t startTicks)
{
    return int64_t(MachTimeToNanoseconds(GetMonotonicTicks() - startTicks) / 1000000);
}

// An operation of the preload manager: Perform runs on the loading thread,
// one operation at a time; IntegrateMainThread finishes it on the main thread.
class PreloadManagerOperation : public AsyncOperation
{
public:
    enum State
    {
        kQueued = 0,
        kPerformed = 1,
        kIntegrated = 2,
    };

    bool IsDone() const override { return GetState() == kIntegrated; }
    float GetProgress() const override { return m_Progress.load(std::memory_order_acquire); }
    int GetPriority() const override { return m_Priority.load(std::memory_order_acquire); }
    void SetPriority(int priority) override { m_Priority.store(priority, std::memory_order_release); }

    // Loading thread.
    virtual void Perform() = 0;
    // Main thread, before integration; may do integration work within the
    // budget. False keeps the operation waiting.
    virtual bool CanIntegrate(int budgetMs);
    // Main thread.
    virtual void IntegrateMainThread() {}
    // True makes the next frame wait for every queued operation.
    virtual bool MustCompleteNextFrame() const { return false; }
    // False keeps the loading thread from starting the next operation until
    // this one is integrated.
    virtual bool AllowLoaderToContinue() const { return true; }

    State GetState() const { return m_State.load(std::memory_order_seq_cst); }
    void SetState(State state) { m_State.store(state, std::memory_order_seq_cst); }

protected:
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_release); }
    std::atomic<float>& ProgressTarget() { return m_Progress; }

private:
    std::atomic<State> m_State{kQueued};
    std::atomic<int> m_Priority{0};
    std::atomic<float> m_Progress{0.0f};
};

// Closes the serialized files that hold no loaded object on the loading
// thread, then unloads the assets nothing references on the main thread.
class UnloadUnusedAssetsOperation final : public PreloadManagerOperation
{
public:
    explicit UnloadUnusedAssetsOperation(bool traceScripts) : m_TraceScripts(traceScripts) {}

    void Perform() override;
    void IntegrateMainThread() override;
    bool AllowLoaderToContinue() const override { return false; }

private:
    bool m_TraceScripts;
};

// Performs queued operations on the loading thread "OrvexPreload" and
// integrates them on the main thread within a per-frame time budget.
class PreloadManager
{
public:
    // Flags of IntegrateStep.
    enum
    {
        kSynchronous = 1,
        kIgnoreActivation = 2,
    };
    static constexpr int kUnlimitedBudgetMs = 2147483647;

    PreloadManager();
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // The main thread's integration time per frame for a loading-thread priority.
    static int GetIntegrationBudgetMs(int threadPriority);

    // Main thread. The queue holds its own reference.
    void AddToQueue(PreloadManagerOperation* operation);
    // Once per frame: integrates finished operations within the budget
    // (without one, after waiting for the loading thread, where loads wait
    // for it).
    void Update();
    // Until both lists are empty, whatever the activation flags say.
    void WaitForAllOperations();
    bool IsLoadingOrQueued();
    // The loading thread finishes only the operation it is performing; the
    // rest are released unperformed.
    void Shutdown();
    // One integration of the oldest performed operation; false when none was integrated.
    bool IntegrateStep(int flags, int budgetMs);

    Thread& GetThread() { return m_Thread; }

private:
    static void* ThreadMain(void* self);
    void StartThreadIfNeeded(bool synchronous);
    void PerformNext();
    PreloadManagerOperation* IntegrationHead();
    // True once the loading thread has performed every operation it can
    // before the main thread integrates one; `performed` is their count.
    bool IsLoaderSettled(size_t& performed);
    // Counts what the loading thread did that the main thread waits for:
    // each operation it performed, and its end.
    uint64_t GetLoaderEvents();
    void AddLoaderEvent();
    // Until the count has passed `seen`, or the time has passed.
    void WaitForLoader(uint64_t seen, std::chrono::microseconds longest);

    Thread m_Thread;
    Semaphore m_WorkSemaphore;
    Semaphore m_IntegrationSemaphore;
    Mutex m_QueueMutex;
    // The loading thread's events, so that the main thread waits for it on a
    // signal instead of looking again and again.
    std::mutex m_LoaderEventMutex;
    std::condition_variable m_LoaderEventSignal;
    uint64_t m_LoaderEvents = 0;
    // Set by the loading thread as its last step, before it counts its end.
    std::atomic<bool> m_LoaderEnded{false};
    dynamic_array<PreloadManagerOperation*> m_Queue{kMemManager};
    dynamic_array<PreloadManagerOperation*> m_IntegrationList{kMemManager};
    // The script domain the loading thread attaches to; null without scripts.
    Moxtar::Domain* m_ScriptDomain = nullptr;
};

// A run on a virtual clock sets this, so that every load lands in a frame
// fixed by what was asked when, not by how fast the loading thread ran: each
// frame's update first waits for the thread to perform what is queued, and
// integrates without a time budget. Off by default.
void SetLoadsWaitForLoader(bool wait);

// Created on first use.
PreloadManager& GetPreloadManager();
// Null before first use and after DestroyPreloadManager.
PreloadManager* GetPreloadManagerPtr();
// Shuts the manager down and deletes it.
void DestroyPreloadManager();
// Queued behind everything else; the caller owns the returned reference.
UnloadUnusedAssetsOperation* QueueUnloadUnusedAssets(bool traceScripts);
