#include "Runtime/Core/Threads/DeferredMainThreadCalls.h"

#include "Runtime/Core/Threads/Mutex.h"

#include <utility>
#include <vector>

namespace
{
Mutex g_DeferredCallsLock;
std::vector<DeferredMainThreadCall*> g_DeferredCalls;
} // namespace

void QueueDeferredMainThreadCall(DeferredMainThreadCall* call)
{
    MutexLock lock(g_DeferredCallsLock);
    g_DeferredCalls.push_back(call);
}

void RunDeferredMainThreadCalls()
{
    // Swap under the lock and run outside it, so a call may queue another
    // (which then runs next frame).
    std::vector<DeferredMainThreadCall*> calls;
    {
        MutexLock lock(g_DeferredCallsLock);
        std::swap(calls, g_DeferredCalls);
    }
    for (DeferredMainThreadCall* call : calls)
    {
        call->Run();
        delete call;
    }
}
