#pragma once

#include "Runtime/Core/Jobs/JobTypes.h"

// Schedules several for-each groups and lets one fence stand for all of them:
// End schedules a job that syncs every collected fence.
class JobFenceSet
{
public:
    JobFenceSet() = default;
    ~JobFenceSet();
    JobFenceSet(const JobFenceSet&) = delete;
    JobFenceSet& operator=(const JobFenceSet&) = delete;

    // Syncs what `fence` still holds and makes room for up to `capacity` fences.
    void Begin(JobFence& fence, int capacity);
    // Schedules one for-each group and keeps its fence; false when the set is full.
    bool Add(JobForEachFunc function, void* userData, int count, const JobFence& dependency,
             JobForEachCompletionFunc completion, int flags = 0);
    // `fence` receives the fence of the job that waits for every added group.
    void End(JobFence& fence, int flags = 0);

private:
    struct Record;
    Record* m_Record = nullptr;
};
