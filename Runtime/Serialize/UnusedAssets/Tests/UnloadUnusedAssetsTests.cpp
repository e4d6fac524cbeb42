/*
 * Runs UnloadUnusedAssets on small sets of objects and checks which of them are still alive
 * afterwards and what was printed. A test first builds its objects, then takes LiveCount where it
 * checks counts, then creates a LogCapture and starts the run, so the setup affects neither the
 * expected numbers nor the captured lines. Objects that may be destroyed are remembered by
 * instance ID and looked up again, because a reference to them would dangle after the run.
 */
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Serialize/UnusedAssets/Tests/UnusedAssetsTestSupport.h"
#include "Runtime/Serialize/UnusedAssets/UnloadUnusedAssets.h"
#include "TestSupport/LogCapture.h"

#include <map>
#include <string>
#include <vector>

namespace
{
class UnloadUnusedAssetsTest : public UnusedAssetsTest
{
protected:
    static std::string UnloadLine(int unloaded, int loaded)
    {
        // The text and two ints of at most 11 characters each stay well below 160, so the line is
        // never cut. Its leading and trailing newlines are part of the comparison.
        char line[160];
        snprintf(line, sizeof(line), "\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
                 unloaded, loaded);
        return line;
    }
    static int LiveCount() { return int(gInstanceIDToObject->Size()); }
};

TEST_F(UnloadUnusedAssetsTest, NothingToUnloadPrintsZeroAndTheObjectCount)
{
    MakeObject("Scene");
    // Counted after the scene object is made, so that object is part of the expected total.
    const int live = LiveCount();
    LogCapture console;
    UnloadUnusedAssets(true);

    // An ASSERT, because the checks below index both lines and must not run when there are fewer.
    ASSERT_EQ(console.Lines().size(), 2u);
    EXPECT_EQ(console.Lines()[0], UnloadLine(0, live));
    const std::string timing = console.Lines()[1];
    // rfind with start position 0 can only match at the very beginning, which makes this a prefix
    // test.
    EXPECT_EQ(timing.rfind("Total: ", 0), 0u) << timing;
    EXPECT_NE(timing.find(" ms (FindLiveObjects: "), std::string::npos) << timing;
    EXPECT_NE(timing.find(" ms CreateObjectMapping: "), std::string::npos) << timing;
    EXPECT_NE(timing.find(" ms MarkObjects: "), std::string::npos) << timing;
    // The two spaces before DeleteObjects belong to the expected format.
    EXPECT_NE(timing.find(" ms  DeleteObjects: "), std::string::npos) << timing;
    // The compared ending is six characters long: a space, "ms)" and two newlines.
    EXPECT_EQ(timing.substr(timing.size() - 6), " ms)\n\n") << timing;
    EXPECT_EQ(LiveCount(), live);
}

TEST_F(UnloadUnusedAssetsTest, UnusedAssetsGoAndUsedOnesStay)
{
    GameObject& scene = MakeObject("Scene");
    const InstanceID dropped = NewAsset("Dropped").GetInstanceID();
    TestAsset& droppedToo = NewAsset("DroppedToo");
    const InstanceID droppedTooID = droppedToo.GetInstanceID();
    TestAsset& used = NewAsset("Used");
    // From here on each asset has its own reason to stay: a scene component's reference, a hide
    // flag, or a manager slot and that manager's reference. Only the two dropped assets have none,
    // hence 2 unloaded and live - 2 left.
    Add<ReferenceComponent>(scene).m_Target = &used;
    TestAsset& kept = NewAsset("Kept");
    kept.SetHideFlags(kHideFlagsDontUnloadUnusedAsset);
    TestAsset& managed = NewAsset("ManagersSetting");
    TestAsset& manager = NewAsset("Manager");
    manager.m_Reference = &managed;
    SetManagerSlot(ManagerContext::kRenderSettings, &manager);
    const int live = LiveCount();

    LogCapture console;
    UnloadUnusedAssets(true);

    EXPECT_EQ(console.Lines().at(0), UnloadLine(2, live - 2));
    EXPECT_EQ(FindLiveObject(dropped), nullptr);
    EXPECT_EQ(FindLiveObject(droppedTooID), nullptr);
    for (const TestAsset* asset : {&used, &kept, &managed, &manager})
        EXPECT_EQ(FindLiveObject(asset->GetInstanceID()), asset) << asset->GetName();
}

// Whether each transform's game object was still alive when the transform was unregistered.
struct GameObjectsAtDestroy
{
    // Keyed by transform. The value is an ID and not a pointer, so the callback can ask whether
    // the game object is alive without touching its memory.
    std::map<Object*, InstanceID> gameObjectOf;
    std::vector<bool> alive;
};

// Runs inside the destruction of a transform. Other event kinds are ignored, and at() throws for a
// sender that was not registered in the map instead of quietly adding an entry for it.
void RecordGameObjectAlive(void* userData, Object* sender, int eventKind)
{
    auto& record = *static_cast<GameObjectsAtDestroy*>(userData);
    if (eventKind == kObjectEventWillDestroy)
        record.alive.push_back(FindLiveObject(record.gameObjectOf.at(sender)) != nullptr);
}

// Unused prefabs go in batches whose memory the deletion thread frees once
// each is committed; a component is unregistered while its game object is
// still there to read, whatever order the table holds them in.
TEST_F(UnloadUnusedAssetsTest, UnusedPrefabsLoseTheirComponentsBeforeTheirGameObjects)
{
    GameObjectsAtDestroy record;
    for (int i = 0; i < 200; ++i)
    {
        GameObject* prefab = CreateGameObject("Prefab", "Transform", nullptr);
        // Scene game objects are not candidates for unloading; being persistent makes the prefab
        // and its transform candidates, and nothing refers to them.
        MakePersistent(*prefab);
        record.gameObjectOf[prefab->GetTransform()] = prefab->GetInstanceID();
        prefab->GetTransform()->AddEventCallback(&RecordGameObjectAlive, &record);
    }
    LogCapture console;
    UnloadUnusedAssets(true);
    // Compares length as well as values: a transform that sent no destroy event, or sent it twice,
    // fails the test just as a game object that went first does.
    EXPECT_EQ(record.alive, std::vector<bool>(200, true));
}

TEST_F(UnloadUnusedAssetsTest, UnusedBehavioursAreDisabledBeforeDeletionAndNoneTwice)
{
    // Without a game object a behaviour is not a root, so both are unused.
    const std::vector<InstanceID> behaviours = {NewBehaviour(nullptr).GetInstanceID(),
                                                NewBehaviour(nullptr).GetInstanceID()};
    std::vector<InstanceID> notified;
    FakeScriptingBridge bridge;
    // The first notified behaviour destroys the other one.
    bridge.disableBehaviourBeforeUnload = [&](Object* behaviour) {
        notified.push_back(behaviour->GetInstanceID());
        // Whichever behaviour is notified first removes the other, so the test does not depend on
        // the order in which they are visited.
        for (InstanceID other : behaviours)
        {
            if (other != behaviour->GetInstanceID())
                DestroyObjectByInstanceID(other);
        }
    };
    const int live = LiveCount();

    LogCapture console;
    UnloadUnusedAssets(false);

    // The second behaviour was already gone when its turn came, so it must not be notified.
    ASSERT_EQ(notified.size(), 1u);
    for (InstanceID behaviour : behaviours)
        EXPECT_EQ(FindLiveObject(behaviour), nullptr);
    // The behaviour destroyed by the callback counts as unloaded too, since the number is the drop
    // in live objects: 2, not 1.
    EXPECT_EQ(console.Lines().at(0), UnloadLine(2, live - 2));
}

TEST_F(UnloadUnusedAssetsTest, ObjectsLoadedDuringTheRunAreReportedOnceAndTheRunGoesOn)
{
    FakeScriptWorld world;
    const InstanceID dropped = NewAsset("Dropped").GetInstanceID();
    InstanceID loadedDuringRun = 0;
    // Called from within the liveness walk, which makes an asset appear in the middle of the run.
    world.onStatics = [&] { loadedDuringRun = NewAsset("LoadedDuringRun").GetInstanceID(); };
    const int live = LiveCount();

    LogCapture console;
    UnloadUnusedAssets(true);

    // The usual two lines plus one report, which is printed first; the unload line therefore moves
    // to index 1.
    EXPECT_EQ(console.Lines().size(), 3u);
    int reports = 0;
    // Each comparison adds 0 or 1, so the sum is the number of lines that carry the report.
    for (const std::string& line : console.Lines())
        reports += line.find("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause "
                             "deadlocks or crashes.") != std::string::npos;
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(FindLiveObject(dropped), nullptr);
    // The object that arrived during the run was not in the table, so it stays.
    EXPECT_NE(FindLiveObject(loadedDuringRun), nullptr);
    // The count is the difference of the object counts: one gone, one come.
    EXPECT_EQ(console.Lines()[1], UnloadLine(0, live));
}
} // namespace
