/*
 * Checks how global and per-scene managers get into the slots of the manager context. The
 * file-based tests write a main data file with WriteMainData, run PreloadGlobalManagers or
 * PlayerLoadGlobalManagers on its path, and compare the returned message, the console output and
 * the slots with what they expect. The scene tests work without a file and call
 * AssignManagersAfterSceneLoad on live or queued objects. The sign of an instance ID tells where a
 * manager came from: positive when read from the file, negative when made at run time. The fixture
 * clears live managers and slots around each test, because a leftover manager would count as a
 * second instance.
 */
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Core/GameObject/AwakeAfterLoadQueue.h"
#include "Runtime/Core/Objects/TagManager.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/Managers/Tests/ManagerTestSupport.h"
#include "Runtime/Moxtar/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/Input/InputManager.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Serialize/Managers/GlobalManagerLoading.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "TestSupport/LogCapture.h"

#include <string>

namespace
{
// Slots within the global range that stay empty after a full load. SlotClassID gives -1 for them,
// which must equal their entry in the class ID table.
constexpr int kUnregisteredGlobalSlots[] = {ManagerContext::kNavMeshAreas, ManagerContext::kOrvexAdsSettings,
                                            ManagerContext::kCloudWebServicesManager,
                                            ManagerContext::kOrvexAnalyticsManager};

// In preload order, which is not slot order: the entries belong to slots 0, 1, 10, 6, 11 and 18.
// The position in this list is the i of the preload error messages.
const std::vector<int> kPreloadManagers = {PlayerSettings::kClassID,  InputManager::kClassID,
                                           BuildSettings::kClassID,   GraphicsSettings::kClassID,
                                           QualitySettings::kClassID, RuntimeInitializeOnLoadManager::kClassID};

// Finds where the run-time ID counter stands by making a throwaway manager and reading its ID. The
// probe is deleted at once so that it can't be taken for a second live PlayerSettings by a later
// load.
InstanceID NextRuntimeInstanceID()
{
    Object* probe = CreateManager(PlayerSettings::kClassID);
    const InstanceID id = probe->GetInstanceID();
    DeleteObject(probe);
    return id;
}

// The -1 for an empty slot is also the table's mark for a slot without a class, so one comparison
// with m_ManagerClassIDs covers filled and empty slots alike.
int SlotClassID(int slot)
{
    Object* manager = GetManagerFromContext(slot);
    return manager != nullptr ? manager->GetClassID() : -1;
}

using GlobalManagerLoadingTest = ManagerLoadingTest;

// Runs both load stages on a file that holds the preload managers and a TagManager. The full load
// has to make the rest from code, TimeManager among them.
TEST_F(GlobalManagerLoadingTest, StartsFromMainDataWithoutTimeManager)
{
    std::vector<int> classIDs = kPreloadManagers;
    classIDs.push_back(TagManager::kClassID);
    const std::string path = WriteMainData(classIDs, {"Enemy", "", "Boss"});

    EXPECT_STREQ(PreloadGlobalManagers(path.c_str()).c_str(), "")
        << GetPersistentManager()->LoadErrorMessage(path.c_str());
    // Same order as kPreloadManagers. ASSERT is needed here because the next line dereferences the
    // slot's manager.
    for (int slot : {0, 1, 10, 6, 11, 18})
    {
        ASSERT_EQ(SlotClassID(slot), GetManagerContext().m_ManagerClassIDs[slot]) << "slot " << slot;
        EXPECT_GT(GetManagerFromContext(slot)->GetInstanceID(), 0) << "read from the file, slot " << slot;
    }
    // The file does hold a TagManager, but preloading leaves it for the full load.
    EXPECT_FALSE(ManagerContextSlotIsSet(ManagerContext::kTagManager));

    // Taken before the full load, so that the jump of the counter can be measured afterwards.
    const InstanceID runtimeIDBefore = NextRuntimeInstanceID();
    LogCapture console;
    EXPECT_STREQ(PlayerLoadGlobalManagers(path.c_str(), kAllManagerSlots).c_str(), "");

    // 5 is the class missing from the file and 78 is TagManager, which the file has and which must
    // therefore not be made from code.
    EXPECT_TRUE(console.Contains("Loading manager failed, creating from code 5\n"));
    EXPECT_FALSE(console.Contains("creating from code 78\n"));
    Object* timeManager = GetManagerFromContext(ManagerContext::kTimeManager);
    ASSERT_NE(timeManager, nullptr);
    EXPECT_EQ(timeManager->GetClassID(), TimeManager::kClassID);
    EXPECT_STREQ(timeManager->GetName(), "TimeManager");
    // A negative ID shows that this manager was made at run time and not read from the file.
    EXPECT_LT(timeManager->GetInstanceID(), 0);

    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
        EXPECT_EQ(SlotClassID(slot), GetManagerContext().m_ManagerClassIDs[slot]) << "slot " << slot;
    for (int slot : kUnregisteredGlobalSlots)
        EXPECT_FALSE(ManagerContextSlotIsSet(slot));

    // Low instance IDs are reserved for the global managers from now on.
    const InstanceID runtimeIDAfter = NextRuntimeInstanceID();
    EXPECT_LE(runtimeIDAfter, -10002);
    // The exact value can be expected only if the counter had not yet reached the reserved range.
    // Earlier tests in the same process may have moved it further down, and then the bound above
    // is all that holds.
    if (runtimeIDBefore > -10000)
    {
        EXPECT_EQ(runtimeIDAfter, -10002);
    }
    // The first object of a scene file gets the first positive ID beyond the reserved range, the
    // mirror image of -10002.
    EXPECT_EQ(GetPersistentManager()->InstanceIDFromPathAndLocalID("level0", 1), 10002);

    TagManager* tags = GetTagManager();
    ASSERT_NE(tags, nullptr);
    EXPECT_EQ(tags->StringToTag("Enemy"), 20000);
    // Boss is the third entry handed to WriteMainData, yet its number directly follows Enemy's:
    // the middle entry takes up no number once loaded.
    EXPECT_EQ(tags->StringToTag("Boss"), 20001);
    EXPECT_EQ(tags->NameToLayer("Ignore Raycast"), 2);
}

// The counterpart of the test above: with each registered class in the file, nothing is made from
// code, so the console stays silent and the filled slots hold positive IDs.
TEST_F(GlobalManagerLoadingTest, MainDataWithEveryManagerLoadsSilently)
{
    const std::string path = WriteMainData(AllGlobalManagerClassIDs());
    ASSERT_STREQ(PreloadGlobalManagers(path.c_str()).c_str(), "");

    LogCapture console;
    EXPECT_STREQ(PlayerLoadGlobalManagers(path.c_str(), kAllManagerSlots).c_str(), "");
    EXPECT_TRUE(console.Lines().empty());
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        EXPECT_EQ(SlotClassID(slot), GetManagerContext().m_ManagerClassIDs[slot]) << "slot " << slot;
        // Slots without a registered class have no manager whose ID could be read.
        if (ManagerContextSlotIsSet(slot))
        {
            EXPECT_GT(GetManagerFromContext(slot)->GetInstanceID(), 0) << "read from the file, slot " << slot;
        }
    }
    for (int slot : kUnregisteredGlobalSlots)
        EXPECT_FALSE(ManagerContextSlotIsSet(slot));
}

