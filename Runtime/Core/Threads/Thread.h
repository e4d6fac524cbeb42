#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>

typedef pthread_t ThreadID;

// Where Thread reads and writes scheduling priorities. The engine's priority
// mapping depends on the policy's range, which varies between kernels; tests
// install their own source to exercise the mapping on any host.
class ThreadSchedulingSource
{
public:
    virtual ~ThreadSchedulingSource() = default;
    virtual int GetMinPriority(int policy) = 0;
    virtual int GetMaxPriority(int policy) = 0;
    // Reads the thread's policy and priority; false when they cannot be read.
    virtual bool GetPriority(ThreadID thread, int& policy, int& priority) = 0;
    virtual void SetPriority(ThreadID thread, int policy, int priority) = 0;
};

// A named POSIX thread with an engine priority. Its body gives the thread its
// own temporary allocator before the entry function runs and releases it after.
class Thread
{
public:
    typedef void* (*EntryFunction)(void* userData);

    enum Priority
    {
        kLowPriority = 0,
        kBelowNormalPriority = 1,
        kNormalPriority = 2,
        kHighPriority = 4,
    };

    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // stackSize 0 takes the platform default; processor -1 means any, else a
    // one-bit mask (kept, not applied: the platform offers no affinity).
    void Run(EntryFunction entry, void* userData, size_t stackSize = 0, int processor = -1);
    void WaitForExit(bool signalQuit = true);
    void SignalQuit();
    bool IsRunning() const { return m_Running.load(); }
    bool IsQuitSignaled() const { return m_QuitSignaled.load(); }

    void SetPriority(int priority);
    int GetPriority() const { return m_Priority; }

    // The name is not copied: it must outlive the thread (owners pass literals).
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }

    static void Sleep(double seconds);
    static ThreadID GetCurrentThreadID();
    static bool EqualThreadID(ThreadID a, ThreadID b);

    // Replaces where priorities are read and written; null restores the kernel.
    static void SetSchedulingSource(ThreadSchedulingSource* source);

private:
    static void* RunThreadBody(void* self);
    void ApplyPriority();

    ThreadID m_Thread{};
    bool m_HasThread = false;
    int m_CreationPriority = 0;
    int m_Processor = -1;
    EntryFunction m_Entry = nullptr;
    void* m_UserData = nullptr;
    std::atomic<bool> m_Running{false};
    std::atomic<bool> m_QuitSignaled{false};
    int m_Priority = kNormalPriority;
    const char* m_Name = nullptr;
};

// The duration Thread::Sleep hands to nanosleep: whole seconds rounded toward
// minus infinity, the fraction in whole microseconds.
struct timespec SleepDurationFromSeconds(double seconds);

// The main thread is the one that starts the engine; it records itself here
// so that memory, job and log code can tell it from worker threads.
void SetMainThread();
// False until SetMainThread has run.
bool IsMainThread();

// The processor's spin-wait hint, for busy-wait loops.
void YieldProcessor();

// The number of processor cores, asked of the system once; 1 when it does not
// say.
int GetProcessorCount();
