#include "Runtime/Player/Loading/PreloadManager.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Threads/TimeBase.h"
#include "Runtime/Graphics/Procedural/SubstanceSystem.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/Serialize/UnusedAssets/UnloadUnusedAssets.h"

#include <algorithm>
#include <atomic>

namespace
{
constexpr size_t kLoadingThreadStackSize = 0x20000;
constexpr size_t kLoadingThreadTempAllocatorSize = 0x40000;
constexpr int kLoadingThreadProcessor = 1;
// What a pass of Shutdown waits at most for the loading thread: the pause it
// took between passes.
constexpr std::chrono::microseconds kLongestShutdownWait{10000};
// What a pass of WaitForAllOperations waits at most for the loading thread:
// the two pauses it took between passes.
constexpr std::chrono::microseconds kLongestPassWait{11000};
// A headless frame waits for the loading thread on its signal; the limit
// only bounds each wait, so that a signal missed can never hold it.
constexpr std::chrono::microseconds kLongestFrameWait{10000};

PreloadManager* gPreloadManager = nullptr;
bool gLoadsWaitForLoader = false;

} // namespace

bool PreloadManagerOperation::CanIntegrate(int)
{
    return true;
}

void UnloadUnusedAssetsOperation::Perform()
{
    if (PersistentManager* manager = GetPersistentManager())
        manager->UnloadUnreferencedFiles();
}

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    UnloadUnusedAssets(m_TraceScripts);
    SetProgress(1.0f);
}

PreloadManager::PreloadManager()
{
    m_Thread.SetName("OrvexPreload");
    m_Thread.SetPriority(Thread::kBelowNormalPriority);
}

PreloadManager::~PreloadManager()
{
    Shutdown();
}

int PreloadManager::GetIntegrationBudgetMs(int threadPriority)
{
    switch (threadPriority)
    {
    case 0: return 2;
    case 2: return 10;
    case 4: return 50;
    default: return 4;
    }
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    MutexLock lock(m_QueueMutex);
    operation->Retain();
    m_Queue.push_back(operation);
    m_WorkSemaphore.Signal();
}

bool PreloadManager::IsLoadingOrQueued()
{
    MutexLock lock(m_QueueMutex);
    return !m_Queue.empty() || !m_IntegrationList.empty();
}

void PreloadManager::StartThreadIfNeeded(bool synchronous)
{
    if (synchronous || m_Thread.IsRunning())
        return;
    {
        MutexLock lock(m_QueueMutex);
        if (m_Queue.empty())
            return;
    }
    // A thread that ended at shutdown is joined before it starts again.
    m_Thread.WaitForExit(false);
    m_ScriptDomain = ScriptDomainGet();
    m_LoaderEnded.store(false);
    m_Thread.Run(&PreloadManager::ThreadMain, this, kLoadingThreadStackSize, kLoadingThreadProcessor);
}

void* PreloadManager::ThreadMain(void* self)
{
    PreloadManager& manager = *static_cast<PreloadManager*>(self);
    GetMemoryManager().SetTempAllocatorSize(kLoadingThreadTempAllocatorSize);
    ScriptDomain* domain = manager.m_ScriptDomain;
    manager.m_ScriptDomain = nullptr;
    const bool attached = domain != nullptr && AttachScriptThread(domain) != nullptr;
    for (;;)
    {
        manager.m_WorkSemaphore.WaitForSignal();
        GetGlobalCallbacks().loaderThreadWake.Invoke();
        if (manager.m_Thread.IsQuitSignaled())
            break;
        manager.PerformNext();
        GetMemoryManager().ThreadFrameMaintenance();
    }
    if (attached)
        DetachScriptThread();
    manager.m_LoaderEnded.store(true);
    manager.AddLoaderEvent();
    return nullptr;
}

void PreloadManager::PerformNext()
{
    PreloadManagerOperation* operation = nullptr;
    {
        MutexLock lock(m_QueueMutex);
        if (m_Queue.empty())
            return;
        // The first of the highest priority: max_element keeps the earliest of equals.
        auto best = std::max_element(m_Queue.begin(), m_Queue.end(),
                                     [](const PreloadManagerOperation* a, const PreloadManagerOperation* b) {
                                         return a->GetPriority() < b->GetPriority();
                                     });
        operation = *best;
        m_Queue.erase(best);
        m_IntegrationList.push_back(operation);
    }
    operation->Perform();
    const bool allowLoaderToContinue = operation->AllowLoaderToContinue();
    operation->SetState(PreloadManagerOperation::kPerformed);
    AddLoaderEvent();
    if (!allowLoaderToContinue)
        m_IntegrationSemaphore.WaitForSignal();
}

PreloadManagerOperation* PreloadManager::IntegrationHead()
{
    MutexLock lock(m_QueueMutex);
    return m_IntegrationList.empty() ? nullptr : m_IntegrationList.front();
}

bool PreloadManager::IntegrateStep(int flags, int budgetMs)
{
    StartThreadIfNeeded((flags & kSynchronous) != 0);
    // What the loading thread read goes to the device first.
    Texture2D::IntegrateLoadedTextures();
    // Generated textures keep arriving while a load waits for them.
    SubstanceSystem* substance = GetSubstanceSystem();
    if (substance != nullptr && substance->IsProcessing())
        substance->Update((flags & kSynchronous) != 0);
    PreloadManagerOperation* operation = IntegrationHead();
    if (operation == nullptr)
        return false;
    const PreloadManagerOperation::State state = operation->GetState();
    if (!operation->CanIntegrate(budgetMs))
        return false;
    const bool activate = (flags & (kSynchronous | kIgnoreActivation)) != 0 || operation->GetAllowSceneActivation();
    if (state != PreloadManagerOperation::kPerformed || !activate)
        return false;

    {
        MutexLock lock(m_QueueMutex);
        m_IntegrationList.erase(m_IntegrationList.begin());
    }
    operation->IntegrateMainThread();
    if (!operation->AllowLoaderToContinue())
        m_IntegrationSemaphore.Signal();
    operation->SetState(PreloadManagerOperation::kIntegrated);
    operation->InvokeCoroutine();
    operation->Release();
    return true;
}