// The message names the slot after # and the position in the preload order after i. Without
// QualitySettings, for example, entries 0 to 3 load and the failure is at i=4, slot 11.
TEST_F(GlobalManagerLoadingTest, PreloadStopsAtTheFirstMissingManager)
{
    struct Case
    {
        int missing;
        const char* expected;
    };
    const Case cases[] = {
        {PlayerSettings::kClassID, "Could..... not preload global game manager #0   i=0"},
        {QualitySettings::kClassID, "Could..... not preload global game manager #11   i=4"},
        {RuntimeInitializeOnLoadManager::kClassID, "Could..... not preload global game manager #18   i=5"},
    };
    for (const Case& test : cases)
    {
        // The cases share one persistent manager, so each writes its own file name and none meets
        // the path of an earlier case.
        const std::string name = "mainData" + std::to_string(test.missing);
        // Local IDs are given without gaps. With QualitySettings left out, the fifth object of the
        // file is RuntimeInitializeOnLoadManager.
        const std::string path = WriteMainData(Without(kPreloadManagers, {test.missing}), {}, name.c_str());
        EXPECT_STREQ(PreloadGlobalManagers(path.c_str()).c_str(), test.expected);
    }
}

TEST_F(GlobalManagerLoadingTest, FullLoadReportsASecondLiveManager)
{
    const std::string path = WriteMainData(AllGlobalManagerClassIDs());
    // Together with the InputManager in the file this makes two live instances of one class.
    CreateManager(InputManager::kClassID);

    EXPECT_STREQ(PlayerLoadGlobalManagers(path.c_str(), kAllManagerSlots).c_str(),
                 "PlayerLoadGlobalManagers:  Too many instances of InputManager\n");
    // The slot with two candidates gets neither of them, while a slot with a single candidate is
    // still filled in the same failed load.
    EXPECT_FALSE(ManagerContextSlotIsSet(ManagerContext::kInputManager));
    EXPECT_TRUE(ManagerContextSlotIsSet(ManagerContext::kPlayerSettings));
    // Nothing is reserved after a failed load.
    EXPECT_LT(GetPersistentManager()->InstanceIDFromPathAndLocalID("level0", 1), 10000);
}

