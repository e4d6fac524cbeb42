#include "Runtime/Serialize/UnusedAssets/UnloadUnusedAssets.h"

#include "Runtime/Core/GameObject/BatchDelete.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scripting/ScriptingBridge.h"
#include "Runtime/Core/Threads/TimeBase.h"
#include "Runtime/Serialize/UnusedAssets/UnusedObjectCollector.h"

namespace
{
int LiveObjectCount()
{
    return gInstanceIDToObject != nullptr ? int(gInstanceIDToObject->Size()) : 0;
}

// Milliseconds since a tick count, as printed: seconds rounded to single
// precision, then scaled.
float MillisecondsSince(uint64_t startTicks)
{
    const double seconds = double(MachTimeToNanoseconds(GetMonotonicTicks() - startTicks)) * 1e-9;
    return float(seconds) * 1000.0f;
}

void DeleteUnmarkedObjects(const GarbageCollectorState& state)
{
    dynamic_array<InstanceID> unused(kMemDynamicArray);
    dynamic_array<InstanceID> gameObjects(kMemDynamicArray);
    dynamic_array<InstanceID> behaviours(kMemDynamicArray);
    for (const CollectorEntry& entry : state.GetObjects())
    {
        if (entry.IsMarked())
            continue;
        const InstanceID instanceID = entry.object->GetInstanceID();
        (entry.GetClassID() == ClassID::GameObject ? gameObjects : unused).push_back(instanceID);
        if (entry.GetClassID() == ClassID::MoxtarBehaviour)
            behaviours.push_back(instanceID);
    }
    // Game objects go last: the deletion thread frees each batch once it is
    // committed, and a component in a later batch than its game object still
    // reads it in its clean-up.
    for (InstanceID instanceID : gameObjects)
        unused.push_back(instanceID);
    // A notification may destroy other objects, so each behaviour is looked
    // up again; the deletion below skips IDs that died meanwhile.
    for (InstanceID instanceID : behaviours)
    {
        if (Object* behaviour = FindLiveObject(instanceID))
            GetScriptingBridge().DisableBehaviourBeforeUnload(behaviour);
    }
    DeleteObjectsByInstanceIDs(unused.data(), int(unused.size()));
}
} // namespace

void UnloadUnusedAssets(bool traceScripts)
{
    const uint64_t start = GetMonotonicTicks();
    GarbageCollectorState state(traceScripts);

    uint64_t phase = GetMonotonicTicks();
    FindLiveObjects(state);
    const float findLiveObjects = MillisecondsSince(phase);
    const int liveAtStart = state.GetLiveObjectCountAtStart();

    phase = GetMonotonicTicks();
    CreateObjectMapping(state);
    const float createObjectMapping = MillisecondsSince(phase);

    phase = GetMonotonicTicks();
    MarkObjects(state);
    const float markObjects = MillisecondsSince(phase);

    if (LiveObjectCount() != liveAtStart)
        ErrorString("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or "
                    "crashes.");

    phase = GetMonotonicTicks();
    DeleteUnmarkedObjects(state);
    const float deleteObjects = MillisecondsSince(phase);

    const int liveNow = LiveObjectCount();
    PrintConsole("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
                 liveAtStart - liveNow, liveNow);
    PrintConsole("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  "
                 "DeleteObjects: %f ms)\n\n",
                 MillisecondsSince(start), findLiveObjects, createObjectMapping, markObjects, deleteObjects);
}
