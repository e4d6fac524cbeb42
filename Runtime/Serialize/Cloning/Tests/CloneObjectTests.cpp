/*
 * Builds small scenes, clones them through CloneObject or InstantiateObject, and compares the
 * copies with their sources. The checks cover names, component and child order, redirected
 * references, awakening, placement and the script-behaviour path. The fixture's Clone helper
 * records each copy's root by instance ID, and TearDown destroys what was recorded. A test that
 * calls InstantiateObject itself has to pass the result to Remember, and assets made with
 * NewTestAsset are destroyed by the test that made them.
 */
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Serialize/Cloning/CloneObject.h"
#include "Runtime/Serialize/Cloning/Tests/CloningTestClasses.h"
#include "TestSupport/FakeScriptingBridge.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
class CloneObjectTest : public SceneTest
{
protected:
    void SetUp() override { SceneTest::SetUp(); }
    // Copies are destroyed before the base fixture is torn down, because their destruction still
    // needs the scene set up by SceneTest::SetUp.
    void TearDown() override
    {
        for (InstanceID id : m_Clones)
        {
            Object* clone = FindLiveObject(id);
            // A copied game object brings its children with it, so the whole hierarchy goes.
            // Assets, and IDs that no longer name a live object, take the plain path by ID.
            if (clone != nullptr && clone->GetClassID() == GameObject::kClassID)
                DestroyGameObjectHierarchy(*static_cast<GameObject*>(clone));
            else
                DestroyObjectByInstanceID(id);
        }
        SceneTest::TearDown();
    }

    // Clones and remembers the copy's root for destruction.
    template<class T>
    T& Clone(Object& source)
    {
        Object* clone = CloneObject(&source);
        EXPECT_NE(clone, nullptr);
        Remember(*clone);
        // The cast is unchecked: T has to be the source's own class or a base of it, since the
        // result is the copy of the source.
        return *static_cast<T*>(clone);
    }
    void Remember(Object& clone)
    {
        Object* root = &clone;
        // Cloning a component copies its whole game object, so the game object is what has to be
        // recorded. Recording the component alone would leave the rest of the copy behind after
        // the test.
        if (IsDerivedFrom(clone.GetClassID(), Component::kClassID))
            root = static_cast<Component&>(clone).GetGameObjectPtr();
        m_Clones.push_back(root->GetInstanceID());
    }

    // IDs rather than pointers, so TearDown can look each one up again and notice a copy that is
    // already gone.
    std::vector<InstanceID> m_Clones;
};

TEST_F(CloneObjectTest, CloneNamesAppendCloneEveryTime)
{
    GameObject& enemy = MakeObject("Enemy");
    GameObject& first = Clone<GameObject>(enemy);
    // Cloning the clone shows that the suffix is added to whatever name the source has, even one
    // that already ends in it.
    GameObject& second = Clone<GameObject>(first);
    EXPECT_STREQ(enemy.GetName(), "Enemy");
    EXPECT_STREQ(first.GetName(), "Enemy(Clone)");
    EXPECT_STREQ(second.GetName(), "Enemy(Clone)(Clone)");
}

TEST_F(CloneObjectTest, HierarchyKeepsComponentOrderChildOrderAndLocalValues)
{
    GameObject& root = MakeObject("Root");
    Add<ReferenceComponent>(root).m_Value = 7;
    Add<QuietComponent>(root);
    TransformOf(root).SetLocalPosition(Vector3f(1, 2, 3));
    const char* childNames[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i)
    {
        // Each child gets its own values, so a swapped or skipped child shows up. B, with i = 1,
        // has local position (1, 0, 0) and local scale (1, 3, 1).
        GameObject& child = MakeObject(childNames[i]);
        TransformOf(child).SetParent(&TransformOf(root), 0);
        TransformOf(child).SetLocalPosition(Vector3f(float(i), 0, 0));
        TransformOf(child).SetLocalScale(Vector3f(1, float(i + 2), 1));
        TransformOf(child).SetLocalRotation(EulerToQuaternion(Vector3f(0, float(i), 0)));
    }

    GameObject& clone = Clone<GameObject>(root);

    // An assertion rather than an expectation: the loop below indexes both objects by the source's
    // count.
    ASSERT_EQ(clone.GetComponentCount(), root.GetComponentCount());
    for (int i = 0; i < root.GetComponentCount(); ++i)
    {
        EXPECT_EQ(clone.GetComponentPairAtIndex(i).classID, root.GetComponentPairAtIndex(i).classID);
        EXPECT_NE(clone.GetComponentAtIndex(i), root.GetComponentAtIndex(i));
        EXPECT_EQ(clone.GetComponentAtIndex(i)->GetGameObjectPtr(), &clone);
    }
    // The transform takes index 0, so the first component added sits at index 1.
    EXPECT_EQ(static_cast<ReferenceComponent*>(clone.GetComponentAtIndex(1))->m_Value, 7);
    Transform& cloneTransform = TransformOf(clone);
    EXPECT_EQ(cloneTransform.GetParent(), nullptr);
    EXPECT_EQ(cloneTransform.GetLocalPosition(), Vector3f(1, 2, 3));
    ASSERT_EQ(cloneTransform.GetChildCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        Transform& source = *TransformOf(root).GetChild(i);
        Transform& copy = *cloneTransform.GetChild(i);
        EXPECT_NE(&copy, &source);
        // The parent link is checked as well as the child list, since a copy still pointing at the
        // source's root would pass the value checks.
        EXPECT_EQ(copy.GetParent(), &cloneTransform);
        EXPECT_STREQ(copy.GetGameObjectPtr()->GetName(), childNames[i]);
        EXPECT_EQ(copy.GetLocalPosition(), source.GetLocalPosition());
        EXPECT_EQ(copy.GetLocalScale(), source.GetLocalScale());
        EXPECT_EQ(copy.GetLocalRotation(), source.GetLocalRotation());
    }
}

