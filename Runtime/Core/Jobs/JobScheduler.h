#pragma once

// The scheduler behind JobQueue.h and JobBatchDispatcher.h; not for other callers.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/AtomicContainers.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"

#include <atomic>

class Thread;

// Bit 31 of a group's remaining count: the group sits in a queue, and the
// queue's consumer, not only the last job, must let go of it.
const uint32_t kJobGroupQueueHold = 0x80000000u;

struct JobGroup
{
    AtomicTaggedPointer m_State;          // {first unclaimed job node, tag}
    std::atomic<uint32_t> m_Remaining{0}; // jobs left, plus the queue hold
    AtomicNode* m_LastJob = nullptr;
    int m_JobCount = 0;
    JobForEachCompletionFunc m_Completion = nullptr;
    void* m_CompletionData = nullptr;
    AtomicNode* m_Record = nullptr; // the node that carries the group through queues
    JobFence m_Dependency;
    // Atomic because a waiter holding a fence of the group's previous life may
    // read it while the group is being scheduled again.
    std::atomic<int> m_Mode{kJobScheduleQueued};
};

// Counts banked wake-ups (positive) or sleeping workers (negative), limited
// to the number of workers.
class JobWakeSemaphore
{
public:
    explicit JobWakeSemaphore(int limit) : m_Limit(limit) {}
    void Release(int count);
    void Wait();

private:
    std::atomic<int> m_Count{0};
    int m_Limit;
    Semaphore m_Semaphore;
};

class JobScheduler
{
public:
    explicit JobScheduler(int workerCount);
    ~JobScheduler();
    JobScheduler(const JobScheduler&) = delete;
    JobScheduler& operator=(const JobScheduler&) = delete;

    int GetWorkerCount() const { return m_WorkerCount; }

    // A group of `count` nodes (count > 0) filled by the caller through
    // SetJob / SetForEachJob; the dependency is already resolved.
    JobGroup* CreateGroup(int count, const JobFence& dependency);
    AtomicNode* FirstJob(JobGroup* group) const;
    void SetJob(AtomicNode* node, JobFunc function, void* userData);
    void SetForEachJob(AtomicNode* node, JobForEachFunc function, void* userData, unsigned index);

    JobFence ScheduleGroup(JobGroup* group, int mode);
    // Sets up a queued group with the queue's hold but leaves the enqueueing
    // to EnqueuePendingChain.
    JobFence PrepareQueuedGroup(JobGroup* group);
    // Enqueues groups whose records are linked first..last, each holding the
    // queue's hold already; wakes up to jobCount workers.
    void EnqueuePendingChain(AtomicNode* firstRecord, AtomicNode* lastRecord, int jobCount);
    JobFence ResolveDependency(const JobFence& dependency, int flags) const;

    void WaitForGroup(JobGroup* group, uint64_t version);
    bool RunMainThreadJob();
    void HelpWithJobs();

private:
    static void* WorkerMain(void* scheduler);
    void WorkerLoop();

    AtomicNode* AllocateNodes(int count);
    AtomicNode* TakeRecord();
    void FreeRecord(AtomicNode* record);
    bool ExecuteReadyJob();
    bool ProcessPendingGroup();
    bool ProcessQueuedGroup(AtomicQueue& queue);
    void ClaimAndRun(JobGroup* group, AtomicNode* first, uint64_t tag, uint32_t decrement);
    void DropQueueHold(JobGroup* group);
    void RunJob(AtomicNode* node, uint64_t completionTag, uint32_t decrement);
    bool RunOneJobOfGroup(JobGroup* group);
    void ClaimOnePendingGroupWithoutWorkers();

    int m_WorkerCount;
    // Like all scheduler memory, the workers and the block list are labelled Thread.
    dynamic_array<Thread*> m_Workers{kMemThread};
    AtomicStack m_ReadyJobs;
    AtomicStack m_FreeJobs;
    AtomicStack m_FreeRecords;
    AtomicQueue* m_Pending = nullptr;
    AtomicQueue* m_MainThread = nullptr;
    JobFence m_NoDependency;
    JobWakeSemaphore m_Wake;
    std::atomic<int> m_Quit{0};
    std::atomic<int> m_BusyWorkers{0};

    // Every block the pools ever took, freed at destruction. Only the slow
    // path (pools run dry) takes this lock.
    Mutex m_BlocksLock;
    dynamic_array<void*> m_Blocks{kMemThread};
};

JobScheduler* GetJobScheduler();
