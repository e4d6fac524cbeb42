#pragma once

#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Core/Log/LogAssert.h"

#include <cstdint>
#include <vector>

// InstanceID (a signed 32-bit number, 0 = no object) is declared by the log,
// which carries it with every message. Run-time objects get negative even IDs
// counting down from -12; objects from serialized files get positive IDs from
// the persistent manager.

class Object;

// The instance-ID map: created by the object model's start-up callback,
// freed at its clean-up. The main thread writes it under the object-map lock
// and reads it without; other threads read it only under the lock.
void LockObjectMap();
void UnlockObjectMap();

// Scope guard for the object-map lock.
struct ObjectMapLock
{
    ObjectMapLock() { LockObjectMap(); }
    ~ObjectMapLock() { UnlockObjectMap(); }
    ObjectMapLock(const ObjectMapLock&) = delete;
    ObjectMapLock& operator=(const ObjectMapLock&) = delete;
};

// Takes the next run-time ID (counter - 2). The caller holds the object-map lock.
InstanceID TakeNextRuntimeInstanceID();
// After the global managers are loaded: run-time IDs continue below -10000.
void ReserveLowRuntimeInstanceIDs();

typedef DenseHashMap<InstanceID, Object*> InstanceIDToObjectMap;
// Null outside start-up .. clean-up.
extern InstanceIDToObjectMap* gInstanceIDToObject;

// The live object with this ID, or null; the map only, no loading. Main
// thread, or under the object-map lock.
inline Object* FindLiveObject(InstanceID instanceID)
{
    if (gInstanceIDToObject == nullptr)
        return nullptr;
    InstanceIDToObjectMap::iterator it = gInstanceIDToObject->Find(instanceID);
    return it == gInstanceIDToObject->end() ? nullptr : it->second;
}
// Takes the object out of the map (destroy steps).
void EraseFromIDMap(InstanceID instanceID);

// Resolving. IDs of 0 or below never load.
Object* InstanceIDToObjectLoadIfNeeded(InstanceID instanceID);
Object* InstanceIDToObject(InstanceID instanceID, bool onLoadingThread);
enum InstanceIDToObjectFlags
{
    kInstanceIDToObjectThreadSafe = 1,
};
Object* InstanceIDToObjectThreadSafe(InstanceID instanceID, int flags);
bool IsInstanceIDLoadable(InstanceID instanceID);
// Sets to 0 every ID of the array that a live object has.
void ClearInstanceIDsInMap(InstanceID* instanceIDs, int count);

// A reference in file form, relative to the file being written or read:
// m_FileID indexes the file's external references (0 = the file itself).
struct PersistentReference
{
    int m_FileID = 0;
    int64_t m_PathID = 0;
};

// ID 0, or an ID without a location, gives (0, 0).
void InstanceIDToPersistentLocation(InstanceID instanceID, PersistentReference& reference);
// m_PathID 0, or a file the persistent manager does not know, gives 0.
void PersistentLocationToInstanceID(const PersistentReference& reference, InstanceID& instanceID);

// Appends every live object whose class derives from classID; sorted by
// ascending instance ID when asked, else in map order.
void FindObjectsOfClass(int classID, std::vector<Object*>& result, bool sorted);
void FindInstanceIDsOfClass(int classID, std::vector<InstanceID>& result, bool sorted);

// Resolves a reference held as an instance ID. Main thread only: the map is
// read without the lock.
inline Object* PPtrToObject(InstanceID instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = FindLiveObject(instanceID))
        return object;
    return InstanceIDToObjectLoadIfNeeded(instanceID);
}
