// Start-up and shut-down of the runtime, the root domain and attached threads.

#include "Platform/Moxtar/Runtime.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingRuntimeBridge.h"

namespace
{
const char* const kRootDomainName = "Moxtar Root Domain";

// The four-entry table of threads attached through AttachScriptThread.
struct AttachedThreadEntry
{
    // Meaningful only while useCount is not 0.
    ThreadID threadID;
    // Kept for the final ScriptThreadDetach.
    ScriptThread* thread;
    // Attach calls not yet matched by a detach; 0 marks the entry free.
    int useCount;
};
const int kAttachedThreadCount = 4;
// Read and written only under GetAttachedThreadMutex.
AttachedThreadEntry s_AttachedThreads[kAttachedThreadCount];

Mutex& GetAttachedThreadMutex()
{
    static Mutex mutex;
    return mutex;
}

// The token is the thread's ID in pointer form: something to test against null, never to
// dereference.
void* ThreadToken(ThreadID thread)
{
    return reinterpret_cast<void*>(thread);
}

bool IsEmpty(const AttachedThreadEntry& entry)
{
    return entry.useCount == 0;
}
} // namespace

bool InitializeScriptRuntime(const char* configurationFolder, const char* dataFolder, int argumentCount,
                             const char* const* arguments)
{
    // Natives, bridge, exception policy, command line and folders are all in place before
    // InitializeRuntime is called.
    RegisterAllInternalCalls();
    InstallScriptingBridge();
    Moxtar::SetUnhandledExceptionPolicy(0);
    Moxtar::SetCommandLine(argumentCount, arguments);
    Moxtar::SetConfigFolder(configurationFolder);
    Moxtar::SetDataFolder(dataFolder);
    Moxtar::InitializeRuntime(kRootDomainName);
    return true;
}

void CleanupScriptRuntime()
{
    // The hooks and the bridge go before the last collection, so finalizers run by it no longer
    // reach the engine through them.
    SetLogStackTraceHook(nullptr);
    SetLogCallbackHook(nullptr);
    RemoveScriptingBridge();
    // The collector has no shutdown: a last collection runs the pending finalizers.
    Moxtar::CollectGarbage();
    Moxtar::RunPendingFinalizers();
}

ScriptDomain* ScriptDomainGet()
{
    return Moxtar::GetRootDomain();
}

// Script code is linked into the program: an assembly is open once any
// class of it is registered, in the one domain there is.
ScriptImage* OpenScriptAssembly(ScriptDomain*, const char* name)
{
    return Moxtar::Image::Find(name);
}

ScriptThread* ScriptThreadCurrent()
{
    return Moxtar::CurrentThread();
}

// The domain is ignored, as there is only one.
ScriptThread* ScriptThreadAttach(ScriptDomain*)
{
    return Moxtar::AttachCurrentThread();
}

void ScriptThreadDetach(ScriptThread* thread)
{
    Moxtar::DetachThread(thread);
}

// Attachments nest: two calls on one thread leave useCount at 2 and need two DetachScriptThread
// calls. Returns null when other threads hold all four entries.
void* AttachScriptThread(ScriptDomain* domain)
{
    MutexLock lock(GetAttachedThreadMutex());
    ThreadID self = Thread::GetCurrentThreadID();
    for (AttachedThreadEntry& entry : s_AttachedThreads)
    {
        if (!IsEmpty(entry) && Thread::EqualThreadID(entry.threadID, self))
        {
            ++entry.useCount;
            return ThreadToken(entry.threadID);
        }
    }
    // Searched only after the whole table has been checked for the thread, so a free entry ahead
    // of its own does not give it a second one.
    for (AttachedThreadEntry& entry : s_AttachedThreads)
    {
        if (IsEmpty(entry))
        {
            entry = AttachedThreadEntry{self, ScriptThreadAttach(domain), 1};
            return ThreadToken(self);
        }
    }
    return nullptr;
}

// Returns false when the calling thread has no entry in the table.
bool DetachScriptThread()
{
    MutexLock lock(GetAttachedThreadMutex());
    ThreadID self = Thread::GetCurrentThreadID();
    for (AttachedThreadEntry& entry : s_AttachedThreads)
    {
        if (IsEmpty(entry) || !Thread::EqualThreadID(entry.threadID, self))
            continue;
        // Going from 2 to 1 only drops a use; going from 1 to 0 detaches the thread and frees the
        // entry for another.
        if (--entry.useCount == 0)
        {
            ScriptThreadDetach(entry.thread);
            entry = AttachedThreadEntry{};
        }
        return true;
    }
    return false;
}
