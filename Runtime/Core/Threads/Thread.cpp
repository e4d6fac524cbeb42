/*
 * Runs POSIX threads for the engine and maps engine priorities onto the range of the current
 * scheduling policy. Run sets up the shared state, creates the thread and then reads the priority
 * it started with; the new thread prepares its temporary memory, names itself, calls the entry and
 * clears the running flag. WaitForExit may ask for quit, then joins and forgets the handle. The
 * flags are atomic because both sides use them, and the Thread object must outlive the thread,
 * which works on it directly.
 */
#include "Runtime/Core/Threads/Thread.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace
{
class KernelScheduling final : public ThreadSchedulingSource
{
public:
    int GetMinPriority(int policy) override { return sched_get_priority_min(policy); }
    int GetMaxPriority(int policy) override { return sched_get_priority_max(policy); }

    bool GetPriority(ThreadID thread, int& policy, int& priority) override
    {
        sched_param param;
        if (pthread_getschedparam(thread, &policy, &param) != 0)
            return false;
        priority = param.sched_priority;
        return true;
    }

    void SetPriority(ThreadID thread, int policy, int priority) override
    {
        sched_param param{};
        param.sched_priority = priority;
        pthread_setschedparam(thread, policy, &param);
    }
};

KernelScheduling g_KernelScheduling;
std::atomic<ThreadSchedulingSource*> g_Scheduling{&g_KernelScheduling};

// Linux limits a thread's kernel name to 15 bytes; the full name stays on the Thread.
const size_t kMaxKernelThreadName = 15;

// Names the calling thread, so it has to run inside the new thread.
void SetKernelThreadName(const char* name)
{
    // The extra zeroed byte matters: strncpy adds no terminator when the name fills all 15 bytes.
    char truncated[kMaxKernelThreadName + 1] = {};
    strncpy(truncated, name, kMaxKernelThreadName);
    pthread_setname_np(pthread_self(), truncated);
}

// The creation priority stands for normal, and unknown values fall to the lowest. For a range of
// 15 to 47 and a start at 31, below normal is 23. Linux's default policy has the range 0 to 0,
// where everything maps to 0 and no change is applied.
int MapThreadPriority(int priority, int creationPriority, int lowest, int highest)
{
    switch (priority)
    {
    case Thread::kHighPriority: return highest;
    case Thread::kNormalPriority: return creationPriority;
    case Thread::kBelowNormalPriority: return lowest + (creationPriority - lowest) / 2;
    default: return lowest;
    }
}

// Tells whether g_MainThread has been set, as a pthread_t has no portable value for "none".
std::atomic<bool> g_HasMainThread{false};
ThreadID g_MainThread;
} // namespace

void Thread::Run(EntryFunction entry, void* userData, size_t stackSize, int processor)
{
    // The flags and entry data are set before pthread_create, since the new thread may read them
    // at once.
    m_QuitSignaled.store(false);
    m_Entry = entry;
    m_UserData = userData;
    m_Processor = processor;
    m_Running.store(true);

    // Set before the thread exists: its entry may already call WaitForExit.
    m_HasThread = true;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stackSize != 0)
        pthread_attr_setstacksize(&attr, stackSize);
    const int error = pthread_create(&m_Thread, &attr, &Thread::RunThreadBody, this);
    pthread_attr_destroy(&attr);
    if (error != 0)
    {
        // Without this the owner would wait forever on a thread that never started.
        m_HasThread = false;
        m_Running.store(false);
        char message[256];
        snprintf(message, sizeof(message), "Error creating thread '%s': %d", m_Name ? m_Name : "", error);
        ErrorString(message);
        return;
    }

    int policy = 0;
    // The priority the thread started with becomes its normal one, so a thread left at normal
    // needs no further call.
    g_Scheduling.load()->GetPriority(m_Thread, policy, m_CreationPriority);
    if (m_Priority != kNormalPriority)
        ApplyPriority();
}