TEST_F(CloneObjectTest, ReferencesInsideTheCopiedSetPointToCopiesOthersKeepTheirTargets)
{
    GameObject& outside = MakeObject("Outside");
    TestAsset* asset = NewTestAsset("Asset");
    GameObject& root = MakeObject("Root");
    GameObject& child = MakeObject("Child");
    TransformOf(child).SetParent(&TransformOf(root), 0);
    auto& onRoot = Add<ReferenceComponent>(root);
    // In both components m_Target points into the hierarchy being cloned and m_Other points out of
    // it. The references run both down (root to child) and up (child to root), so neither
    // direction can depend on the order in which objects are copied.
    onRoot.m_Target = &TransformOf(child);
    onRoot.m_Other = &outside;
    auto& onChild = Add<ReferenceComponent>(child);
    onChild.m_Target = &root;
    onChild.m_Other = asset;

    GameObject& clone = Clone<GameObject>(root);
    GameObject& clonedChild = *TransformOf(clone).GetChild(0)->GetGameObjectPtr();
    auto& clonedOnRoot = *static_cast<ReferenceComponent*>(clone.GetComponentAtIndex(1));
    auto& clonedOnChild = *static_cast<ReferenceComponent*>(clonedChild.GetComponentAtIndex(1));

    EXPECT_EQ(clonedOnRoot.m_Target.GetInstanceID(), TransformOf(clonedChild).GetInstanceID());
    EXPECT_EQ(clonedOnRoot.m_Other.GetInstanceID(), outside.GetInstanceID());
    EXPECT_EQ(clonedOnChild.m_Target.GetInstanceID(), clone.GetInstanceID());
    EXPECT_EQ(clonedOnChild.m_Other.GetInstanceID(), asset->GetInstanceID());
    // The source's references are untouched.
    EXPECT_EQ(onRoot.m_Target.GetInstanceID(), TransformOf(child).GetInstanceID());
    // The asset is a source, not a copy, so TearDown does not know about it.
    DestroyObjectByInstanceID(asset->GetInstanceID());
}

TEST_F(CloneObjectTest, CloningAComponentClonesItsGameObjectAndAnswersTheCopiedComponent)
{
    GameObject& root = MakeObject("Holder");
    Add<QuietComponent>(root);
    auto& component = Add<ReferenceComponent>(root);
    component.m_Value = 3;

    auto& clone = Clone<ReferenceComponent>(component);
    GameObject* cloneObject = clone.GetGameObjectPtr();
    ASSERT_NE(cloneObject, nullptr);
    EXPECT_NE(cloneObject, &root);
    // Index 2 follows the transform at 0 and the QuietComponent at 1, so the answer is the
    // matching component and not merely one of the same game object.
    EXPECT_EQ(cloneObject->GetComponentAtIndex(2), &clone);
    EXPECT_EQ(clone.m_Value, 3);
    EXPECT_STREQ(cloneObject->GetName(), "Holder(Clone)");
}

TEST_F(CloneObjectTest, SingleAssetIsCopiedWithItsData)
{
    TestAsset* asset = NewTestAsset("Tex");
    asset->m_Value = 42;
    // The self-reference makes a single asset a copied set of one, which exercises remapping
    // without any hierarchy.
    asset->m_Reference = asset;

    auto& clone = Clone<TestAsset>(*asset);
    EXPECT_NE(&clone, asset);
    EXPECT_STREQ(clone.GetName(), "Tex(Clone)");
    EXPECT_EQ(clone.m_Value, 42);
    // A reference to the source itself is inside the copied set.
    EXPECT_EQ(clone.m_Reference.GetInstanceID(), clone.GetInstanceID());
    DestroyObjectByInstanceID(asset->GetInstanceID());
}

