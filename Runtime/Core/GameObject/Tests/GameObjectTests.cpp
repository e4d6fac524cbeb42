/*
 * Tests the game object itself: how the active state moves through a hierarchy, how components are
 * looked up and told of changes, and how a damaged component list is repaired. Probe components
 * write what happens to them into a scene log, which a test can clear before the step of interest
 * and then compare, order included. The consistency tests build their lists without the normal add
 * and let CheckConsistency put them right. The last test reads the built-in rule tables by class
 * ID.
 */
#include "TestSupport/LogCapture.h"
#include "TestSupport/SceneTestSupport.h"

#include "Runtime/Core/GameObject/ComponentRules.h"

namespace
{
using Strings = std::vector<std::string>;
} // namespace

TEST_F(SceneTest, DeactivatingParentDeactivatesChildrenAndReactivationAwakesChildrenFirst)
{
    GameObject& parent = MakeObject("P");
    GameObject& child = MakeObject("C");
    TransformOf(child).SetParent(&TransformOf(parent), kWorldPositionStays);
    Add<QuietComponent>(parent);
    Add<QuietComponent>(child);
    // Drops the awakes written by the two adds, so the log starts with the deactivation.
    SceneLog().clear();

    parent.SetActive(false);
    EXPECT_FALSE(parent.IsActive());
    EXPECT_FALSE(child.IsActive());
    // The child's own flag is untouched, which is what lets it come back when the parent is
    // activated again.
    EXPECT_TRUE(child.IsSelfActive());
    // The child is deactivated before its parent, and the awakes further down come in the same
    // order.
    EXPECT_EQ(SceneLog(), (Strings{"C:deactivate 0", "P:deactivate 0"}));

    SceneLog().clear();
    parent.SetActive(true);
    EXPECT_TRUE(child.IsActive());
    EXPECT_EQ(SceneLogWith("awake"), (Strings{"C:awake 8", "P:awake 8"}));
}

TEST_F(SceneTest, InactiveChildStaysInactiveWhenParentActivates)
{
    GameObject& parent = MakeInactiveObject("P");
    // The child's own flag is off, so an active parent is not enough to make it active.
    GameObject& child = MakeInactiveObject("C");
    TransformOf(child).SetParent(&TransformOf(parent), 0);
    Add<QuietComponent>(child);
    SceneLog().clear();

    parent.Activate();
    EXPECT_TRUE(parent.IsActive());
    EXPECT_FALSE(child.IsActive());
    EXPECT_TRUE(SceneLogWith("C:").empty());
}

TEST_F(SceneTest, AddedComponentIsAwokenForTheActiveState)
{
    GameObject& active = MakeObject("A");
    GameObject& inactive = MakeInactiveObject("I");
    Add<QuietComponent>(active);
    Add<QuietComponent>(inactive);
    // The number is 8 for a component added to an active game object and 0 for an inactive one.
    // Reactivating a hierarchy logs 8 as well.
    EXPECT_EQ(SceneLogWith("awake"), (Strings{"A:awake 8", "I:awake 0"}));
}

TEST_F(SceneTest, HierarchyCannotChangeWhileTheParentDeactivates)
{
    GameObject& parent = MakeObject("P");
    GameObject& child = MakeObject("C");
    TransformOf(child).SetParent(&TransformOf(parent), 0);
    Add<QuietComponent>(child);
    static bool s_Moved;
    // Starts as true so that a hook that did not run would fail the test, just as a permitted move
    // would. Being static, it can be set by the lambda without a capture.
    s_Moved = true;
    gProbeDeactivateHook = [](ProbeComponent& probe) {
        s_Moved = probe.GetGameObjectPtr()->GetTransform()->SetParent(nullptr, 0);
    };
    LogCapture console;

    // Deactivating the parent reaches the child's component, whose hook tries to make the child a
    // root while this call is still in progress.
    parent.SetActive(false);
    gProbeDeactivateHook = nullptr;
    EXPECT_FALSE(s_Moved);
    EXPECT_EQ(TransformOf(child).GetParent(), &TransformOf(parent));
    EXPECT_TRUE(console.Contains("Cannot change GameObject hierarchy while activating or deactivating the parent."));
}