void* Thread::RunThreadBody(void* self)
{
    Thread& thread = *static_cast<Thread*>(self);
    // Must come before the entry, which may use the temporary allocator.
    InitializeThreadMemory();
    if (thread.m_Name != nullptr)
        SetKernelThreadName(thread.m_Name);
    void* result = thread.m_Entry(thread.m_UserData);
    // Cleared before the memory cleanup, so a false IsRunning does not mean the thread is gone;
    // only a join shows that.
    thread.m_Running.store(false);
    CleanupThreadMemory();
    return result;
}

void Thread::WaitForExit(bool signalQuit)
{
    if (m_Running.load() && signalQuit)
        SignalQuit();
    if (!m_HasThread)
        return;

    char message[256];
    if (EqualThreadID(m_Thread, GetCurrentThreadID()))
    {
        snprintf(message, sizeof(message), "***Thread '%s' tried to join itself!***", m_Name ? m_Name : "");
        ReportMessage(message, 0, "", 105, kLogModeError);
    }
    // Still tried on a self-join: it then returns EDEADLK instead of blocking, which adds the
    // second message.
    const int error = pthread_join(m_Thread, nullptr);
    if (error != 0)
    {
        snprintf(message, sizeof(message), "Error joining threads: %d", error);
        ReportMessage(message, 0, "", 112, kLogModeError);
    }
    // Forgotten even after an error, so another call returns early and does not join the same
    // handle twice.
    m_HasThread = false;
    m_Running.store(false);
}

void Thread::SignalQuit()
{
    m_QuitSignaled.store(true);
}

void Thread::SetPriority(int priority)
{
    if (m_Priority == priority)
        return;
    m_Priority = priority;
    // Otherwise the value is only stored, and the next Run applies it.
    if (m_Running.load() && m_HasThread)
        ApplyPriority();
}

void Thread::ApplyPriority()
{
    ThreadSchedulingSource& scheduling = *g_Scheduling.load();
    int policy = 0;
    int current = 0;
    if (!scheduling.GetPriority(m_Thread, policy, current))
        return;
    const int wanted = MapThreadPriority(m_Priority, m_CreationPriority, scheduling.GetMinPriority(policy),
                                         scheduling.GetMaxPriority(policy));
    if (wanted != current)
        scheduling.SetPriority(m_Thread, policy, wanted);
}

void Thread::SetSchedulingSource(ThreadSchedulingSource* source)
{
    g_Scheduling.store(source != nullptr ? source : &g_KernelScheduling);
}

struct timespec SleepDurationFromSeconds(double seconds)
{
    const double whole = std::floor(seconds);
    struct timespec duration;
    duration.tv_sec = static_cast<time_t>(whole);
    // The cast drops fractions of a microsecond: 0.0015 s gives 1500, then 1500000 ns.
    duration.tv_nsec = static_cast<long>((seconds - whole) * 1000000.0) * 1000;
    return duration;
}

void Thread::Sleep(double seconds)
{
    // A negative time such as -0.5 becomes -1 s plus 500000000 ns; nanosleep refuses it and the
    // sleep ends at once.
    struct timespec remaining = SleepDurationFromSeconds(seconds);
    // A signal delivered to this thread must not cut the sleep short.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
    {
    }
}

ThreadID Thread::GetCurrentThreadID()
{
    return pthread_self();
}

bool Thread::EqualThreadID(ThreadID a, ThreadID b)
{
    return pthread_equal(a, b) != 0;
}

void SetMainThread()
{
    // The id is written before the flag, so a thread that sees the flag set also sees the id.
    g_MainThread = pthread_self();
    g_HasMainThread.store(true);
}

bool IsMainThread()
{
    return g_HasMainThread.load() && pthread_equal(g_MainThread, pthread_self()) != 0;
}

void YieldProcessor()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

int GetProcessorCount()
{
    // A local static is initialised once even when several threads call first; later changes in
    // the online count go unnoticed.
    static const int kCount = [] {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        return online > 0 ? int(online) : 1;
    }();
    return kCount;
}
