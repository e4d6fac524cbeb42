#pragma once

#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Serialize/Cloning/Tests/CloningTestClasses.h"
#include "Runtime/Serialize/UnusedAssets/UnusedObjectCollector.h"
#include "TestSupport/FakeScriptingBridge.h"

#include <functional>
#include <map>
#include <utility>
#include <vector>

// Stands in for a script-backed behaviour (class 114, which has no factory
// in this build): a component whose serialized reference plays a script field.
class FakeScriptBehaviour : public ReferenceComponent
{
public:
    static constexpr int kClassID = 114;

    explicit FakeScriptBehaviour(MemoryLabel label) : ReferenceComponent(label) {}
    int GetClassID() const override { return kClassID; }
};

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
    // A behaviour made from code, attached to the game object when one is given.
    FakeScriptBehaviour& NewBehaviour(GameObject* gameObject);
    // Makes an object and everything below its game object look loaded from a file.
    static void MakePersistent(GameObject& gameObject);
    void SetManagerSlot(int slot, Object* manager);

private:
    std::vector<std::pair<InstanceID, int>> m_ProtectedFlags;
    std::vector<InstanceID> m_Assets;
    std::vector<int> m_UsedSlots;
};

// A script runtime whose liveness walk reports the script objects made by
// ReachFromStatics (onStatics runs first while set) and, from a behaviour,
// those made by ReachFromBehaviour. Installed while it lives.
class FakeScriptWorld
{
public:
    FakeScriptWorld();

    // A script object of the engine object, reachable from a static field.
    void ReachFromStatics(Object& object);
    // A script object of the engine object, kept alive by the behaviour.
    void ReachFromBehaviour(Object& behaviour, Object& object);

    std::map<Object*, std::vector<ScriptingObjectPtr>> keptByBehaviour;
    std::map<Object*, InstanceID> scriptOfBehaviour;
    std::function<void()> onStatics;
    std::vector<ScriptingObjectPtr> statics;
    int walksBegun = 0;
    int walksEnded = 0;

private:
    FakeScriptingBridge m_Bridge;
};

// The table entry of an object, or null when the object is not in the table.
const CollectorEntry* FindEntry(const GarbageCollectorState& state, const Object& object);
