#pragma once

#include "Runtime/Core/Jobs/JobTypes.h"

// Worker count used when none is given: one fewer than the processors, at most 128.
const int kJobWorkerCountFromProcessors = -1;

// min(processorCount - 1, 128), never negative.
int JobWorkerCountForProcessors(int processorCount);

// Creates the scheduler and its "OrvexWorker" threads. With workerCount 0
// every job runs on the thread that syncs its fence.
void CreateJobScheduler(int workerCount = kJobWorkerCountFromProcessors);
// Stops the workers, runs what is left on the main-thread queue, frees everything.
void DestroyJobScheduler();
// 0 when there is no scheduler.
int GetJobWorkerThreadCount();

// Every schedule call first syncs what `fence` still holds, then stores the
// new group's fence into it (empty when nothing was scheduled). Without a
// scheduler the jobs run at once on the calling thread.
void ScheduleJob(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency, int flags = 0);
void ScheduleJobNoDepends(JobFence& fence, JobFunc function, void* userData, int flags = 0);
// function(userData, i) for i in [0, count), then completion(userData) once after the last.
void ScheduleJobForEach(JobFence& fence, JobForEachFunc function, void* userData, int count,
                        JobForEachCompletionFunc completion, int flags = 0);
void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunc function, void* userData, int count,
                               const JobFence& dependency, JobForEachCompletionFunc completion, int flags = 0);
// One group of count jobs, job i being jobs[i].function(jobs[i].userData).
void ScheduleJobList(JobFence& fence, const JobFunctionAndData* jobs, int count, const JobFence& dependency,
                     int flags = 0);
void ScheduleJobListNoDepends(JobFence& fence, const JobFunctionAndData* jobs, int count, int flags = 0);

// Waits until the group is done, running its jobs on this thread meanwhile,
// then empties the fence. An empty fence returns at once.
void SyncJobFence(JobFence& fence);
bool IsFenceDone(const JobFence& fence);

// Once per frame from the player loop: runs one main-thread group; false when there was none.
bool RunMainThreadJob();
// Runs one ready job or claims one pending group on the calling thread.
void HelpWithJobs();
