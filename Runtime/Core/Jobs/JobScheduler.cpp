/*
 * Runs groups of jobs on worker threads and on threads that wait for them. A group goes through a
 * queue or straight to the ready stack; whoever claims it shares out its jobs, and the last job to
 * finish runs the completion and marks it done. One tagged pointer holds that progress: tag t with
 * a job list is unclaimed, t + 1 is claimed, t + 2 is done, and fences store t + 2. Nodes, records
 * and groups are pooled and stay allocated until the scheduler is destroyed, so an old fence can
 * still read its group's tag.
 */
#include "Runtime/Core/Jobs/JobScheduler.h"

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Threads/Thread.h"

#include <sched.h>

#include <algorithm>
#include <new>

namespace
{
JobScheduler* g_JobScheduler = nullptr;

const int kMaxJobWorkers = 128;
const int kNodesPerBlock = 64;
const uint32_t kForEachJobBit = 0x80000000u;

// Payload words of a job node and of a group record.
enum
{
    kJobFunction = 0,
    kJobUserData = 1,
    kJobIndexWord = 2,
    kJobGroup = 3,
    kRecordGroup = 0,
};

JobGroup* GroupOfJob(const AtomicNode* node)
{
    return reinterpret_cast<JobGroup*>(node->GetData(kJobGroup));
}

JobGroup* GroupOfRecord(const AtomicNode* record)
{
    return reinterpret_cast<JobGroup*>(record->GetData(kRecordGroup));
}

void AttachRecord(JobGroup* group, AtomicNode* record)
{
    record->SetData(kRecordGroup, reinterpret_cast<uintptr_t>(group));
    group->m_Record = record;
}

// Busy-wait step: the processor's spin hint, and every so often the rest of
// the time slice, so a waiter does not starve the thread it waits for when
// there are more threads than processors.
void SpinWait(int& spins)
{
    if (++spins % 64 == 0)
        sched_yield();
    else
        YieldProcessor();
}

// A fence made at tag 4 has version 6: tags 4 and 5 mean unclaimed and claimed, 6 means done.
// Testing for those two values, not for equality with 6, keeps the answer true after the group is
// reused and its tag has moved on.
bool IsGroupDone(const JobGroup* group, uint64_t version)
{
    uint64_t tag = group->m_State.LoadTag();
    return tag != version - 2 && tag != version - 1;
}

// Scheduler memory: 16-byte aligned blocks under the Thread label, freed
// only when the scheduler is destroyed.
void* AllocateSchedulerBlock(size_t size)
{
    return AllocateWithLabel(size, 16, kMemThread);
}

void FreeSchedulerBlock(void* block)
{
    FreeWithLabel(block, kMemThread);
}
} // namespace

// Each wake-up either signals a sleeper or is banked for a later Wait, up to the limit. From -2
// with limit 4, Release(3) signals twice and ends at 1.
void JobWakeSemaphore::Release(int count)
{
    for (int i = 0; i < count; ++i)
    {
        int current = m_Count.load();
        for (;;)
        {
            if (current >= m_Limit)
                return;
            if (m_Count.compare_exchange_weak(current, current + 1))
                break;
        }
        if (current < 0)
            m_Semaphore.Signal();
    }
}

void JobWakeSemaphore::Wait()
{
    // fetch_sub returns the old count: above 0 a banked wake-up is used up without sleeping,
    // otherwise the count goes negative and records this thread as a sleeper.
    if (m_Count.fetch_sub(1) <= 0)
        m_Semaphore.WaitForSignal();
}

JobScheduler::JobScheduler(int workerCount) : m_WorkerCount(workerCount), m_Wake(workerCount)
{
    m_Pending = new (AllocateSchedulerBlock(sizeof(AtomicQueue))) AtomicQueue(AllocateNodes(1));
    m_MainThread = new (AllocateSchedulerBlock(sizeof(AtomicQueue))) AtomicQueue(AllocateNodes(1));

    // The no-dependency group has no jobs and counts as done from the start.
    JobGroup* none = GroupOfRecord(TakeRecord());
    none->m_State.Store({nullptr, 2});
    m_NoDependency = {none, 2};

    // The threads start last, because they use the queues as soon as they run.
    m_Workers.reserve(workerCount);
    for (int i = 0; i < workerCount; ++i)
    {
        Thread* worker = NewWithLabel<Thread>(kMemThread);
        worker->SetName("OrvexWorker");
        worker->Run(&JobScheduler::WorkerMain, this);
        m_Workers.push_back(worker);
    }
}

