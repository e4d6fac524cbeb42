/*
 * Checks the marking step on its own: MarkUnusedObjects runs on a fresh GarbageCollectorState and
 * nothing is unloaded. An object ends in one of three ways: marked (kept), in the table but
 * unmarked (unused), or without an entry (not a candidate). Tests build their object graph first,
 * call Mark, then query the table through IsMarked or FindEntry. Mark has to come after the setup,
 * because the state is built from the objects that exist at that moment.
 */
#include "Runtime/Serialize/UnusedAssets/Tests/UnusedAssetsTestSupport.h"

#include <optional>

namespace
{
class UnusedObjectCollectorTest : public UnusedAssetsTest
{
protected:
    // An object without an entry fails the test and yields false, so EXPECT_FALSE(IsMarked(x))
    // cannot pass merely because x was no candidate. Needs a Mark call first, as m_State is empty
    // until then.
    bool IsMarked(const Object& object)
    {
        const CollectorEntry* entry = FindEntry(*m_State, object);
        EXPECT_NE(entry, nullptr) << object.GetName() << " is not in the table";
        return entry != nullptr && entry->IsMarked();
    }
    void Mark(bool traceScripts = false)
    {
        // emplace destroys the previous state, so a second Mark in the same test starts with no
        // marks from the first.
        m_State.emplace(traceScripts);
        MarkUnusedObjects(*m_State);
    }

