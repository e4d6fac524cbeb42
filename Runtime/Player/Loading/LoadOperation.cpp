#include "Runtime/Player/Loading/LoadOperation.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Threads/TimeBase.h"
#include "Runtime/Graphics/Procedural/SubstanceSystem.h"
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
    manager.PushPendingInstanceIDs(*m_Queue);
    manager.Unlock();
    m_InstanceIDs = dynamic_array<InstanceID>(kMemSerialization);
    SetProgress(1.0f);
}

bool LoadOperation::HasQueuedObjects() const
{
    return m_NextID != 0 || m_Queue->GetBytesWritten() > m_BytesTaken;
}

bool LoadOperation::IntegrateQueuedObjects(int budgetMs)
{
    if (!HasQueuedObjects())
        return true;
    PersistentManager& manager = *GetPersistentManager();
    const uint64_t start = GetMonotonicTicks();
    while (WholeMillisecondsSince(start) < budgetMs)
    {
        if (m_NextID == 0)
        {
            if (!m_Queue->TryTake(m_NextID))
                break;
            m_BytesTaken += sizeof(InstanceID);
        }
        // The loading thread holds it while it reads: the frame does not wait.
        if (!manager.GetPendingMutex().TryLock())
            return false;
        // Already integrated or destroyed: consumed without effect.
        manager.TakeReadPendingObject(m_NextID);
        m_NextID = 0;
    }
    return !HasQueuedObjects();
}

bool LoadOperation::CanIntegrate(int budgetMs)
{
    // Nothing is integrated while procedural textures are still being generated.
    SubstanceSystem* substance = GetSubstanceSystem();
    if (substance != nullptr && substance->IsProcessing())
        return false;
    return IntegrateQueuedObjects(budgetMs);
}

void LoadOperation::IntegrateMainThread()
{
    FreeQueue();
}
