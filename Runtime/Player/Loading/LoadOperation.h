#pragma once

#include "Runtime/Core/Containers/LoadedInstanceIDQueue.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Player/Loading/PreloadManager.h"

#include <optional>

class Object;
struct LoadProgress;

// Loads objects by instance ID on the loading thread and hands them to the
// main thread a few at a time, so that a large load does not stall a frame.
// The loading thread writes the IDs of the objects it read into the
// integration queue; the main thread drains it within the frame's budget.
class LoadOperation : public PreloadManagerOperation
{
public:
    static constexpr size_t kFirstQueueBlockSize = 4096;

    explicit LoadOperation(const dynamic_array<InstanceID>& instanceIDs);

    void Perform() override;
    // Drains the queue within the budget; true once it is empty and no
    // procedural texture is being generated.
    bool CanIntegrate(int budgetMs) override;
    // Uploads the textures the loading thread read, then frees the queue.
    void IntegrateMainThread() override;

    // Main thread: makes queued objects live, one at a time, while the budget
    // lasts and the loading thread does not hold the persistent manager's
    // integration lock. True when nothing is queued any more.
    bool IntegrateQueuedObjects(int budgetMs);
    // Progress callback of the loading thread: textures, meshes and animation
    // clips go to the main thread as soon as they are read.
    static void QueueEarlyObject(Object* object, void* operation);

    // Loading thread.
    void QueueInstanceID(InstanceID instanceID) { m_Queue->Push(instanceID); }
    const LoadedInstanceIDQueue& GetQueue() const { return *m_Queue; }

protected:
    // A progress record that advances this operation's progress up to 0.9.
    void PrepareProgress(LoadProgress& progress, int total);
    static void PublishProgress(Object* object, void* operation);
    LoadedInstanceIDQueue& GetWritableQueue() { return *m_Queue; }
    void FreeQueue() { m_Queue.reset(); }

    dynamic_array<InstanceID> m_InstanceIDs = dynamic_array<InstanceID>(kMemSerialization);

private:
    std::optional<LoadedInstanceIDQueue> m_Queue;
    // Written by the persistent manager on the loading thread, published
    // through the atomic progress after each object.
    float m_LoadingThreadProgress = 0.0f;
};
