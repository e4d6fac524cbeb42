#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <cstdint>
#include <vector>

class AwakeAfterLoadQueue;
class Object;

// Reading the manager context's managers: the global ones from the player's
// main data file at start-up, the per-scene ones after each scene load. The
// file is read through the persistent manager, which must exist.

// Bit i selects manager-context slot i.
constexpr uint32_t kAllManagerSlots = ~0u;

// One global manager of a file: its stored class and the instance ID it got.
struct ManagerInFile
{
    int classID;
    InstanceID instanceID;
};
// Sorted by class ID.
typedef std::vector<ManagerInFile> ManagerFileList;

// Every object of the file whose class derives from GlobalGameManager.
ManagerFileList ListGlobalManagersInFile(const char* path);
// A manager of the class, read from its file when not loaded yet; null when
// the list has none or the object cannot be produced.
Object* FindManagerInFileList(const ManagerFileList& list, int classID);

// The first start-up stage: the six managers the engine needs before
// graphics. Empty text on success.
EngineString PreloadGlobalManagers(const char* path);
// The second stage: every selected global slot from the file, managers the
// file lacks made from code; then every selected slot must hold exactly one
// live manager. Empty text on success, after which low instance IDs are
// reserved.
EngineString PlayerLoadGlobalManagers(const char* path, uint32_t slotMask);
// Sets each selected slot from the live managers; the text lists the global
// slots that have none (" Missing ") or several (" Too many instances of ").
EngineString AssignGlobalManagersFromLoadedObjects(uint32_t slotMask);

// After a scene load that replaced the loaded scenes: awakes the queue's
// managers and fills every slot from the live managers, making missing ones
// from code.
void AssignManagersAfterSceneLoad(AwakeAfterLoadQueue& queue);
// The instance IDs of the per-scene managers in the slots, in slot order.
void CollectLevelGameManagerIDs(dynamic_array<InstanceID>& instanceIDs);
// Destroys the per-scene managers in the slots, which empties those slots.
void DestroyLevelGameManagers();