TEST_F(SceneTest, PersistentGameObjectIsNeverActive)
{
    GameObject& gameObject = MakeInactiveObject("Prefab");
    gameObject.SetIsPersistent(true);
    // Activate sets the object's own flag, but a persistent object does not count as active, so
    // the two answers below differ.
    gameObject.Activate();
    EXPECT_TRUE(gameObject.IsSelfActive());
    EXPECT_FALSE(gameObject.IsActive());
    gameObject.SetIsPersistent(false);
}

TEST_F(SceneTest, SetLayerRefusesLayersOutsideRange)
{
    GameObject& gameObject = MakeObject("G");
    Add<ProbeComponent>(gameObject);
    LogCapture console;
    SceneLog().clear();

    // 32 is the first value past the range: the layer stays 0 and no layers message is sent. 31 is
    // the highest accepted value and does send one.
    gameObject.SetLayer(32);
    EXPECT_EQ(gameObject.GetLayer(), 0u);
    EXPECT_TRUE(
        console.Contains("A game object can only be in one layer. The layer needs to be in the range [0...31]"));
    EXPECT_TRUE(SceneLog().empty());

    gameObject.SetLayer(31);
    EXPECT_EQ(gameObject.GetLayer(), 31u);
    EXPECT_EQ(SceneLog(), (Strings{"G:layers"}));
}

TEST_F(SceneTest, TransformReceiverFlagFollowsHandlersOfTheGameObject)
{
    GameObject& gameObject = MakeObject("G");
    EXPECT_FALSE(TransformOf(gameObject).HasTransformChangedReceivers());
    ProbeComponent& probe = Add<ProbeComponent>(gameObject);
    // The probe handles the transform-changed message. The game object gathers that into its
    // supported messages, and the flag on the Transform follows.
    EXPECT_EQ(gameObject.GetSupportedMessages(), Transform::kTransformChangedMessageBit);
    EXPECT_TRUE(TransformOf(gameObject).HasTransformChangedReceivers());

    // Removal from the list does not delete the probe, so the test does that itself. With no
    // handler left, the flag is off again.
    gameObject.RemoveComponentAtIndex(gameObject.GetComponentIndex(&probe));
    DeleteObject(&probe);
    EXPECT_FALSE(TransformOf(gameObject).HasTransformChangedReceivers());
    // A RectTransform has the flag without a probe on its game object.
    EXPECT_TRUE(RectOf(MakeObject("R", true)).HasTransformChangedReceivers());
}

TEST_F(SceneTest, ComponentLookupsFollowListOrderAndDerivation)
{
    GameObject& gameObject = MakeObject("G");
    ProbeComponent& first = Add<ProbeComponent>(gameObject);
    Add<ProbeComponent>(gameObject);
    QuietComponent& quiet = Add<QuietComponent>(gameObject);

    // The list is Transform, two ProbeComponents and QuietComponent, at indices 0 to 3. An exact
    // lookup answers the first of two equal classes. A lookup by base class accepts derived ones,
    // so Component gives the Transform at index 0 and a count of 4.
    EXPECT_EQ(gameObject.FindComponentByExactClassID(ProbeComponent::kClassID), &first);
    EXPECT_EQ(gameObject.FindComponentByExactClassID(QuietComponent::kClassID), &quiet);
    EXPECT_EQ(gameObject.FindComponentOfClass(Component::kClassID), gameObject.GetTransform());
    EXPECT_EQ(gameObject.CountDerivedComponents(Component::kClassID), 4);
    EXPECT_EQ(gameObject.CountDerivedComponents(ProbeComponent::kClassID), 2);
    EXPECT_EQ(gameObject.GetComponentIndex(&quiet), 3);
    // Two components of one class on the same object do not make a conflict for that class.
    EXPECT_EQ(FindConflictingComponent(gameObject, ProbeComponent::kClassID), nullptr);
}

// Works on damaged lists, such as one with two transforms or with none. MakeBare and Attach bypass
// the normal add, so the damage lasts until CheckConsistency is called.
class ConsistencyTest : public SceneTest
{
protected:
    // A game object whose list is built as loading would leave it.
    GameObject& MakeBare(const char* name)
    {
        // Removing the entry does not delete the component, which is why the Transform is kept in
        // a local and deleted afterwards.
        GameObject& gameObject = MakeInactiveObject(name);
        Component* transform = gameObject.GetComponentAtIndex(0);
        gameObject.RemoveComponentAtIndex(0);
        DeleteObject(transform);
        return gameObject;
    }
    // Creates the component, resets it and attaches it to the list. A second transform is accepted
    // here, which is what the merge tests need.
    template<class T>
    T& Attach(GameObject& gameObject)
    {
        T* component = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        component->Reset();
        gameObject.AttachComponent(component);
        return *component;
    }
};

