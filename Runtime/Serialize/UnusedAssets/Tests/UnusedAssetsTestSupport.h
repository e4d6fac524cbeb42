#pragma once

#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Objects/Tests/ScriptingBridgeStandIn.h"
#include "Runtime/Serialize/Cloning/Tests/CloningTestClasses.h"
#include "Runtime/Serialize/UnusedAssets/UnusedObjectCollector.h"

#include <functional>
#include <utility>
#include <vector>

// A scene fixture for the collector: objects that were alive before the test
// (left by other tests of the program) are kept by hide flag 32 while it
// runs, so that unloading touches only what the test made. Assets made with
// NewAsset are destroyed afterwards unless unloading took them.
class UnusedAssetsTest : public SceneTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    TestAsset& NewAsset(const char* name);
    // Makes an object and everything below its game object look loaded from a file.
    static void MakePersistent(GameObject& gameObject);
    void SetManagerSlot(int slot, Object* manager);

private:
    std::vector<std::pair<InstanceID, int>> m_ProtectedFlags;
    std::vector<InstanceID> m_Assets;
    std::vector<int> m_UsedSlots;
};

// A script runtime whose liveness walk reports the script objects made by
// Report, from the statics; OnStatics runs first while set. Installed while it lives.
class FakeScriptWorld : public ScriptingBridgeStandIn
{
public:
    FakeScriptWorld();
    ~FakeScriptWorld();

    // A script object of the engine object, reachable from a static field.
    void ReachFromStatics(Object& object);

    std::function<void()> onStatics;
    std::vector<ScriptingObjectPtr> statics;
    int walksBegun = 0;
    int walksEnded = 0;
};

// The table entry of an object, or null when the object is not in the table.
const CollectorEntry* FindEntry(const GarbageCollectorState& state, const Object& object);
