/*
 * Runs one task per worker thread and blocks the caller until all of them have finished. Start
 * builds the threads and their contexts; Execute stores a task in each context and signals it, and
 * WorkerThreadMain runs the task and signals back. Stop, the destructor and a new Start all end
 * the threads through DestroyThreads. The task pointer has no lock: the start and done semaphores
 * decide which side may touch it.
 */
#include "Runtime/GIRuntime/HLRTThreadGroup.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/LabelledNew.h"

#include <algorithm>
#include <new>

namespace
{
// The group, its threads and their contexts are 16-byte aligned under the
// label GI.
constexpr int kGIObjectAlignment = 16;

template<class T, class... Args>
T* NewGIObject(Args&&... args)
{
    void* storage = AllocateRequired(sizeof(T), kGIObjectAlignment, kMemGI);
    return ::new (storage) T(std::forward<Args>(args)...);
}
} // namespace

HLRTThreadGroup* HLRTThreadGroup::Create(int threadCount)
{
    return NewGIObject<HLRTThreadGroup>(threadCount);
}

// A count of zero or below becomes one thread.
HLRTThreadGroup::HLRTThreadGroup(int threadCount) : m_ThreadCount(std::max(threadCount, 1)) {}

HLRTThreadGroup::~HLRTThreadGroup()
{
    DestroyThreads();
}

void HLRTThreadGroup::Release()
{
    DeleteWithLabel(this, kMemGI);
}

void HLRTThreadGroup::Start()
{
    // Must come before CreateThreads, which overwrites the pointers and would lose threads that
    // still run.
    DestroyThreads();
    m_Threads.resize(size_t(m_ThreadCount), nullptr);
    m_Contexts.resize(size_t(m_ThreadCount), nullptr);
    CreateThreads();
    StartThreads();
}

void HLRTThreadGroup::Stop()
{
    DestroyThreads();
}

void HLRTThreadGroup::CreateThreads()
{
    for (Thread*& thread : m_Threads)
        thread = NewGIObject<Thread>();
    for (Context*& context : m_Contexts)
        context = NewGIObject<Context>();
}

void HLRTThreadGroup::StartThreads()
{
    PrintConsole("Setting up %d worker threads for Enlighten.\n", m_ThreadCount);
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        Context& context = *m_Contexts[i];
        context.task = nullptr;
        context.thread = m_Threads[i];
        context.start.Reset();
        m_Threads[i]->SetName("EnlightenWorker");
        // Set before the thread runs: Thread applies it when it creates the
        // thread, where a change from the thread itself would race with Run.
        m_Threads[i]->SetPriority(Thread::kBelowNormalPriority);
        m_Threads[i]->Run(&WorkerThreadMain, &context, 0, -1);
    }
}

void* HLRTThreadGroup::WorkerThreadMain(void* data)
{
    Context& context = *static_cast<Context*>(data);
    PrintConsole("  Thread -> id: %lx -> priority: %d \n", static_cast<unsigned long>(Thread::GetCurrentThreadID()),
                 context.thread->GetPriority());
    while (!context.thread->IsQuitSignaled())
    {
        context.start.WaitForSignal();
        if (context.thread->IsQuitSignaled())
            break;
        // A start signal without a task is answered without work.
        if (context.task != nullptr)
            GIKit::RunThreadTask(*context.task);
        context.task = nullptr;
        // Cleared before done is signalled: after that signal Execute may raise start again, and a
        // later reset could wipe it out.
        context.start.Reset();
        context.done.Signal();
    }
    return nullptr;
}

// Reads one task per context, so after Start the array needs m_ThreadCount entries: with three
// threads, tasks[0] to tasks[2].
void HLRTThreadGroup::Execute(const GIKit::ThreadTask* tasks)
{
    for (size_t i = 0; i < m_Contexts.size(); ++i)
    {
        m_Contexts[i]->task = &tasks[i];
        m_Contexts[i]->done.Reset();
        m_Contexts[i]->start.Signal();
    }
    for (Context* context : m_Contexts)
        context->done.WaitForSignal();
}

void HLRTThreadGroup::StopThreads()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        // Null entries are left by an earlier DestroyThreads, as when the destructor follows Stop.
        if (m_Threads[i] == nullptr)
            continue;
        m_Threads[i]->SignalQuit();
        // Wakes a worker asleep on start; as the quit flag is already set, it leaves instead of
        // waiting again.
        m_Contexts[i]->start.Signal();
        m_Threads[i]->WaitForExit(true);
    }
}

void HLRTThreadGroup::DestroyThreads()
{
    // The threads must have exited before their contexts go, since WorkerThreadMain reads its
    // context until it returns.
    StopThreads();
    for (Thread*& thread : m_Threads)
    {
        DeleteWithLabel(thread, kMemGI);
        thread = nullptr;
    }
    for (Context*& context : m_Contexts)
    {
        DeleteWithLabel(context, kMemGI);
        context = nullptr;
    }
}