    std::optional<GarbageCollectorState> m_State;
};

TEST_F(UnusedObjectCollectorTest, UnreferencedAssetIsUnusedUnlessKeptByHideFlag32)
{
    TestAsset& dropped = NewAsset("Dropped");
    TestAsset& kept = NewAsset("Kept");
    kept.SetHideFlags(kHideFlagsDontUnloadUnusedAsset);
    TestAsset& keptsReference = NewAsset("KeptsReference");
    // The flag sits on kept alone; its reference has to be marked by following kept as a root.
    kept.m_Reference = &keptsReference;

    Mark();
    EXPECT_FALSE(IsMarked(dropped));
    EXPECT_TRUE(IsMarked(kept));
    EXPECT_TRUE(IsMarked(keptsReference));
}

TEST_F(UnusedObjectCollectorTest, SceneComponentsKeepTheAssetsTheyReferenceAndTheirReferencesInTurn)
{
    GameObject& scene = MakeObject("Scene");
    TestAsset& material = NewAsset("Material");
    TestAsset& texture = NewAsset("Texture");
    // Two steps from the scene: the component names the material, and only the material names the
    // texture.
    material.m_Reference = &texture;
    Add<ReferenceComponent>(scene).m_Target = &material;

    Mark();
    EXPECT_TRUE(IsMarked(material));
    EXPECT_TRUE(IsMarked(texture));
    // Scene game objects and transforms are neither candidates nor traversed.
    EXPECT_EQ(FindEntry(*m_State, scene), nullptr);
    // Asked through FindEntry, because IsMarked would report an object without an entry as a
    // failure.
    EXPECT_EQ(FindEntry(*m_State, TransformOf(scene)), nullptr);
}

// The scene refers to a single component. From there the mark must reach its game object, the
// sibling component and that one's asset, and through the transform the child as well.
TEST_F(UnusedObjectCollectorTest, OneReferencedComponentKeepsTheWholePrefab)
{
    GameObject& prefab = MakeObject("Prefab");
    auto& referenced = Add<ReferenceComponent>(prefab);
    auto& sibling = Add<ReferenceComponent>(prefab);
    TestAsset& siblingsAsset = NewAsset("SiblingsAsset");
    sibling.m_Target = &siblingsAsset;
    GameObject& child = MakeObject("PrefabChild");
    // Parented before MakePersistent, which walks the children; otherwise the child would stay a
    // scene object and have no entry.
    TransformOf(child).SetParent(&TransformOf(prefab), 0);
    MakePersistent(prefab);
    GameObject& unusedPrefab = MakeObject("UnusedPrefab");
    MakePersistent(unusedPrefab);

    GameObject& scene = MakeObject("Scene");
    Add<ReferenceComponent>(scene).m_Target = &referenced;

    Mark();
    // The list type is spelled out because the pointers have different classes and no common type
    // could be deduced from the braces.
    for (const Object* object : std::initializer_list<const Object*>{&prefab, &referenced, &sibling, &siblingsAsset,
                                                                     &TransformOf(prefab), &child, &TransformOf(child)})
        EXPECT_TRUE(IsMarked(*object)) << object->GetName() << " of class " << object->GetClassID();
    // The counterpart: equally persistent but referenced by nobody, so it is in the table and
    // stays unmarked.
    EXPECT_FALSE(IsMarked(unusedPrefab));
    EXPECT_FALSE(IsMarked(TransformOf(unusedPrefab)));
}

TEST_F(UnusedObjectCollectorTest, ManagersOfTheContextAreRoots)
{
    TestAsset& manager = NewAsset("Manager");
    TestAsset& setting = NewAsset("Setting");
    // The setting has no other referrer, so its mark shows that managers are followed and not just
    // kept.
    manager.m_Reference = &setting;
    SetManagerSlot(ManagerContext::kRenderSettings, &manager);

    Mark();
    EXPECT_TRUE(IsMarked(manager));
    EXPECT_TRUE(IsMarked(setting));
}

TEST_F(UnusedObjectCollectorTest, ScriptStaticsKeepObjectsOnlyWhenScriptsAreTraced)
{
    FakeScriptWorld world;
    TestAsset& held = NewAsset("HeldByScript");
    TestAsset& heldsReference = NewAsset("HeldsReference");
    held.m_Reference = &heldsReference;
    world.ReachFromStatics(held);

    Mark(false);
    EXPECT_FALSE(IsMarked(held));
    // Without tracing the script runtime is not asked at all, which is why held counts as unused
    // although a static field holds it.
    EXPECT_EQ(world.walksBegun, 0);

    Mark(true);
    EXPECT_TRUE(IsMarked(held));
    // The script walk reports only held; its reference is found by following held like any other
    // marked object.
    EXPECT_TRUE(IsMarked(heldsReference));
    EXPECT_EQ(world.walksBegun, 1);
    // As many ends as begins: the walk state was released.
    EXPECT_EQ(world.walksEnded, 1);
}

TEST_F(UnusedObjectCollectorTest, ScriptBehaviourIsARootOnlyOnAGameObject)
{
    GameObject& scene = MakeObject("Scene");
    // The two behaviours differ only in having a game object. The loose one is still a candidate,
    // so it has an entry without a mark.
    FakeScriptBehaviour& attached = NewBehaviour(&scene);
    FakeScriptBehaviour& loose = NewBehaviour(nullptr);

    Mark();
    EXPECT_TRUE(IsMarked(attached));
    EXPECT_FALSE(IsMarked(loose));
}

// With script tracing a behaviour keeps its script and what its script object
// holds, found by the script runtime; without it, what its serialized fields name.
TEST_F(UnusedObjectCollectorTest, ScriptBehaviourIsFollowedThroughTheScriptRuntimeOrItsSerializedFields)
{
    FakeScriptWorld world;
    GameObject& scene = MakeObject("Scene");
    FakeScriptBehaviour& behaviour = NewBehaviour(&scene);
    // Each of the three assets can be reached by one route only: the serialized field, the script
    // object, or the behaviour's script ID. The results of the two Mark calls are therefore exact
    // opposites.
    TestAsset& inField = NewAsset("InSerializedField");
    TestAsset& keptByScript = NewAsset("KeptByScriptObject");
    TestAsset& script = NewAsset("Script");
    behaviour.m_Target = &inField;
    world.ReachFromBehaviour(behaviour, keptByScript);
    world.scriptOfBehaviour[&behaviour] = script.GetInstanceID();

    Mark(true);
    EXPECT_FALSE(IsMarked(inField));
    EXPECT_TRUE(IsMarked(keptByScript));
    EXPECT_TRUE(IsMarked(script));

    Mark(false);
    EXPECT_TRUE(IsMarked(inField));
    EXPECT_FALSE(IsMarked(keptByScript));
    EXPECT_FALSE(IsMarked(script));
}

// Tracing scripts decides how a behaviour is followed, also when the script
// runtime has no class of Object to walk: its script is kept, its serialized
// fields are not followed.
TEST_F(UnusedObjectCollectorTest, WithScriptsTracedABehaviourIsNeverFollowedThroughItsSerializedFields)
{
    FakeScriptingBridge bridge;
    GameObject& scene = MakeObject("Scene");
    FakeScriptBehaviour& behaviour = NewBehaviour(&scene);
    TestAsset& inField = NewAsset("InSerializedField");
    TestAsset& script = NewAsset("Script");
    behaviour.m_Target = &inField;
    // The script is supplied through its ID and needs no walk, so it can be kept even though no
    // liveness walk takes place.
    bridge.behaviourScriptInstanceID = [&](Object*) { return script.GetInstanceID(); };
    int walks = 0;
    bridge.scriptLivenessFromBehaviour = [&](Object*, ScriptLivenessState*) { ++walks; };

    Mark(true);
    EXPECT_FALSE(IsMarked(inField));
    EXPECT_TRUE(IsMarked(script));
    // The callback is set, yet never called: with no class to walk from, the behaviour's script
    // objects are not visited.
    EXPECT_EQ(walks, 0);
}

// Stands in for an asset bundle (class 142, whose class is the player's).
class FakeAssetBundle : public TestAsset
{
public:
    explicit FakeAssetBundle(MemoryLabel label) : TestAsset(label) {}
    int GetClassID() const override { return 142; }
};

TEST_F(UnusedObjectCollectorTest, AssetBundlesAreNeitherCandidatesNorTraversed)
{
    // Built by hand and not through NewAsset, so the fixture has no record of it and the test must
    // destroy it itself.
    auto* bundle = new (AllocateObjectStorage(sizeof(FakeAssetBundle), kMemBaseObject)) FakeAssetBundle(kMemBaseObject);
    Object::AllocateAndAssignInstanceID(bundle);
    TestAsset& inBundle = NewAsset("InBundle");
    bundle->m_Reference = &inBundle;

    Mark();
    EXPECT_EQ(FindEntry(*m_State, *bundle), nullptr);
    // The asset is a candidate whose only referrer is the bundle. Staying unmarked shows that the
    // bundle's references were not followed.
    EXPECT_FALSE(IsMarked(inBundle));
    // The checks above are EXPECTs, which do not return early, so the bundle is destroyed even
    // when one of them fails.
    DestroyObjectByInstanceID(bundle->GetInstanceID());
}

TEST_F(UnusedObjectCollectorTest, ReferencesThatCycleAreTraversedOnce)
{
    TestAsset& a = NewAsset("A");
    TestAsset& b = NewAsset("B");
    a.m_Reference = &b;
    b.m_Reference = &a;
    // Makes a the only root: b is reached from a, and b's reference leads back to a. Following an
    // already marked object again would go round without end, so reaching the checks is itself
    // part of the test.
    a.SetHideFlags(kHideFlagsDontUnloadUnusedAsset);

    Mark();
    EXPECT_TRUE(IsMarked(a));
    EXPECT_TRUE(IsMarked(b));
}
} // namespace
