/*
 * Prepares and restores the object world around a collector test and implements the fake script
 * runtime. SetUp protects what is already alive, the helpers record what a test adds, and TearDown
 * undoes both from those records. FakeScriptWorld fills the bridge with callbacks that share one
 * walk state: begin allocates it, the two reporting callbacks send their lists through it, and end
 * deletes it, so each begun walk needs its end.
 */
#include "Runtime/Serialize/UnusedAssets/Tests/UnusedAssetsTestSupport.h"

#include "Runtime/Core/Transform/Transform.h"

namespace
{
// Only the address is used, as a non-null class pointer; the value is never read.
int s_ObjectClassTag = 0;
} // namespace

void UnusedAssetsTest::SetUp()
{
    SceneTest::SetUp();
    // The first pass records the flags as they were, which TearDown needs; the second adds the
    // protecting bit and leaves the others set.
    for (auto& bucket : *gInstanceIDToObject)
    {
        if (bucket.second != nullptr)
            m_ProtectedFlags.push_back({bucket.first, bucket.second->GetHideFlags()});
    }
    // The qualified call runs Object's own SetHideFlags and does not dispatch to a derived class.
    for (const auto& [instanceID, flags] : m_ProtectedFlags)
        FindLiveObject(instanceID)->Object::SetHideFlags(flags | kHideFlagsDontUnloadUnusedAsset);
}

void UnusedAssetsTest::TearDown()
{
    // Slots are emptied before the assets are destroyed, so no slot is left pointing at a
    // destroyed manager.
    for (int slot : m_UsedSlots)
        SetManagerPtrInContext(slot, nullptr);
    for (InstanceID instanceID : m_Assets)
        DestroyObjectByInstanceID(instanceID);
    for (const auto& [instanceID, flags] : m_ProtectedFlags)
    {
        // A protected object may have been destroyed during the test, so it is looked up again
        // before its flags are restored.
        if (Object* object = FindLiveObject(instanceID))
            object->Object::SetHideFlags(flags);
    }
    SceneTest::TearDown();
}

TestAsset& UnusedAssetsTest::NewAsset(const char* name)
{
    TestAsset* asset = NewTestAsset(name);
    m_Assets.push_back(asset->GetInstanceID());
    return *asset;
}

FakeScriptBehaviour& UnusedAssetsTest::NewBehaviour(GameObject* gameObject)
{
    auto* behaviour =
        new (AllocateObjectStorage(sizeof(FakeScriptBehaviour), kMemBaseObject)) FakeScriptBehaviour(kMemBaseObject);
    // The ID must be assigned before it is recorded below or the behaviour is attached.
    Object::AllocateAndAssignInstanceID(behaviour);
    if (gameObject != nullptr)
        gameObject->AddComponentInternal(behaviour);
    else
        m_Assets.push_back(behaviour->GetInstanceID());
    return *behaviour;
}

// Recurses through the transform hierarchy, so children must be parented before the call; one
// added later stays a scene object. The game object must have a transform.
void UnusedAssetsTest::MakePersistent(GameObject& gameObject)
{
    gameObject.SetIsPersistent(true);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        gameObject.GetComponentAtIndex(i)->SetIsPersistent(true);
    Transform& transform = *gameObject.GetTransform();
    for (int i = 0; i < transform.GetChildCount(); ++i)
        MakePersistent(*transform.GetChild(i)->GetGameObjectPtr());
}

void UnusedAssetsTest::SetManagerSlot(int slot, Object* manager)
{
    SetManagerPtrInContext(slot, manager);
    m_UsedSlots.push_back(slot);
}

// The walk's state is its report and the report's user data.
typedef std::pair<ScriptLivenessReportCallback, void*> FakeLivenessWalk;

FakeScriptWorld::FakeScriptWorld()
{
    m_Bridge.UseScriptObjectRecords();
    // Only class ID 0 has a script class here; the others give null.
    m_Bridge.scriptClassForClassID = [](int classID) {
        return classID == 0 ? reinterpret_cast<ScriptingClassPtr>(&s_ObjectClassTag) : nullptr;
    };
    // The state handed out is really a FakeLivenessWalk on the heap, cast to the opaque type;
    // scriptLivenessEnd casts it back and deletes it.
    m_Bridge.scriptLivenessBegin = [this](ScriptingClassPtr, int, ScriptLivenessReportCallback report, void* userData,
                                          ScriptLivenessWorldCallback, ScriptLivenessWorldCallback) {
        ++walksBegun;
        return reinterpret_cast<ScriptLivenessState*>(new FakeLivenessWalk(report, userData));
    };
    m_Bridge.scriptLivenessFromStatics = [this](ScriptLivenessState* state) {
        // Runs before the list is read, so script objects it adds to statics are still reported by
        // this walk.
        if (onStatics)
            onStatics();
        auto* walk = reinterpret_cast<FakeLivenessWalk*>(state);
        walk->first(statics.data(), int(statics.size()), walk->second);
    };
    m_Bridge.scriptLivenessFromBehaviour = [this](Object* behaviour, ScriptLivenessState* state) {
        auto* walk = reinterpret_cast<FakeLivenessWalk*>(state);
        // A behaviour with no entry gets an empty list here, and the report is called with a count
        // of 0.
        std::vector<ScriptingObjectPtr>& kept = keptByBehaviour[behaviour];
        walk->first(kept.data(), int(kept.size()), walk->second);
    };
    m_Bridge.behaviourScriptInstanceID = [this](Object* behaviour) {
        // Uses find so that asking about an unknown behaviour adds no entry; the answer is then 0.
        auto found = scriptOfBehaviour.find(behaviour);
        return found != scriptOfBehaviour.end() ? found->second : 0;
    };
    m_Bridge.scriptLivenessEnd = [this](ScriptLivenessState* state) {
        ++walksEnded;
        delete reinterpret_cast<FakeLivenessWalk*>(state);
    };
}

void FakeScriptWorld::ReachFromStatics(Object& object)
{
    statics.push_back(m_Bridge.NewScriptObject(&object, object.GetInstanceID()));
}

void FakeScriptWorld::ReachFromBehaviour(Object& behaviour, Object& object)
{
    keptByBehaviour[&behaviour].push_back(m_Bridge.NewScriptObject(&object, object.GetInstanceID()));
}

// Matches by address in a linear scan, so the object itself is not read.
const CollectorEntry* FindEntry(const GarbageCollectorState& state, const Object& object)
{
    for (const CollectorEntry& entry : state.GetObjects())
    {
        if (entry.object == &object)
            return &entry;
    }
    return nullptr;
}
