#pragma once

#include "Runtime/Core/Objects/InstanceID.h"

class Object;

// What the object model asks of the persistent manager, which lives in the
// serialization layer above the core. The persistent manager fills these when
// it is created and clears them when it is destroyed; with a hook null there
// is no file behind any instance ID.
struct PersistentManagerHooks
{
    // Takes an object already read on the loading thread or reads it from its
    // file; null when refused (a read is already in progress) or unknown.
    Object* (*LoadObject)(InstanceID instanceID) = nullptr;
    // Loading thread: the live object under the object-map lock, or the object
    // produced with the rest of the loading thread's batch.
    Object* (*InstanceIDToObjectLocked)(InstanceID instanceID) = nullptr;
    // An object read on the loading thread and not yet in the map.
    Object* (*FindReadPendingObject)(InstanceID instanceID) = nullptr;
    // The ID has a location, its file holds the object and its class can be created.
    bool (*IsObjectAvailable)(InstanceID instanceID) = nullptr;
    // mode 0: forget the loaded object; mode 1: the object is gone for good.
    void (*DetachObjectFromFile)(InstanceID instanceID, int mode) = nullptr;
    // False when the ID has no location.
    bool (*InstanceIDToFileReference)(InstanceID instanceID, PersistentReference& reference) = nullptr;
    // 0 when the reference's file is unknown; an unknown object of a known
    // file gets a new ID.
    InstanceID (*FileReferenceToInstanceID)(const PersistentReference& reference) = nullptr;
};

inline PersistentManagerHooks gPersistentManagerHooks;