JobScheduler::~JobScheduler()
{
    // Set before the wake-ups, so a worker that wakes sees it and leaves its loop instead of
    // sleeping again.
    m_Quit.store(1);
    m_Wake.Release(m_WorkerCount);
    for (Thread* worker : m_Workers)
    {
        worker->WaitForExit(true);
        DeleteWithLabel(worker, kMemThread);
    }
    while (RunMainThreadJob())
    {
    }

    m_Pending->~AtomicQueue();
    m_MainThread->~AtomicQueue();
    FreeSchedulerBlock(m_Pending);
    FreeSchedulerBlock(m_MainThread);
    for (void* block : m_Blocks)
        FreeSchedulerBlock(block);
}

void* JobScheduler::WorkerMain(void* scheduler)
{
    static_cast<JobScheduler*>(scheduler)->WorkerLoop();
    return nullptr;
}

void JobScheduler::WorkerLoop()
{
    int spins = 0;
    while (m_Quit.load() == 0)
    {
        if (ExecuteReadyJob() || ProcessPendingGroup())
            continue;
        // A worker busy with a dequeued group is about to push its jobs.
        if (m_BusyWorkers.load() == 0)
            m_Wake.Wait();
        else
            SpinWait(spins);
    }
}

AtomicNode* JobScheduler::AllocateNodes(int count)
{
    void* block = AllocateSchedulerBlock(sizeof(AtomicNode) * count);
    AtomicNode* nodes = static_cast<AtomicNode*>(block);
    for (int i = 0; i < count; ++i)
        new (&nodes[i]) AtomicNode();
    MutexLock lock(m_BlocksLock);
    m_Blocks.push_back(block);
    return nodes;
}

// Returns a record paired with a group. A pooled group keeps its m_State tag, which lets fences of
// its earlier life be recognised as done.
AtomicNode* JobScheduler::TakeRecord()
{
    AtomicNode* record = m_FreeRecords.Pop();
    if (record == nullptr)
    {
        record = AllocateNodes(1);
        void* block = AllocateSchedulerBlock(sizeof(JobGroup));
        {
            MutexLock lock(m_BlocksLock);
            m_Blocks.push_back(block);
        }
        AttachRecord(new (block) JobGroup(), record);
    }
    GroupOfRecord(record)->m_Record = record;
    record->SetNext(nullptr);
    return record;
}

void JobScheduler::FreeRecord(AtomicNode* record)
{
    m_FreeRecords.Push(record);
}

// Takes a node for each job, links them in index order and stores the first in m_State. The caller
// must fill each node before scheduling, since reused nodes still hold their old payload.
JobGroup* JobScheduler::CreateGroup(int count, const JobFence& dependency)
{
    JobGroup* group = GroupOfRecord(TakeRecord());
    group->m_Dependency = dependency;
    group->m_Completion = nullptr;
    group->m_CompletionData = nullptr;
    group->m_JobCount = count;

    AtomicNode* first = nullptr;
    AtomicNode* last = nullptr;
    for (int i = 0; i < count; ++i)
    {
        AtomicNode* node = m_FreeJobs.Pop();
        if (node == nullptr)
        {
            node = AllocateNodes(kNodesPerBlock);
            // node[0] serves this job; nodes 1 to 63 are linked here and go to the free stack in a
            // single push.
            for (int n = 1; n < kNodesPerBlock - 1; ++n)
                node[n].SetNext(&node[n + 1]);
            m_FreeJobs.PushAll(&node[1], &node[kNodesPerBlock - 1]);
        }
        node->SetData(kJobGroup, reinterpret_cast<uintptr_t>(group));
        node->SetNext(nullptr);
        if (last)
            last->SetNext(node);
        else
            first = node;
        last = node;
    }
    group->m_LastJob = last;
    group->m_Remaining.store(static_cast<uint32_t>(count));
    // A reused group starts its new life at its last tag, so fences of its
    // previous life already count as done.
    group->m_State.Store({first, group->m_State.LoadTag()});
    return group;
}

