#pragma once

#include <cstdint>

struct JobGroup;

typedef void (*JobFunc)(void* userData);
typedef void (*JobForEachFunc)(void* userData, unsigned index);
typedef void (*JobForEachCompletionFunc)(void* userData);

// The handle of a scheduled job group: {group, version}; empty when the group
// is null. The group is done once its tag is neither version - 2
// (scheduled) nor version - 1 (running); a reused group has moved its tag
// past both, so old fences stay complete.
struct JobFence
{
    JobGroup* group = nullptr;
    uint64_t version = 0;

    bool IsEmpty() const { return group == nullptr; }
};

struct JobFunctionAndData
{
    JobFunc function;
    void* userData;
};

// Scheduling flags. Without kJobKeepEmptyDependency an empty dependency means
// "depends on nothing"; the remaining bits are the schedule mode.
enum JobScheduleFlags
{
    kJobScheduleQueued = 0, // through the pending queue, claimed by a worker
    kJobScheduleReady = 1,  // straight onto the ready stack
    kJobKeepEmptyDependency = 2,
    kJobScheduleMainThread = 4, // run by the main thread in RunMainThreadJob
};
