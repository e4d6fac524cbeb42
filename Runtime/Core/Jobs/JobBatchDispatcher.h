#pragma once

#include "Runtime/Core/Jobs/JobTypes.h"

struct AtomicNode;

// Collects one-job groups and hands them to the workers in one step, so a
// burst of small jobs costs one queue operation and one round of wake-ups.
class JobBatchDispatcher
{
public:
    // kickThreshold: -1 never kicks on its own, -2 kicks every worker-count
    // jobs (at least 1), n kicks every n jobs. With kJobKeepEmptyDependency in
    // flags an empty dependency stays empty.
    explicit JobBatchDispatcher(int flags = 0, int kickThreshold = -2);
    ~JobBatchDispatcher();
    JobBatchDispatcher(const JobBatchDispatcher&) = delete;
    JobBatchDispatcher& operator=(const JobBatchDispatcher&) = delete;

    // Syncs what `fence` still holds, adds one job depending on `dependency`
    // (or the dispatcher's default when empty) and stores its fence.
    void ScheduleJob(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency = JobFence());
    // Enqueues every collected job and wakes the workers.
    void Kick();

private:
    JobFence m_DefaultDependency;
    AtomicNode* m_FirstRecord = nullptr;
    AtomicNode* m_LastRecord = nullptr;
    int m_PendingGroups = 0;
    int m_KickThreshold;
};