AtomicNode* JobScheduler::FirstJob(JobGroup* group) const
{
    return static_cast<AtomicNode*>(group->m_State.Load().pointer);
}

void JobScheduler::SetJob(AtomicNode* node, JobFunc function, void* userData)
{
    node->SetData(kJobFunction, reinterpret_cast<uintptr_t>(function));
    node->SetData(kJobUserData, reinterpret_cast<uintptr_t>(userData));
    // Clears the for-each bit a reused node may still carry; RunJob picks the function's signature
    // by it.
    node->SetData(kJobIndexWord, 0);
}

void JobScheduler::SetForEachJob(AtomicNode* node, JobForEachFunc function, void* userData, unsigned index)
{
    node->SetData(kJobFunction, reinterpret_cast<uintptr_t>(function));
    node->SetData(kJobUserData, reinterpret_cast<uintptr_t>(userData));
    // Bit 31 marks the for-each signature, which leaves 31 bits for the index: index 5 is stored
    // as 0x80000005.
    node->SetData(kJobIndexWord, kForEachJobBit | index);
}

JobFence JobScheduler::ResolveDependency(const JobFence& dependency, int flags) const
{
    if (dependency.IsEmpty() && (flags & kJobKeepEmptyDependency) == 0)
        return m_NoDependency;
    return dependency;
}

JobFence JobScheduler::ScheduleGroup(JobGroup* group, int mode)
{
    group->m_Mode.store(mode, std::memory_order_relaxed);
    // State and count are read before publishing: once the jobs are visible the group may finish
    // and be reused before this method returns, so the fence is built from the saved tag.
    AtomicTaggedPointer::Value state = group->m_State.Load();
    int count = group->m_JobCount;
    if (mode == kJobScheduleReady)
    {
        // Ready mode skips the claim step, so the claimed tag is stored here. It must precede the
        // push, as ExecuteReadyJob derives the done tag from it: 4 becomes 5, and the jobs
        // complete at 6.
        group->m_State.Store({nullptr, state.tag + 1});
        m_ReadyJobs.PushAll(static_cast<AtomicNode*>(state.pointer), group->m_LastJob);
        m_Wake.Release(std::min(count, m_WorkerCount));
    }
    else
    {
        // The hold is added before the enqueue because the consumer may subtract it as soon as it
        // gets the record.
        group->m_Remaining.fetch_or(kJobGroupQueueHold);
        if (mode == kJobScheduleMainThread)
        {
            m_MainThread->Enqueue(group->m_Record);
        }
        else
        {
            m_Pending->Enqueue(group->m_Record);
            m_Wake.Release(std::min(count, m_WorkerCount));
        }
    }
    return {group, state.tag + 2};
}

JobFence JobScheduler::PrepareQueuedGroup(JobGroup* group)
{
    group->m_Mode.store(kJobScheduleQueued, std::memory_order_relaxed);
    group->m_Remaining.fetch_or(kJobGroupQueueHold);
    return {group, group->m_State.LoadTag() + 2};
}

void JobScheduler::EnqueuePendingChain(AtomicNode* firstRecord, AtomicNode* lastRecord, int jobCount)
{
    m_Pending->EnqueueAll(firstRecord, lastRecord);
    m_Wake.Release(std::min(jobCount, m_WorkerCount));
}

bool JobScheduler::ExecuteReadyJob()
{
    AtomicNode* node = m_ReadyJobs.Pop();
    if (node == nullptr)
        return false;
    // The group is claimed and this job is still unfinished, so its tag cannot move here and the
    // next value is the done tag.
    RunJob(node, GroupOfJob(node)->m_State.LoadTag() + 1, 1);
    return true;
}

bool JobScheduler::ProcessPendingGroup()
{
    // While busy here, idle workers spin instead of sleeping: this thread is
    // about to push the group's other jobs onto the ready stack.
    m_BusyWorkers.fetch_add(1);
    bool found = ProcessQueuedGroup(*m_Pending);
    m_BusyWorkers.fetch_sub(1);
    return found;
}

