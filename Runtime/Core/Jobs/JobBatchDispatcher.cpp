/*
 * Builds one group per job and links the groups' records into a private chain, which is passed to
 * the scheduler's pending queue as a whole. Without a scheduler, jobs run at once and the chain
 * stays empty. The chain has no lock, so one dispatcher must not be used by two threads at once.
 */
#include "Runtime/Core/Jobs/JobBatchDispatcher.h"

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduler.h"

#include <algorithm>

JobBatchDispatcher::JobBatchDispatcher(int flags, int kickThreshold) : m_KickThreshold(kickThreshold)
{
    if (m_KickThreshold == -2)
        m_KickThreshold = std::max(GetJobWorkerThreadCount(), 1);
    if (JobScheduler* scheduler = GetJobScheduler())
        m_DefaultDependency = scheduler->ResolveDependency(JobFence(), flags);
}

JobBatchDispatcher::~JobBatchDispatcher()
{
    Kick();
}

void JobBatchDispatcher::ScheduleJob(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency)
{
    SyncJobFence(fence);
    JobScheduler* scheduler = GetJobScheduler();
    if (scheduler == nullptr)
    {
        function(userData);
        return;
    }

    JobGroup* group = scheduler->CreateGroup(1, dependency.IsEmpty() ? m_DefaultDependency : dependency);
    scheduler->SetJob(scheduler->FirstJob(group), function, userData);
    // The fence works before the kick: a waiter claims the group straight from its state, while
    // the queue hold keeps the record alive for the chain.
    fence = scheduler->PrepareQueuedGroup(group);
    if (m_LastRecord)
        m_LastRecord->SetNext(group->m_Record);
    else
        m_FirstRecord = group->m_Record;
    m_LastRecord = group->m_Record;
    ++m_PendingGroups;

    if (m_KickThreshold != -1 && m_PendingGroups >= m_KickThreshold)
        Kick();
}

void JobBatchDispatcher::Kick()
{
    if (m_PendingGroups == 0)
        return;
    // Every group of the chain holds exactly one job.
    GetJobScheduler()->EnqueuePendingChain(m_FirstRecord, m_LastRecord, m_PendingGroups);
    m_FirstRecord = nullptr;
    m_LastRecord = nullptr;
    m_PendingGroups = 0;
}