// Covers both ways a slot can be left out: TimeManager is absent from the file but already in its
// slot, and AudioManager is not taken out of the file but its slot starts empty. Neither may
// change.
TEST_F(GlobalManagerLoadingTest, SlotsLeftOutOfTheMaskAreNotTouched)
{
    const std::string path = WriteMainData(Without(AllGlobalManagerClassIDs(), {TimeManager::kClassID}));
    Object* previous = CreateManager(TimeManager::kClassID);
    SetManagerPtrInContext(ManagerContext::kTimeManager, previous);

    LogCapture console;
    // Clears one bit per excluded slot; bit n of the mask stands for slot n.
    const uint32_t mask =
        kAllManagerSlots & ~(1u << ManagerContext::kTimeManager) & ~(1u << ManagerContext::kAudioManager);
    EXPECT_STREQ(PlayerLoadGlobalManagers(path.c_str(), mask).c_str(), "");
    // TimeManager is missing from the file, but its slot is not in the mask, so no replacement may
    // be made.
    EXPECT_FALSE(console.Contains("creating from code"));
    EXPECT_EQ(GetManagerFromContext(ManagerContext::kTimeManager), previous);
    EXPECT_FALSE(ManagerContextSlotIsSet(ManagerContext::kAudioManager));
}

// Calls the assignment step alone, with no file, on zero, one and two live managers of the same
// class.
TEST_F(GlobalManagerLoadingTest, AssigningFromLiveObjectsNeedsExactlyOnePerSlot)
{
    struct Case
    {
        int liveInputManagers;
        const char* expected;
    };
    const Case cases[] = {
        {0, " Missing InputManager"},
        {1, ""},
        {2, " Too many instances of InputManager"},
    };
    const uint32_t mask = (1u << ManagerContext::kInputManager) | (1u << ManagerContext::kRenderSettings);
    for (const Case& test : cases)
    {
        std::vector<Object*> created;
        for (int i = 0; i < test.liveInputManagers; ++i)
            created.push_back(CreateManager(InputManager::kClassID));

        // The per-scene slot has no manager either, which is never reported.
        EXPECT_STREQ(AssignGlobalManagersFromLoadedObjects(mask).c_str(), test.expected);
        // With two instances the slot must read empty, although the case before had filled it. The
        // condition also keeps created[0] from being read when the vector is empty.
        EXPECT_EQ(GetManagerFromContext(ManagerContext::kInputManager),
                  test.liveInputManagers == 1 ? created[0] : nullptr);
        EXPECT_FALSE(ManagerContextSlotIsSet(ManagerContext::kRenderSettings));
        // Deleted within the loop so that the next case counts its own instances alone.
        for (Object* manager : created)
            DeleteObject(manager);
    }
}

