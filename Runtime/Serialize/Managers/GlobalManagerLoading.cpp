/*
 * Fills the manager context's slots from a serialized file, from code-created defaults, or from
 * objects already live. ListGlobalManagersInFile gives a list sorted by class ID, which the
 * preload and player-load paths search for each slot's class. The player-load path then checks the
 * slots against all live managers. After a scene load the slots are assigned again, and level
 * managers can be collected and destroyed through the same slots. Functions returning a string
 * report success as an empty one.
 */
#include "Runtime/Serialize/Managers/GlobalManagerLoading.h"

#include "Runtime/Core/GameObject/AwakeAfterLoadQueue.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"

#include <algorithm>
#include <map>

namespace
{
// The managers the engine reads before graphics start, in reading order.
constexpr int kPreloadSlots[] = {
    ManagerContext::kPlayerSettings,  ManagerContext::kInputManager,
    ManagerContext::kBuildSettings,   ManagerContext::kGraphicsSettings,
    ManagerContext::kQualitySettings, ManagerContext::kRuntimeInitializeOnLoadManager,
};

// Bit n stands for slot n: a mask of 5 selects slots 0 and 2.
bool IsSlotSelected(uint32_t slotMask, int slot)
{
    return (slotMask >> slot) & 1u;
}

// The result is -1 for a slot that has no class; callers that walk all slots test for it.
int SlotClassID(int slot)
{
    return GetManagerContext().m_ManagerClassIDs[slot];
}

// A manager with its default values, as if it had been loaded.
Object* CreateManagerFromCode(int classID)
{
    Object* manager = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
    if (manager == nullptr)
        return nullptr;
    manager->Reset();
    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    manager->SetName(ClassIDToName(classID));
    return manager;
}

// The sort and the binary search must share this order, or lookups would miss entries.
bool ByClassID(const ManagerInFile& a, const ManagerInFile& b)
{
    return a.classID < b.classID;
}
} // namespace

ManagerFileList ListGlobalManagersInFile(const char* path)
{
    ManagerFileList list;
    PersistentManager* persistentManager = GetPersistentManager();
    // Held over both the listing and the ID lookups, so the two belong to the same state of the
    // persistent manager.
    persistentManager->Lock();
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    dynamic_array<int> classIDs(kMemTempAlloc);
    persistentManager->ListFileObjects(path, localIDs, classIDs);
    for (size_t i = 0; i < classIDs.size(); ++i)
    {
        if (IsDerivedFrom(classIDs[i], GlobalGameManager::kClassID))
            list.push_back({classIDs[i], persistentManager->InstanceIDFromPathAndLocalID(path, localIDs[i])});
    }
    // Being stable, the sort keeps file order among entries of one class, so a lookup finds the
    // first of them.
    std::stable_sort(list.begin(), list.end(), ByClassID);
    persistentManager->Unlock();
    return list;
}

Object* FindManagerInFileList(const ManagerFileList& list, int classID)
{
    // Only the class ID takes part in the comparison, so the probe's instance ID of 0 has no
    // effect. The match is exact: a manager of a derived class is not found under its base's ID.
    const auto found = std::lower_bound(list.begin(), list.end(), ManagerInFile{classID, 0}, ByClassID);
    if (found == list.end() || found->classID != classID)
        return nullptr;
    return PPtrToObject(found->instanceID);
}

// Stops at the first slot that fails. That slot has already been given what was found, possibly
// null, and the slots after it are not touched.
EngineString PreloadGlobalManagers(const char* path)
{
    const ManagerFileList list = ListGlobalManagersInFile(path);
    for (int position = 0; position < int(std::size(kPreloadSlots)); ++position)
    {
        const int slot = kPreloadSlots[position];
        Object* manager = FindManagerInFileList(list, SlotClassID(slot));
        SetManagerPtrInContext(slot, manager);
        if (manager == nullptr || !IsDerivedFrom(manager->GetClassID(), SlotClassID(slot)))
            return Format("Could..... not preload global game manager #%i   i=%i", slot, position);
    }
    return EngineString();
}

