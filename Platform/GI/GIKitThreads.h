#pragma once

#include <cstdint>

namespace GIKit
{
// The kit's share of one parallel step that one thread runs.
class ThreadWorker
{
public:
    // Does a piece of the thread's work; true while more remains.
    virtual bool DoWork(int threadIndex) = 0;

protected:
    ~ThreadWorker() = default;
};

// Asks a running task to stop early.
class TaskLimiter
{
public:
    virtual bool ShouldStop() = 0;

protected:
    ~TaskLimiter() = default;
};

// What one thread of a group runs in one step.
struct ThreadTask
{
    ThreadWorker* worker = nullptr;
    TaskLimiter* limiter = nullptr;
    int32_t threadIndex = 0;
};

// Runs the worker's steps until it has no work left or the limiter stops it.
inline void RunThreadTask(const ThreadTask& task)
{
    while (task.worker->DoWork(task.threadIndex) && (task.limiter == nullptr || !task.limiter->ShouldStop()))
    {
    }
}

// The threads the kit spreads a solver update over; the engine supplies it
// and the update manager owns it from then on.
class ThreadGroup
{
public:
    // Destroys the group: the only way it is freed.
    virtual void Release() = 0;
    // (Re)builds and starts the threads.
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual int GetNumThreads() const = 0;
    // Runs tasks[i] on thread i for every thread and returns once all are done.
    virtual void Execute(const ThreadTask* tasks) = 0;

protected:
    virtual ~ThreadGroup() = default;
};
} // namespace GIKit