bool PreloadManager::IsLoaderSettled(size_t& performed)
{
    MutexLock lock(m_QueueMutex);
    performed = m_IntegrationList.size();
    for (const PreloadManagerOperation* operation : m_IntegrationList)
    {
        if (operation->GetState() != PreloadManagerOperation::kPerformed)
            return false;
    }
    // Past an operation that holds the thread until it is integrated, the
    // rest of the queue waits for the main thread.
    return m_Queue.empty() || (!m_IntegrationList.empty() && !m_IntegrationList.back()->AllowLoaderToContinue());
}

void PreloadManager::AddLoaderEvent()
{
    {
        std::lock_guard<std::mutex> lock(m_LoaderEventMutex);
        ++m_LoaderEvents;
    }
    m_LoaderEventSignal.notify_all();
}

uint64_t PreloadManager::GetLoaderEvents()
{
    std::lock_guard<std::mutex> lock(m_LoaderEventMutex);
    return m_LoaderEvents;
}

void PreloadManager::WaitForLoader(uint64_t seen, std::chrono::microseconds longest)
{
    std::unique_lock<std::mutex> lock(m_LoaderEventMutex);
    m_LoaderEventSignal.wait_for(lock, longest, [&] { return m_LoaderEvents != seen; });
}

void PreloadManager::Update()
{
    bool mustComplete = false;
    {
        MutexLock lock(m_QueueMutex);
        for (const dynamic_array<PreloadManagerOperation*>* list : {&m_Queue, &m_IntegrationList})
        {
            for (const PreloadManagerOperation* operation : *list)
                mustComplete = mustComplete || operation->MustCompleteNextFrame();
        }
    }
    if (mustComplete)
    {
        WaitForAllOperations();
        return;
    }

    if (gLoadsWaitForLoader)
    {
        StartThreadIfNeeded(false);
        size_t performed = 0;
        for (uint64_t seen = GetLoaderEvents(); !IsLoaderSettled(performed); seen = GetLoaderEvents())
            WaitForLoader(seen, kLongestFrameWait);
        // What the thread performs once an integration lets it go waits for
        // the next frame. As when loads do not wait, the frame takes at least
        // one step, which uploads the textures read since the last one (by a
        // script's load as well as by the thread).
        do
        {
            if (!IntegrateStep(0, kUnlimitedBudgetMs))
                break;
        } while (--performed > 0);
        return;
    }

    const int budget = GetIntegrationBudgetMs(m_Thread.GetPriority());
    const uint64_t start = GetMonotonicTicks();
    int remaining = budget;
    while (IntegrateStep(0, remaining))
    {
        remaining = int(budget - WholeMillisecondsSince(start));
        if (remaining < 1)
            break;
    }
}

void PreloadManager::WaitForAllOperations()
{
    const int priority = m_Thread.GetPriority();
    m_Thread.SetPriority(Thread::kHighPriority);
    // A pass that integrated nothing waits for the loading thread to perform
    // more, as long as the pauses between passes took at most.
    while (IsLoadingOrQueued())
    {
        const uint64_t seen = GetLoaderEvents();
        if (!IntegrateStep(kIgnoreActivation, kUnlimitedBudgetMs))
            WaitForLoader(seen, kLongestPassWait);
    }
    m_Thread.SetPriority(priority);
}

void PreloadManager::Shutdown()
{
    m_Thread.SignalQuit();
    m_WorkSemaphore.Signal();
    // Each pass waits for the loading thread to perform more or to end, as
    // long as the pause between passes took at most.
    for (uint64_t seen = GetLoaderEvents();
         (m_Thread.IsRunning() && !m_LoaderEnded.load()) || IntegrationHead() != nullptr; seen = GetLoaderEvents())
    {
        if (!IntegrateStep(kSynchronous, kUnlimitedBudgetMs))
            WaitForLoader(seen, kLongestShutdownWait);
    }
    m_Thread.WaitForExit(false);
    m_WorkSemaphore.Reset();

    MutexLock lock(m_QueueMutex);
    // Never performed, and never done: a coroutine waiting on one is let go
    // without being resumed.
    for (PreloadManagerOperation* operation : m_Queue)
    {
        operation->CleanupCoroutine();
        operation->Release();
    }
    m_Queue.clear();
    m_ScriptDomain = nullptr;
}

void SetLoadsWaitForLoader(bool wait)
{
    gLoadsWaitForLoader = wait;
}

PreloadManager& GetPreloadManager()
{
    if (gPreloadManager == nullptr)
        gPreloadManager = new PreloadManager();
    return *gPreloadManager;
}

PreloadManager* GetPreloadManagerPtr()
{
    return gPreloadManager;
}

void DestroyPreloadManager()
{
    delete gPreloadManager;
    gPreloadManager = nullptr;
}

UnloadUnusedAssetsOperation* QueueUnloadUnusedAssets(bool traceScripts)
{
    UnloadUnusedAssetsOperation* operation = new UnloadUnusedAssetsOperation(traceScripts);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}