// A selected manager that the file lacks is replaced by one with default values, so a missing
// entry alone is not an error.
EngineString PlayerLoadGlobalManagers(const char* path, uint32_t slotMask)
{
    const ManagerFileList list = ListGlobalManagersInFile(path);
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        if (!IsSlotSelected(slotMask, slot))
            continue;
        const int classID = SlotClassID(slot);
        if (classID == -1)
        {
            SetManagerPtrInContext(slot, nullptr);
            continue;
        }
        Object* manager = FindManagerInFileList(list, classID);
        if (manager == nullptr)
        {
            PrintConsole("Loading manager failed, creating from code %d\n", classID);
            manager = CreateManagerFromCode(classID);
        }
        SetManagerPtrInContext(slot, manager);
    }

    // Goes over the live objects again, which catches a second instance that the search by file
    // could not see. On an error the low instance IDs are not reserved.
    const EngineString errors = AssignGlobalManagersFromLoadedObjects(slotMask);
    if (!errors.empty())
        return Format("PlayerLoadGlobalManagers: %s\n", errors.c_str());
    GetPersistentManager()->ReserveLowInstanceIDs();
    return EngineString();
}

// A slot is filled only when exactly one live manager is of its class or derived from it. With
// none or with two, the slot becomes null, and for global slots the class is named in the returned
// text.
EngineString AssignGlobalManagersFromLoadedObjects(uint32_t slotMask)
{
    std::vector<Object*> managers;
    FindObjectsOfClass(GameManager::kClassID, managers, true);

    EngineString errors;
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        if (!IsSlotSelected(slotMask, slot))
            continue;
        const int classID = SlotClassID(slot);
        Object* manager = nullptr;
        int count = 0;
        if (classID != -1)
        {
            for (Object* candidate : managers)
            {
                if (IsDerivedFrom(candidate->GetClassID(), classID))
                {
                    manager = candidate;
                    ++count;
                }
            }
        }
        SetManagerPtrInContext(slot, count == 1 ? manager : nullptr);
        // Slots from kGlobalManagerCount on belong to no global manager, so a missing or repeated
        // one there adds no error.
        if (classID == -1 || slot >= ManagerContext::kGlobalManagerCount || count == 1)
            continue;
        errors += count == 0 ? " Missing " : " Too many instances of ";
        errors += ClassIDToName(classID);
    }
    return errors;
}

void AssignManagersAfterSceneLoad(AwakeAfterLoadQueue& queue)
{
    constexpr int kManagerCategory = 0;
    // Managers are awoken ahead of the rest of the queue, then their category is cleared so that a
    // later pass over the queue does not awaken them again.
    queue.AwakeCategorySortedByInstanceID(kManagerCategory, kDidLoadThreaded);
    queue.ClearCategory(kManagerCategory);

    std::vector<Object*> managers;
    FindObjectsOfClass(GameManager::kClassID, managers, true);
    // Grouped by exact class, so unlike AssignGlobalManagersFromLoadedObjects a derived manager
    // does not fill its base's slot.
    std::map<int, std::vector<Object*>> managersByClass;
    for (Object* manager : managers)
        managersByClass[manager->GetClassID()].push_back(manager);

    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        const int classID = SlotClassID(slot);
        if (classID == -1)
        {
            SetManagerPtrInContext(slot, nullptr);
            continue;
        }
        const auto found = managersByClass.find(classID);
        if (found == managersByClass.end())
        {
            SetManagerPtrInContext(slot, CreateManagerFromCode(classID));
            continue;
        }
        // Duplicates are reported but not fatal: the slot takes the first one found.
        if (found->second.size() > 1)
            ErrorString(Format("Multiple managers are loaded of type: %s", ClassIDToName(classID)).c_str());
        SetManagerPtrInContext(slot, found->second.front());
    }
}

// Appends to the array without clearing it. Empty slots and global managers are passed over.
void CollectLevelGameManagerIDs(dynamic_array<InstanceID>& instanceIDs)
{
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        Object* manager = GetManagerPtrFromContext(slot);
        if (manager != nullptr && IsDerivedFrom(manager->GetClassID(), LevelGameManager::kClassID))
            instanceIDs.push_back(manager->GetInstanceID());
    }
}

void DestroyLevelGameManagers()
{
    // The IDs are gathered before anything is destroyed, so the slots are not read while their
    // managers are going away. Each ID is then resolved just before its object is destroyed.
    dynamic_array<InstanceID> instanceIDs(kMemTempAlloc);
    CollectLevelGameManagerIDs(instanceIDs);
    for (InstanceID instanceID : instanceIDs)
        ImmediateDestroyObject(FindLiveObject(instanceID), 0);
}
