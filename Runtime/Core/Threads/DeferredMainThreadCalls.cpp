#include "Runtime/Core/Threads/DeferredMainThreadCalls.h"

#include "Runtime/Core/Threads/Mutex.h"

#include <utility>
#include <vector>

namespace
{
Mutex gDeferredCallsLock;
std::vector<DeferredMainThreadCall*> gDeferredCalls;
} // namespace

void QueueDeferredMainThreadCall(DeferredMainThreadCall* call)
{
    MutexLock lock(gDeferredCallsLock);
    gDeferredCalls.push_back(call);
}

void RunDeferredMainThreadCalls()
{
    // Swap under the lock and run outside it, so a call may queue another
    // (which then runs next frame).
    std::vector<DeferredMainThreadCall*> calls;
    {
        MutexLock lock(gDeferredCallsLock);
        std::swap(calls, gDeferredCalls);
    }
    for (DeferredMainThreadCall* call : calls)
    {
        call->Run();
        delete call;
    }
}