TEST_F(ConsistencyTest, TransformFollowedByRectTransformBecomesTheRectTransformWithTheTransformsValues)
{
    GameObject& gameObject = MakeBare("G");
    Transform& transform = Attach<Transform>(gameObject);
    RectTransform& rect = Attach<RectTransform>(gameObject);
    Quaternionf rotation = NormalizeSafe(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    transform.SetLocalTRS(Vector3f(10, 20, 30), rotation, Vector3f(2, 3, 4));
    // Read back from the Transform, so the exact comparison below does not depend on how the
    // setter treats the rotation.
    Quaternionf stored = transform.GetLocalRotation();
    LogCapture console;

    gameObject.CheckConsistency();
    ASSERT_EQ(gameObject.GetComponentCount(), 1);
    // The RectTransform survives and takes over the values. Without a parent, its anchored
    // position is the x and y of the local position, 10 and 20. The unequal scales 2, 3 and 4 make
    // the scale type non-uniform.
    EXPECT_EQ(gameObject.GetTransform(), &rect);
    EXPECT_EQ(rect.GetLocalPosition(), Vector3f(10, 20, 30));
    EXPECT_EQ(rect.GetLocalRotation(), stored);
    EXPECT_EQ(rect.GetLocalScale(), Vector3f(2, 3, 4));
    EXPECT_EQ(rect.GetAnchoredPosition(), Vector2f(10, 20));
    EXPECT_EQ(rect.GetScaleType(), kNonUniformScale);
    EXPECT_TRUE(console.Contains("GameObject has multiple Transform components! Merged into single one."));
}

TEST_F(ConsistencyTest, MergedTransformHandsOverParentAndChildren)
{
    GameObject& parent = MakeObject("P");
    GameObject& child = MakeObject("C");
    GameObject& gameObject = MakeBare("G");
    // The reverse order of the test above: RectTransform first, plain Transform second. The
    // RectTransform is still the survivor, although parent and child are linked to the Transform.
    RectTransform& rect = Attach<RectTransform>(gameObject);
    Transform& transform = Attach<Transform>(gameObject);
    transform.SetParent(&TransformOf(parent), 0);
    TransformOf(child).SetParent(&transform, 0);
    LogCapture console;

    gameObject.CheckConsistency();
    ASSERT_EQ(gameObject.GetComponentCount(), 1);
    EXPECT_EQ(rect.GetParent(), &TransformOf(parent));
    // One child, not two: the RectTransform has taken the Transform's place in the parent's list.
    // The assert also guards GetChild(0) below.
    ASSERT_EQ(TransformOf(parent).GetChildCount(), 1);
    EXPECT_EQ(TransformOf(parent).GetChild(0), &rect);
    EXPECT_EQ(TransformOf(child).GetParent(), &rect);
}

TEST_F(ConsistencyTest, RectTransformAfterAnotherComponentMovesToTheFront)
{
    GameObject& gameObject = MakeBare("G");
    Attach<QuietComponent>(gameObject);
    RectTransform& rect = Attach<RectTransform>(gameObject);
    // The transform is found behind another component as well; the check then moves it to index 0.
    EXPECT_EQ(gameObject.GetTransform(), &rect);

    gameObject.CheckConsistency();
    EXPECT_EQ(gameObject.GetComponentAtIndex(0), &rect);
    EXPECT_EQ(gameObject.GetComponentCount(), 2);
}

TEST_F(ConsistencyTest, DuplicateEntriesCollapseWithOneReport)
{
    GameObject& gameObject = MakeBare("G");
    Attach<Transform>(gameObject);
    QuietComponent& quiet = Attach<QuietComponent>(gameObject);
    // Adds a second entry with the same pointer, so the list has three entries for two components.
    gameObject.AppendComponentPairInternal(QuietComponent::kClassID, &quiet);
    LogCapture console;

    gameObject.CheckConsistency();
    EXPECT_EQ(gameObject.GetComponentCount(), 2);
    EXPECT_EQ(console.Count("Object GameObject (named 'G') has multiple entries of the same QuietComponent component. "
                            "Removing it!"),
              1);
}

TEST_F(ConsistencyTest, MissingTransformIsAddedAndBrokenLinksAreRepaired)
{
    GameObject& gameObject = MakeBare("G");
    QuietComponent& quiet = Attach<QuietComponent>(gameObject);
    // Breaks the link back to the game object, and the next line adds an entry without a
    // component. With the missing Transform, one check has three kinds of damage to repair.
    quiet.SetGameObjectInternal(nullptr);
    gameObject.AppendComponentPairInternal(QuietComponent::kClassID, nullptr);
    LogCapture console;

    gameObject.CheckConsistency();
    // The empty entry is dropped and the new Transform goes in front of the QuietComponent, which
    // makes two.
    ASSERT_EQ(gameObject.GetComponentCount(), 2);
    EXPECT_EQ(gameObject.GetComponentAtIndex(0)->GetClassID(), Transform::kClassID);
    EXPECT_EQ(quiet.GetGameObjectPtr(), &gameObject);
    EXPECT_TRUE(
        console.Contains("Component QuietComponent could not be loaded when loading game object. Cleaning up!"));
    EXPECT_TRUE(console.Contains("Component (QuietComponent) has a broken GameObject reference. Fixing!"));
    EXPECT_TRUE(console.Contains("Transform component could not be found on game object. Adding one!"));
    // Only exactly one transform found counts as consistent, so the added one is reported as a merge too.
    EXPECT_TRUE(console.Contains("GameObject has multiple Transform components! Merged into single one."));
}

TEST_F(ConsistencyTest, ComponentMissingFromItsGameObjectIsReattached)
{
    GameObject& gameObject = MakeObject("G");
    QuietComponent& quiet = Add<QuietComponent>(gameObject);
    gameObject.RemoveComponentAtIndex(1);
    // The component now names the game object, but the game object's list does not hold the
    // component. The check on the component repairs this one-sided link by adding it back behind
    // the Transform.
    quiet.SetGameObjectInternal(&gameObject);
    LogCapture console;

    quiet.CheckConsistency();
    EXPECT_EQ(gameObject.GetComponentIndex(&quiet), 1);
    EXPECT_EQ(console.Count("CheckConsistency: GameObject does not reference component QuietComponent. Fixing."), 1);
}

TEST_F(SceneTest, DetachedComponentAnswersItsClassName)
{
    Transform* transform =
        static_cast<Transform*>(CreateObjectOfClass(Transform::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_STREQ(transform->GetName(), "Transform");
    // Without a game object the name is the class name and setting another has no effect. On an
    // attached component, SetName renames the game object.
    transform->SetName("Other");
    EXPECT_STREQ(transform->GetName(), "Transform");
    DeleteObject(transform);

    GameObject& gameObject = MakeObject("Named");
    TransformOf(gameObject).SetName("Renamed");
    EXPECT_STREQ(gameObject.GetName(), "Renamed");
}

TEST(ComponentRulesTest, TablesHoldTheBuiltInRules)
{
    // The tables are keyed by class ID. Class 4 needs nothing, and class 230 shows that a set can
    // hold more than one requirement.
    EXPECT_EQ(GetComponentRequirements(212), (ComponentClassSet{4}));
    EXPECT_EQ(GetComponentRequirements(223), (ComponentClassSet{224}));
    EXPECT_TRUE(GetComponentRequirements(4).empty());
    EXPECT_EQ(GetComponentRequirements(230), (ComponentClassSet{4, 50}));
    EXPECT_EQ(GetComponentRequirements(92), (ComponentClassSet{20}));
    // A conflict set is stored per class and need not mirror the others: 53 and 56 list one
    // another, while 248 lists 56 without being in the set of 56. A class can also list itself, as
    // 248 does.
    EXPECT_EQ(GetComponentConflicts(56), (ComponentClassSet{50, 53, 230}));
    EXPECT_EQ(GetComponentConflicts(53), (ComponentClassSet{54, 56, 57, 75}));
    EXPECT_EQ(GetComponentConflicts(248), (ComponentClassSet{54, 56, 248}));
    EXPECT_EQ(GetComponentConflicts(212), (ComponentClassSet{23, 33}));
    EXPECT_TRUE(AllowsMultipleComponents(82));
    EXPECT_TRUE(AllowsMultipleComponents(114));
    EXPECT_FALSE(AllowsMultipleComponents(20));
    // An ID without an entry gives an empty set.
    EXPECT_TRUE(GetComponentRequirements(9999).empty());
}
