/*
 * Keeps the global map from instance IDs to live objects, hands out run-time IDs and answers
 * lookups by ID or by class. Run-time IDs are negative and even, counting down; only positive IDs
 * are passed on for loading. New objects get an ID and enter the map under the object-map lock.
 * Lookups use the map, the persistent manager or both, depending on the calling thread and on
 * whether loading is allowed. The map exists only between its start-up and clean-up callbacks.
 */
#include "Runtime/Core/Objects/InstanceID.h"

#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

#include <algorithm>

InstanceIDToObjectMap* gInstanceIDToObject = nullptr;

namespace
{
constexpr size_t kInstanceIDMapMinimumBuckets = 131072;
constexpr InstanceID kFirstRuntimeInstanceIDCounter = -10;
constexpr InstanceID kReservedRuntimeInstanceIDCounter = -10000;

// Holds the last ID handed out. It is a plain integer, so concurrent changes need the object-map
// lock.
InstanceID gRuntimeInstanceIDCounter = kFirstRuntimeInstanceIDCounter;

// Built on first use so that it exists whatever the static-initialisation order.
Mutex& ObjectMapMutex()
{
    static Mutex mutex;
    return mutex;
}

void CreateInstanceIDMap(void*)
{
    gInstanceIDToObject = NewWithLabel<InstanceIDToObjectMap>(kMemBaseObject, kInstanceIDMapMinimumBuckets, kMemSTL);
    // These two keys mark unused and erased buckets, so they must be set before the first insert
    // and must never be real IDs. Run-time IDs begin at -12 and go down, which avoids both.
    gInstanceIDToObject->SetEmptyKey(-1);
    gInstanceIDToObject->SetDeletedKey(-2);
}

void DestroyInstanceIDMap(void*)
{
    // Clean-up callbacks run even when start-up never ran.
    DeleteWithLabel(gInstanceIDToObject, kMemBaseObject);
    gInstanceIDToObject = nullptr;
}

StartupCleanupRegistration gInstanceIDMapRegistration(&CreateInstanceIDMap, &DestroyInstanceIDMap);
} // namespace

void LockObjectMap()
{
    ObjectMapMutex().Lock();
}

void UnlockObjectMap()
{
    ObjectMapMutex().Unlock();
}

// Takes no lock itself; the caller must hold it. The first call gives -12, the next -14.
InstanceID TakeNextRuntimeInstanceID()
{
    gRuntimeInstanceIDCounter -= 2;
    return gRuntimeInstanceIDCounter;
}

void ReserveLowRuntimeInstanceIDs()
{
    // Only ever moves the counter down, so no ID is given out twice. From -12 it jumps to -10000
    // and the next ID is -10002; a counter already at -20000 stays there.
    if (gRuntimeInstanceIDCounter > kReservedRuntimeInstanceIDCounter)
        gRuntimeInstanceIDCounter = kReservedRuntimeInstanceIDCounter;
}

void Object::InsertInIDMap(Object* object)
{
    gInstanceIDToObject->Insert(object->GetInstanceID(), object);
}

void Object::RegisterWithInstanceID(Object* object)
{
    // The flags are written before the object enters the map, so a lookup never finds it without
    // them.
    object->WriteClassIDToFlags();
    InsertInIDMap(object);
}

// Takes the lock itself, while RegisterWithInstanceID leaves that to its caller. It only inserts
// and does not write the class ID to the flags.
void Object::RegisterWithInstanceIDLocked(Object* object)
{
    ObjectMapLock lock;
    InsertInIDMap(object);
}

void Object::AllocateAndAssignInstanceID(Object* object)
{
    // One lock covers both taking the ID and inserting, so two threads cannot draw the same ID.
    // The ID must be set first because the insert uses it as the key.
    ObjectMapLock lock;
    object->SetInstanceID(TakeNextRuntimeInstanceID());
    RegisterWithInstanceID(object);
}

void EraseFromIDMap(InstanceID instanceID)
{
    // Objects may be erased when the map does not exist, for example after clean-up.
    if (gInstanceIDToObject != nullptr)
        gInstanceIDToObject->Erase(instanceID);
}