TEST_F(CloneObjectTest, RectTransformAnchorsSizeAndPivotAreCopied)
{
    GameObject& panel = MakeObject("Panel", true);
    RectTransform& rect = RectOf(panel);
    // All eight numbers differ, so exchanged fields or axes cannot go unnoticed.
    rect.SetAnchorMin(Vector2f(0.1f, 0.2f));
    rect.SetAnchorMax(Vector2f(0.8f, 0.9f));
    rect.SetSizeDelta(Vector2f(30, 40));
    rect.SetPivot(Vector2f(0.25f, 0.75f));

    GameObject& clone = Clone<GameObject>(panel);
    // Checked first because RectOf is only meaningful on a copy that kept the RectTransform class.
    ASSERT_EQ(clone.GetTransform()->GetClassID(), RectTransform::kClassID);
    RectTransform& copy = RectOf(clone);
    EXPECT_EQ(copy.GetAnchorMin(), rect.GetAnchorMin());
    EXPECT_EQ(copy.GetAnchorMax(), rect.GetAnchorMax());
    EXPECT_EQ(copy.GetSizeDelta(), rect.GetSizeDelta());
    EXPECT_EQ(copy.GetPivot(), rect.GetPivot());
}

TEST_F(CloneObjectTest, ClonesAreAwokenFromCodeWithTheirHideFlagsCleared)
{
    GameObject& source = MakeObject("Probe");
    Add<ProbeComponent>(source);
    source.SetHideFlags(kHideFlagsDontUnloadUnusedAsset);
    // Drops the entries made while the source was built, leaving only what the clone logs.
    SceneLog().clear();

    GameObject& clone = Clone<GameObject>(source);
    // One entry means the probe awoke once. The name in it already carries the suffix, so the copy
    // is named before it is awoken.
    EXPECT_EQ(SceneLogWith("awake"), std::vector<std::string>{"Probe(Clone):awake 4"});
    EXPECT_EQ(clone.GetHideFlags(), 0);
    EXPECT_EQ(clone.GetComponentAtIndex(1)->GetHideFlags(), 0);
    EXPECT_TRUE(clone.IsActive());
}

TEST_F(CloneObjectTest, InstantiatePlacesTheRootAtTheWorldPositionAndRotation)
{
    GameObject& father = MakeObject("Father");
    // The father's offset and scale put the source at world position (110, 10, 10), since 100 + 2
    // * 5 = 110. If the copy kept the parent or its scale, the position checks below would fail.
    TransformOf(father).SetLocalPosition(Vector3f(100, 0, 0));
    TransformOf(father).SetLocalScale(Vector3f(2, 2, 2));
    GameObject& source = MakeObject("Source");
    TransformOf(source).SetParent(&TransformOf(father), 0);
    TransformOf(source).SetLocalPosition(Vector3f(5, 5, 5));
    const Quaternionf rotation = EulerToQuaternion(Vector3f(0, 0, 0.5f));

    // Called directly because the Clone helper takes no position, hence the explicit Remember.
    Object* clone = InstantiateObject(&source, Vector3f(1, 2, 3), rotation);
    ASSERT_NE(clone, nullptr);
    Remember(*clone);
    Transform& placed = TransformOf(*static_cast<GameObject*>(clone));
    EXPECT_EQ(placed.GetParent(), nullptr);
    const Vector3f position = placed.GetPosition();
    EXPECT_FLOAT_EQ(position.x, 1);
    EXPECT_FLOAT_EQ(position.y, 2);
    EXPECT_FLOAT_EQ(position.z, 3);
    const Quaternionf placedRotation = placed.GetRotation();
    // The rotation is about z alone, so z and w describe it fully. The tolerance allows for
    // rounding on the way through the transform.
    EXPECT_NEAR(placedRotation.z, rotation.z, 1e-6f);
    EXPECT_NEAR(placedRotation.w, rotation.w, 1e-6f);
    EXPECT_STREQ(static_cast<GameObject*>(clone)->GetName(), "Source(Clone)");
}

TEST_F(CloneObjectTest, ScriptBehaviourIsBoundToItsSourcesScriptBeforeItsDataIsCopied)
{
    // What the bridge callback saw; the value is taken at the moment of the call because the clone
    // changes afterwards.
    struct Binding
    {
        Object* clone;
        Object* source;
        int cloneValueWhenBound;
    };
    std::vector<Binding> bindings;
    FakeScriptingBridge bridge;
    bridge.prepareBehaviourClone = [&bindings](Object* clone, Object* source) {
        bindings.push_back({clone, source, static_cast<ReferenceComponent*>(clone)->m_Value});
    };
    GameObject& source = MakeObject("Scripted");
    Add<ReferenceComponent>(source);
    auto& behaviour = Add<ScriptBehaviourStandIn>(source);
    behaviour.m_Value = 5;

    GameObject& clone = Clone<GameObject>(source);

    // The plain ReferenceComponent on the same object causes no binding; only the script-backed
    // class does.
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].source, &behaviour);
    EXPECT_EQ(bindings[0].clone, clone.GetComponentAtIndex(2));
    // Zero is the default of m_Value. Seeing it here and 5 below proves that binding comes before
    // the data copy.
    EXPECT_EQ(bindings[0].cloneValueWhenBound, 0);
    EXPECT_EQ(static_cast<ScriptBehaviourStandIn*>(clone.GetComponentAtIndex(2))->m_Value, 5);
}

TEST_F(CloneObjectTest, NullSourceGivesNull)
{
    EXPECT_EQ(CloneObject(nullptr), nullptr);
    EXPECT_EQ(InstantiateObject(nullptr, Vector3f(0, 0, 0), Quaternionf()), nullptr);
}
} // namespace
