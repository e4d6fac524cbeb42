#pragma once

#include <pthread.h>

// Recursive lock: the owning thread may lock again and must unlock as often.
class Mutex
{
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    void Unlock();
    // True when the lock was taken.
    bool TryLock();

private:
    pthread_mutex_t m_Mutex;
};

// Scope guard: locks on construction, unlocks on destruction.
class MutexLock
{
public:
    explicit MutexLock(Mutex& mutex) : m_Mutex(&mutex) { m_Mutex->Lock(); }
    ~MutexLock() { m_Mutex->Unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex* m_Mutex;
};
