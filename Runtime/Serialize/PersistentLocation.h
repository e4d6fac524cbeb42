#pragma once

#include "Runtime/Core/Log/LogAssert.h"

#include <cstdint>

// What the transfer back-ends ask of the persistent manager to store references
// in file form. The persistent manager fills these when it is created and
// clears them when it is destroyed; with a hook null no instance ID belongs to
// a file and no location has an object.
struct PersistentLocationHooks
{
    // False when the instance ID belongs to no file.
    bool (*InstanceIDToLocation)(InstanceID instanceID, int32_t* fileID, int64_t* pathID) = nullptr;
    InstanceID (*LocationToInstanceID)(int32_t fileID, int64_t pathID) = nullptr;
};

inline PersistentLocationHooks gPersistentLocationHooks;

// (0, 0) for instance ID 0 and for an ID that belongs to no file.
void InstanceIDToPersistentLocation(InstanceID instanceID, int32_t& fileID, int64_t& pathID);
// A path ID of 0 is the null reference whatever the file ID.
InstanceID PersistentLocationToInstanceID(int32_t fileID, int64_t pathID);