bool JobScheduler::ProcessQueuedGroup(AtomicQueue& queue)
{
    AtomicNode* record = queue.Dequeue();
    if (record == nullptr)
        return false;
    JobGroup* group = GroupOfRecord(record);
    // The node that came out of the queue becomes the group's record, the one FreeRecord returns
    // later. The hold is still set, so no finishing job reads m_Record in the meantime.
    AttachRecord(group, record);
    AtomicTaggedPointer::Value state = group->m_State.Load();
    // A null pointer means a waiter claimed the group first, and only the hold is left to drop.
    // Otherwise a single subtraction of 0x80000001 releases the hold and counts off the first job.
    if (state.pointer != nullptr)
        ClaimAndRun(group, static_cast<AtomicNode*>(state.pointer), state.tag, kJobGroupQueueHold | 1);
    else
        DropQueueHold(group);
    return true;
}

void JobScheduler::ClaimAndRun(JobGroup* group, AtomicNode* first, uint64_t tag, uint32_t decrement)
{
    // The exchange compares job list and tag together, so only one of the queue's consumer and the
    // waiters wins. A losing consumer still owes the queue hold; a losing waiter owes nothing.
    if (!group->m_State.CompareAndSwap({first, tag}, {nullptr, tag + 1}))
    {
        if (decrement & kJobGroupQueueHold)
            DropQueueHold(group);
        return;
    }
    if (first != group->m_LastJob)
    {
        // The workers woken when the group was scheduled may have found
        // nothing yet and slept again: wake workers for the jobs pushed now,
        // or they would run one after the other on this thread.
        m_ReadyJobs.PushAll(first->Next(), group->m_LastJob);
        m_Wake.Release(std::min(group->m_JobCount - 1, m_WorkerCount));
    }
    RunJob(first, tag + 2, decrement);
}

// Releases the queue's share of the group. If jobs remain, the last of them recycles the record;
// if none do, this thread does. Only one side sees zero, so the record returns to the pool once.
void JobScheduler::DropQueueHold(JobGroup* group)
{
    uint32_t remaining = group->m_Remaining.fetch_sub(kJobGroupQueueHold) - kJobGroupQueueHold;
    if (remaining != 0)
        return;
    // The last job may still be finishing: wait until it has stored the done state.
    int spins = 0;
    // The tag is odd from claim to done. Recycling earlier would let the group's next life collide
    // with the old job's completion call and state store.
    while (group->m_State.LoadTag() & 1)
        SpinWait(spins);
    FreeRecord(group->m_Record);
}

void JobScheduler::RunJob(AtomicNode* node, uint64_t completionTag, uint32_t decrement)
{
    JobGroup* group = GroupOfJob(node);
    const JobFence& dependency = group->m_Dependency;
    if (!dependency.IsEmpty() && dependency.group != m_NoDependency.group)
        WaitForGroup(dependency.group, dependency.version);

    uintptr_t function = node->GetData(kJobFunction);
    void* userData = reinterpret_cast<void*>(node->GetData(kJobUserData));
    uint32_t indexWord = static_cast<uint32_t>(node->GetData(kJobIndexWord));
    if (indexWord & kForEachJobBit)
        reinterpret_cast<JobForEachFunc>(function)(userData, indexWord & ~kForEachJobBit);
    else
        reinterpret_cast<JobFunc>(function)(userData);

    // For three queued jobs m_Remaining starts at 0x80000003; the consumer's first job leaves 2,
    // the others 1 and 0. If a waiter claimed instead, the jobs can end at 0x80000000 with the
    // hold still set, so that bit is masked out.
    uint32_t remaining = group->m_Remaining.fetch_sub(decrement) - decrement;
    if ((remaining & ~kJobGroupQueueHold) == 0)
    {
        if (group->m_Completion)
            group->m_Completion(group->m_CompletionData);
        // Stored after the completion call, so whoever syncs the fence finds the completion
        // finished.
        group->m_State.Store({nullptr, completionTag});
        // With the hold still set, the queue's consumer recycles the record. After FreeRecord the
        // group may already be in use again and must not be touched.
        if (remaining == 0)
            FreeRecord(group->m_Record);
    }
    m_FreeJobs.Push(node);
}

