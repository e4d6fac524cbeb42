#include "Runtime/Serialize/UnusedAssets/Tests/UnusedAssetsTestSupport.h"

#include "Runtime/Core/Transform/Transform.h"

namespace
{
FakeScriptWorld* s_World = nullptr;
int s_ObjectClassTag = 0;
} // namespace

void UnusedAssetsTest::SetUp()
{
    EnsureCloningTestModel();
    SceneTest::SetUp();
    for (auto& bucket : *gInstanceIDToObject)
    {
        if (bucket.second != nullptr)
            m_ProtectedFlags.push_back({bucket.first, bucket.second->GetHideFlags()});
    }
    for (const auto& [instanceID, flags] : m_ProtectedFlags)
        FindLiveObject(instanceID)->Object::SetHideFlags(flags | kHideFlagsDontUnloadUnusedAsset);
}

void UnusedAssetsTest::TearDown()
{
    for (int slot : m_UsedSlots)
        SetManagerPtrInContext(slot, nullptr);
    for (InstanceID instanceID : m_Assets)
        DestroyObjectByInstanceID(instanceID);
    for (const auto& [instanceID, flags] : m_ProtectedFlags)
    {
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
    Object::AllocateAndAssignInstanceID(behaviour);
    if (gameObject != nullptr)
        gameObject->AddComponentInternal(behaviour);
    else
        m_Assets.push_back(behaviour->GetInstanceID());
    return *behaviour;
}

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

FakeScriptWorld::FakeScriptWorld()
{
    s_World = this;
    ScriptingBridgeHooks& hooks = gScriptingBridge;
    hooks.ScriptClassForClassID = [](int classID) {
        return classID == 0 ? reinterpret_cast<ScriptingClassPtr>(&s_ObjectClassTag) : nullptr;
    };
    hooks.ScriptLivenessBegin = [](ScriptingClassPtr, int, ScriptLivenessReportCallback report, void* userData,
                                   ScriptLivenessWorldCallback, ScriptLivenessWorldCallback) {
        ++s_World->walksBegun;
        // The state is the report and its user data, kept for the walk's steps.
        auto* state = new std::pair<ScriptLivenessReportCallback, void*>(report, userData);
        return reinterpret_cast<ScriptLivenessState*>(state);
    };
    hooks.ScriptLivenessFromStatics = [](ScriptLivenessState* state) {
        if (s_World->onStatics)
            s_World->onStatics();
        auto* walk = reinterpret_cast<std::pair<ScriptLivenessReportCallback, void*>*>(state);
        walk->first(s_World->statics.data(), int(s_World->statics.size()), walk->second);
    };
    hooks.ScriptLivenessFromBehaviour = [](Object* behaviour, ScriptLivenessState* state) {
        auto* walk = reinterpret_cast<std::pair<ScriptLivenessReportCallback, void*>*>(state);
        std::vector<ScriptingObjectPtr>& kept = s_World->keptByBehaviour[behaviour];
        walk->first(kept.data(), int(kept.size()), walk->second);
    };
    hooks.BehaviourScriptInstanceID = [](Object* behaviour) {
        auto found = s_World->scriptOfBehaviour.find(behaviour);
        return found != s_World->scriptOfBehaviour.end() ? found->second : 0;
    };
    hooks.ScriptLivenessEnd = [](ScriptLivenessState* state) {
        ++s_World->walksEnded;
        delete reinterpret_cast<std::pair<ScriptLivenessReportCallback, void*>*>(state);
    };
}

FakeScriptWorld::~FakeScriptWorld()
{
    s_World = nullptr;
}

void FakeScriptWorld::ReachFromStatics(Object& object)
{
    statics.push_back(NewScriptObject(&object, object.GetInstanceID()));
}

void FakeScriptWorld::ReachFromBehaviour(Object& behaviour, Object& object)
{
    keptByBehaviour[&behaviour].push_back(NewScriptObject(&object, object.GetInstanceID()));
}

const CollectorEntry* FindEntry(const GarbageCollectorState& state, const Object& object)
{
    for (const CollectorEntry& entry : state.GetObjects())
    {
        if (entry.object == &object)
            return &entry;
    }
    return nullptr;
}