Object* InstanceIDToObjectLoadIfNeeded(InstanceID instanceID)
{
    PersistentManager* manager = GetPersistentManager();
    // Run-time IDs have nothing to load, so a negative ID gives null here even if its object is
    // live.
    if (instanceID <= 0 || manager == nullptr)
        return nullptr;
    return manager->LoadObject(instanceID);
}

Object* InstanceIDToObject(InstanceID instanceID, bool onLoadingThread)
{
    if (!onLoadingThread)
        return PPtrToObject(instanceID);
    if (PersistentManager* manager = GetPersistentManager())
        return manager->InstanceIDToObjectLocked(instanceID);
    // Without a manager nothing can be loaded, so only the map is searched.
    ObjectMapLock lock;
    return FindLiveObject(instanceID);
}

// The pending objects are asked first: their mutex comes before the
// object-map lock, and a read object leaves them for the map under that mutex,
// so it is found in one place or the other.
Object* InstanceIDToObjectThreadSafe(InstanceID instanceID, int flags)
{
    if ((flags & kInstanceIDToObjectThreadSafe) == 0)
        return PPtrToObject(instanceID);
    PersistentManager* manager = GetPersistentManager();
    if (Object* object = manager != nullptr ? manager->FindReadPendingObject(instanceID) : nullptr)
        return object;
    ObjectMapLock lock;
    return FindLiveObject(instanceID);
}

bool IsInstanceIDLoadable(InstanceID instanceID)
{
    if (FindLiveObject(instanceID) != nullptr)
        return true;
    PersistentManager* manager = GetPersistentManager();
    return manager != nullptr && manager->IsObjectAvailable(instanceID);
}

void ClearInstanceIDsInMap(InstanceID* instanceIDs, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // Live objects have their IDs zeroed and the rest keep their place: 4, 6, 8 with only 6
        // live becomes 4, 0, 8.
        if (FindLiveObject(instanceIDs[i]) != nullptr)
            instanceIDs[i] = 0;
    }
}

void InstanceIDToPersistentLocation(InstanceID instanceID, PersistentReference& reference)
{
    // Reset first, so that ID 0 or a missing manager leaves a default reference and not the
    // caller's old value.
    reference = PersistentReference();
    PersistentManager* manager = GetPersistentManager();
    if (instanceID != 0 && manager != nullptr)
        manager->InstanceIDToFileReference(instanceID, reference);
}

void PersistentLocationToInstanceID(const PersistentReference& reference, InstanceID& instanceID)
{
    instanceID = 0;
    PersistentManager* manager = GetPersistentManager();
    if (reference.m_PathID != 0 && manager != nullptr)
        manager->FileReferenceToInstanceID(reference, instanceID);
}

void FindObjectsOfClass(int classID, std::vector<Object*>& result, bool sorted)
{
    if (gInstanceIDToObject == nullptr)
        return;
    // Results are appended. Remembering the old size, not an iterator, survives reallocation and
    // keeps earlier entries out of the sort.
    size_t first = result.size();
    for (InstanceIDToObjectMap::Bucket& bucket : *gInstanceIDToObject)
    {
        if (IsDerivedFrom(bucket.second->GetRegisteredClassID(), classID))
            result.push_back(bucket.second);
    }
    if (sorted)
    {
        // Ascending order puts run-time objects before loaded ones, newest first: -14, -12, 4.
        std::sort(result.begin() + first, result.end(),
                  [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    }
}

void FindInstanceIDsOfClass(int classID, std::vector<InstanceID>& result, bool sorted)
{
    if (gInstanceIDToObject == nullptr)
        return;
    size_t first = result.size();
    for (InstanceIDToObjectMap::Bucket& bucket : *gInstanceIDToObject)
    {
        // Classes derived from classID match too, as in FindObjectsOfClass, but the map key is
        // collected instead of the object.
        if (IsDerivedFrom(bucket.second->GetRegisteredClassID(), classID))
            result.push_back(bucket.first);
    }
    if (sorted)
        std::sort(result.begin() + first, result.end());
}