// Pops ready jobs until one of this group turns up. Jobs of other groups are set aside and pushed
// back before the found job runs, so they are unavailable only during the search.
bool JobScheduler::RunOneJobOfGroup(JobGroup* group)
{
    AtomicNode* found = nullptr;
    AtomicNode* asideFirst = nullptr;
    AtomicNode* asideLast = nullptr;
    int asideCount = 0;
    while (AtomicNode* node = m_ReadyJobs.Pop())
    {
        if (GroupOfJob(node) == group)
        {
            found = node;
            break;
        }
        // Prepending reverses the order: after popping A, then B, the chain is B, A, and asideLast
        // stays on A as its tail.
        node->SetNext(asideFirst);
        asideFirst = node;
        if (asideLast == nullptr)
            asideLast = node;
        ++asideCount;
    }
    if (asideFirst != nullptr)
    {
        m_ReadyJobs.PushAll(asideFirst, asideLast);
        // Workers that found the stack empty during the search may have gone to sleep, so the
        // returned jobs need new wake-ups.
        m_Wake.Release(asideCount);
    }
    if (found == nullptr)
        return false;
    RunJob(found, group->m_State.LoadTag() + 1, 1);
    return true;
}

void JobScheduler::WaitForGroup(JobGroup* group, uint64_t version)
{
    bool isMainThreadGroup = group->m_Mode.load(std::memory_order_relaxed) == kJobScheduleMainThread;
    if (!isMainThreadGroup)
    {
        AtomicTaggedPointer::Value state = group->m_State.Load();
        // Claims only this life of the group, and only while no one else has. The decrement leaves
        // out the hold, as that belongs to the queue's consumer.
        if (state.tag == version - 2 && state.pointer != nullptr)
            ClaimAndRun(group, static_cast<AtomicNode*>(state.pointer), state.tag, 1);
    }
    int spins = 0;
    while (!IsGroupDone(group, version))
    {
        // The waiter does not claim a main-thread group directly; on the main thread it works
        // through that queue, possibly running earlier groups, until the awaited one is done.
        bool ranMainThreadGroup = isMainThreadGroup && IsMainThread() && RunMainThreadJob();
        if (!ranMainThreadGroup && !RunOneJobOfGroup(group))
            SpinWait(spins);
    }
    // Each wait also takes one record off the queue, as groups claimed by waiters would otherwise
    // leave their records piling up there.
    if (m_WorkerCount == 0)
        ClaimOnePendingGroupWithoutWorkers();
}

void JobScheduler::ClaimOnePendingGroupWithoutWorkers()
{
    // Nobody else takes records off the pending queue: move one group's jobs
    // to the ready stack, where a later wait finds them, and release its record.
    AtomicNode* record = m_Pending->Dequeue();
    if (record == nullptr)
        return;
    JobGroup* group = GroupOfRecord(record);
    AttachRecord(group, record);
    AtomicTaggedPointer::Value state = group->m_State.Load();
    if (state.pointer != nullptr && group->m_State.CompareAndSwap(state, {nullptr, state.tag + 1}))
        m_ReadyJobs.PushAll(static_cast<AtomicNode*>(state.pointer), group->m_LastJob);
    DropQueueHold(group);
}

bool JobScheduler::RunMainThreadJob()
{
    return ProcessQueuedGroup(*m_MainThread);
}

void JobScheduler::HelpWithJobs()
{
    if (!ExecuteReadyJob())
        ProcessPendingGroup();
}

JobScheduler* GetJobScheduler()
{
    return g_JobScheduler;
}

// ---------------------------------------------------------------------------
// Public entry points

namespace
{
void RunWithoutScheduler(JobFunc function, void* userData)
{
    function(userData);
}

// Creates, fills and schedules one group; `fill(scheduler, node, i)` sets job i.
template<typename Fill>
void ScheduleFilledGroup(JobFence& fence, int count, const JobFence& dependency, int flags,
                         JobForEachCompletionFunc completion, void* completionData, Fill fill)
{
    SyncJobFence(fence);
    if (count <= 0)
        return;
    JobScheduler& scheduler = *g_JobScheduler;
    JobGroup* group = scheduler.CreateGroup(count, scheduler.ResolveDependency(dependency, flags));
    group->m_Completion = completion;
    group->m_CompletionData = completionData;
    AtomicNode* node = scheduler.FirstJob(group);
    for (int i = 0; i < count; ++i, node = node->Next())
        fill(scheduler, node, i);
    // Jobs may run before ScheduleGroup returns, so the completion and every node are filled in
    // first. Without the keep-empty bit, flags is the schedule mode.
    fence = scheduler.ScheduleGroup(group, flags & ~kJobKeepEmptyDependency);
}
} // namespace