// The queue is empty and a TagManager is the one live manager, so the other slots with a class
// have to be filled by making managers. Unlike the full load from the main data file, this logs
// nothing.
TEST_F(GlobalManagerLoadingTest, SceneLoadFillsEverySlotAndMakesMissingManagers)
{
    Object* tags = CreateManager(TagManager::kClassID);
    AwakeAfterLoadQueue queue(kMemTempAlloc);

    LogCapture console;
    AssignManagersAfterSceneLoad(queue);
    EXPECT_TRUE(console.Lines().empty());

    EXPECT_EQ(GetManagerFromContext(ManagerContext::kTagManager), tags);
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        EXPECT_EQ(SlotClassID(slot), GetManagerContext().m_ManagerClassIDs[slot]) << "slot " << slot;
    ASSERT_NE(GetRenderSettings(), nullptr);
    ASSERT_NE(GetLightmapSettings(), nullptr);
    EXPECT_STREQ(GetRenderSettings()->GetName(), "RenderSettings");
    // These two per-scene slots have no class in the table and stay empty.
    EXPECT_FALSE(ManagerContextSlotIsSet(ManagerContext::kSceneSettings));
    EXPECT_FALSE(ManagerContextSlotIsSet(ManagerContext::kNavMeshSettings));
}

// A manager waiting in the queue is taken out of it and put into its slot, and no new one is made
// in its place.
TEST_F(GlobalManagerLoadingTest, SceneManagersComeFromTheQueue)
{
    Object* loaded = CreateManager(RenderSettings::kClassID);
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    queue.Add(*loaded);
    ASSERT_EQ(queue.GetCategory(0).size(), 1u);

    AssignManagersAfterSceneLoad(queue);
    EXPECT_TRUE(queue.GetCategory(0).empty());
    EXPECT_EQ(GetRenderSettings(), loaded);
}

// Neither object is queued, so both are found as live objects. Which one is kept is left open, and
// the test accepts either.
TEST_F(GlobalManagerLoadingTest, TwoManagersOfOneSceneClassAreReportedAndOneIsKept)
{
    Object* first = CreateManager(RenderSettings::kClassID);
    Object* second = CreateManager(RenderSettings::kClassID);
    AwakeAfterLoadQueue queue(kMemTempAlloc);

    LogCapture console;
    AssignManagersAfterSceneLoad(queue);
    EXPECT_TRUE(console.Contains("Multiple managers are loaded of type: RenderSettings"));
    EXPECT_TRUE(GetRenderSettings() == first || GetRenderSettings() == second);
}

TEST_F(GlobalManagerLoadingTest, DestroyingSceneManagersEmptiesOnlyTheirSlots)
{
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    // Destroying and collecting must also work while the per-scene slots are empty.
    DestroyLevelGameManagers();
    CollectLevelGameManagerIDs(ids);
    EXPECT_TRUE(ids.empty());

    AwakeAfterLoadQueue queue(kMemTempAlloc);
    AssignManagersAfterSceneLoad(queue);
    // The IDs are saved now because the objects are gone after DestroyLevelGameManagers, and the
    // lookups below need them.
    const InstanceID renderID = GetRenderSettings()->GetInstanceID();
    const InstanceID lightmapID = GetLightmapSettings()->GetInstanceID();
    // The scene load has filled the global slots too, which gives a global manager that must
    // survive.
    Object* tags = GetTagManager();

    CollectLevelGameManagerIDs(ids);
    // Only filled per-scene slots are collected, render settings before lightmap settings.
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], renderID);
    EXPECT_EQ(ids[1], lightmapID);

    DestroyLevelGameManagers();
    EXPECT_EQ(GetRenderSettings(), nullptr);
    EXPECT_EQ(GetLightmapSettings(), nullptr);
    EXPECT_EQ(FindLiveObject(renderID), nullptr);
    EXPECT_EQ(FindLiveObject(lightmapID), nullptr);
    EXPECT_EQ(GetTagManager(), tags);
}
} // namespace
