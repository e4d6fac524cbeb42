#pragma once

// Work handed to the main thread from any thread, run once per frame by the
// player loop through RunDeferredMainThreadCalls.
class DeferredMainThreadCall
{
public:
    virtual ~DeferredMainThreadCall() = default;
    virtual void Run() = 0;
};

// Takes ownership of a call made with `new`; it is run and deleted later on the main thread.
void QueueDeferredMainThreadCall(DeferredMainThreadCall* call);
// Runs, in queue order, every call queued before this one started, deleting each after it ran.
void RunDeferredMainThreadCalls();