int JobWorkerCountForProcessors(int processorCount)
{
    return std::clamp(processorCount - 1, 0, kMaxJobWorkers);
}

void CreateJobScheduler(int workerCount)
{
    // The marker is replaced before the clamp, which would turn -1 into 0 workers.
    if (workerCount == kJobWorkerCountFromProcessors)
        workerCount = JobWorkerCountForProcessors(GetProcessorCount());
    g_JobScheduler = new JobScheduler(std::clamp(workerCount, 0, kMaxJobWorkers));
}

void DestroyJobScheduler()
{
    delete g_JobScheduler;
    g_JobScheduler = nullptr;
}

int GetJobWorkerThreadCount()
{
    return g_JobScheduler ? g_JobScheduler->GetWorkerCount() : 0;
}

void ScheduleJob(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency, int flags)
{
    if (g_JobScheduler == nullptr)
    {
        SyncJobFence(fence);
        RunWithoutScheduler(function, userData);
        return;
    }
    ScheduleFilledGroup(
        fence, 1, dependency, flags, nullptr, nullptr,
        [&](JobScheduler& scheduler, AtomicNode* node, int) { scheduler.SetJob(node, function, userData); });
}

void ScheduleJobNoDepends(JobFence& fence, JobFunc function, void* userData, int flags)
{
    ScheduleJob(fence, function, userData, JobFence(), flags & ~kJobKeepEmptyDependency);
}

void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, int count,
                        JobForEachCompletionFunc completion, int flags)
{
    ScheduleJobForEachDepends(fence, function, userData, count, JobFence(), completion,
                              flags & ~kJobKeepEmptyDependency);
}

void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc function, void* userData, int count,
                               const JobFence& dependency, JobForEachCompletionFunc completion, int flags)
{
    if (g_JobScheduler == nullptr)
    {
        SyncJobFence(fence);
        for (int i = 0; i < count; ++i)
            function(userData, static_cast<unsigned>(i));
        if (count > 0 && completion)
            completion(userData);
        return;
    }
    ScheduleFilledGroup(fence, count, dependency, flags, completion, userData,
                        [&](JobScheduler& scheduler, AtomicNode* node, int i) {
                            scheduler.SetForEachJob(node, function, userData, static_cast<unsigned>(i));
                        });
}

void ScheduleJobList(JobFence& fence, const JobFunctionAndData* jobs, int count, const JobFence& dependency, int flags)
{
    if (g_JobScheduler == nullptr)
    {
        SyncJobFence(fence);
        for (int i = 0; i < count; ++i)
            RunWithoutScheduler(jobs[i].function, jobs[i].userData);
        return;
    }
    ScheduleFilledGroup(fence, count, dependency, flags, nullptr, nullptr,
                        [&](JobScheduler& scheduler, AtomicNode* node, int i) {
                            // Function and data are copied into the node, so the caller's array is
                            // not needed after the call returns.
                            scheduler.SetJob(node, jobs[i].function, jobs[i].userData);
                        });
}

void ScheduleJobListNoDepends(JobFence& fence, const JobFunctionAndData* jobs, int count, int flags)
{
    ScheduleJobList(fence, jobs, count, JobFence(), flags & ~kJobKeepEmptyDependency);
}

void SyncJobFence(JobFence& fence)
{
    if (fence.IsEmpty())
        return;
    // Without a scheduler the group's memory is gone, so the fence is emptied without looking at
    // it.
    if (g_JobScheduler)
        g_JobScheduler->WaitForGroup(fence.group, fence.version);
    fence = JobFence();
}

bool IsFenceDone(const JobFence& fence)
{
    return fence.IsEmpty() || IsGroupDone(fence.group, fence.version);
}

bool RunMainThreadJob()
{
    return g_JobScheduler && g_JobScheduler->RunMainThreadJob();
}

void HelpWithJobs()
{
    if (g_JobScheduler)
        g_JobScheduler->HelpWithJobs();
}
