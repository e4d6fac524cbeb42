#pragma once

#include <semaphore.h>

// Counting semaphore starting at zero: a signal given before the wait is not lost.
class Semaphore
{
public:
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Waits without time limit for one signal.
    void WaitForSignal();
    void Signal();
    // Drops pending signals: the count starts at zero again. Only while no
    // thread waits.
    void Reset();
    // Releases the semaphore; the destructor does it. Only while no thread
    // waits; a second call does nothing.
    void Destroy();

private:
    sem_t m_Semaphore;
    bool m_Created = false;
};
