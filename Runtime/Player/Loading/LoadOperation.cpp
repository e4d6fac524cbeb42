/*
 * Reads a list of objects on the loading thread and makes them live on the main thread in small
 * portions. Perform fills the queue in two ways: the progress callback adds certain classes during
 * the read, and the pending IDs follow after it. PreloadManager meanwhile drains the queue through
 * CanIntegrate, and calls IntegrateMainThread once Perform has ended and nothing is left to wait
 * for.
 */
#include "Runtime/Player/Loading/LoadOperation.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Threads/TimeBase.h"
#include "Runtime/Graphics/Procedural/SubstanceSystem.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

namespace
{
constexpr float kLoadProgressWeight = 0.9f;

bool IsEarlyIntegrationClass(int classID)
{
    return IsDerivedFrom(classID, ClassID::AnimationClip) || IsDerivedFrom(classID, ClassID::Texture) ||
           IsDerivedFrom(classID, ClassID::Mesh);
}
} // namespace

LoadOperation::LoadOperation(const dynamic_array<InstanceID>& instanceIDs)
{
    m_InstanceIDs.assign(instanceIDs.begin(), instanceIDs.end());
    m_Queue.emplace(kMemSerialization, kFirstQueueBlockSize, SIZE_MAX);
}

void LoadOperation::PrepareProgress(LoadProgress& progress, int total)
{
    // Counts on from the progress already made. The record points into this operation and must not
    // outlive it.
    m_LoadingThreadProgress = GetProgress();
    progress.m_Progress = &m_LoadingThreadProgress;
    progress.m_Weight = kLoadProgressWeight;
    progress.m_Total = float(total);
    progress.m_Callbacks.push_back({&PublishProgress, this});
    progress.m_Callbacks.push_back({&QueueEarlyObject, this});
}

void LoadOperation::PublishProgress(Object*, void* operation)
{
    LoadOperation& self = *static_cast<LoadOperation*>(operation);
    self.SetProgress(self.m_LoadingThreadProgress);
}

void LoadOperation::QueueEarlyObject(Object* object, void* operation)
{
    if (IsEarlyIntegrationClass(object->GetClassID()))
        static_cast<LoadOperation*>(operation)->QueueInstanceID(object->GetInstanceID());
}

void LoadOperation::Perform()
{
    if (SubstanceSystem* substance = GetSubstanceSystem())
        substance->RaiseLoadingCounter();
    PersistentManager& manager = *GetPersistentManager();
    LoadProgress progress;
    PrepareProgress(progress, int(m_InstanceIDs.size()));
    manager.Lock();
    manager.LoadObjectsOnThread(m_InstanceIDs.data(), int(m_InstanceIDs.size()), progress);
    // Must come before Perform returns: the operation is marked performed only afterwards, so an
    // empty queue seen in that state is final.
    manager.PushPendingInstanceIDs(*m_Queue);
    manager.Unlock();
    m_InstanceIDs = dynamic_array<InstanceID>(kMemSerialization);
    SetProgress(1.0f);
}

bool LoadOperation::IntegrateQueuedObjects(int budgetMs)
{
    if (m_Queue->GetQueuedBytes() == 0)
        return true;
    PersistentManager& manager = *GetPersistentManager();
    const uint64_t start = GetMonotonicTicks();
    // Checked between objects, so one slow object can overrun the budget; a budget of 0 integrates
    // nothing.
    while (WholeMillisecondsSince(start) < budgetMs)
    {
        InstanceID instanceID = 0;
        if (!m_Queue->Peek(instanceID))
            break;
        // The loading thread holds it while it reads: the frame does not wait.
        if (!manager.GetPendingMutex().TryLock())
            return false;
        // Already integrated or destroyed: consumed without effect.
        manager.TakeReadPendingObject(instanceID);
        // Removed only now, so that an ID whose TryLock failed stays at the head for the next
        // call.
        m_Queue->Pop();
    }
    return m_Queue->GetQueuedBytes() == 0;
}

bool LoadOperation::CanIntegrate(int budgetMs)
{
    if (!IntegrateQueuedObjects(budgetMs))
        return false;
    // Nothing is integrated while procedural textures are still being generated.
    SubstanceSystem* substance = GetSubstanceSystem();
    return substance == nullptr || !substance->IsProcessing();
}

void LoadOperation::IntegrateMainThread()
{
    Texture2D::IntegrateLoadedTextures();
    // PreloadManager has already taken the operation off its list, so CanIntegrate no longer
    // reaches the freed queue.
    FreeQueue();
}
