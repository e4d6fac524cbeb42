#include "Runtime/Core/Threads/Semaphore.h"

#include <cerrno>

Semaphore::Semaphore()
{
    m_Created = sem_init(&m_Semaphore, 0, 0) == 0;
}

Semaphore::~Semaphore()
{
    Destroy();
}

void Semaphore::Destroy()
{
    if (m_Created)
        sem_destroy(&m_Semaphore);
    m_Created = false;
}

void Semaphore::WaitForSignal()
{
    // A signal handler interrupting the wait is not a signal of this semaphore.
    while (sem_wait(&m_Semaphore) != 0 && errno == EINTR)
    {
    }
}

void Semaphore::Signal()
{
    sem_post(&m_Semaphore);
}

void Semaphore::Reset()
{
    Destroy();
    m_Created = sem_init(&m_Semaphore, 0, 0) == 0;
}
