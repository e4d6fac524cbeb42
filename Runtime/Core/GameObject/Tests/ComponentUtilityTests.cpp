/*
 * Tests how components are added to a game object, when their removal is allowed, and the lookups
 * and descriptions built on them. Requests by class ID or name pass through the rules for
 * required, conflicting, repeated and abstract classes; a refused request answers null and puts
 * its reason in an error string. The tests then read the component list back as class names, so
 * that order and leftovers show as well as the answer. Objects come from the scene fixture, apart
 * from a few that a test creates and destroys itself. The last test installs a global sprite
 * reader, which has to be taken out again.
 */
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/Tests/LifecycleTestClasses.h"
#include "Runtime/Core/Graphics/SpriteMetrics.h"
#include "TestSupport/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct ComponentUtilityTest : SceneTest
{
    // The names come in list order, so a comparison checks the position of the components as well
    // as which ones exist.
    static std::vector<std::string> ClassesOf(const GameObject& go)
    {
        std::vector<std::string> names;
        for (int index = 0; index < go.GetComponentCount(); ++index)
            names.push_back(GetObjectClassName(*go.GetComponentAtIndex(index)));
        return names;
    }
    // Takes the path that applies the component rules, with no script class. The error may stay
    // null when a test does not look at the reason.
    Component* AddByID(GameObject& go, int classID, EngineString* error = nullptr)
    {
        return AddComponentWithRequirements(go, classID, nullptr, error);
    }
};
} // namespace

TEST_F(ComponentUtilityTest, ACanvasOnAPlainTransformFirstReplacesItWithARectTransform)
{
    GameObject& go = MakeObject("go");
    Component* canvas = AddByID(go, StandInCanvas::kClassID);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->GetClassID(), StandInCanvas::kClassID);
    // The Transform at index 0 has become a RectTransform, so the object still has one transform
    // and the Canvas follows it.
    EXPECT_EQ(ClassesOf(go), (std::vector<std::string>{"RectTransform", "Canvas"}));
    EXPECT_EQ(go.GetTransform()->GetClassID(), RectTransform::kClassID);
}

// Adding without the rules, a second RectTransform is merged into the first
// and deleted; the add answers the one that is left.
TEST_F(ComponentUtilityTest, ASecondRectTransformMergesIntoTheFirstWhichTheAddAnswers)
{
    // The second argument gives the object a RectTransform from the start, so the add below brings
    // the second one.
    GameObject& go = MakeObject("go", true);
    Transform* first = go.GetTransform();
    EXPECT_EQ(AddComponentWithScriptClass(go, RectTransform::kClassID, nullptr, nullptr), first);
    EXPECT_EQ(ClassesOf(go), std::vector<std::string>{"RectTransform"});
}

TEST_F(ComponentUtilityTest, RequirementsAreCreatedBeforeTheComponentThatNeedsThem)
{
    GameObject& go = MakeObject("go");
    // One request adds two components: FlareLayer needs a Camera, so that is created first at
    // index 1 and FlareLayer lands at index 2. The answer is the requested component, not the
    // requirement.
    Component* flare = AddByID(go, StandInFlareLayer::kClassID);
    ASSERT_NE(flare, nullptr);
    EXPECT_EQ(ClassesOf(go), (std::vector<std::string>{"Transform", "Camera", "FlareLayer"}));
    // Behaviours joined their managers on the awake of the add.
    EXPECT_TRUE(static_cast<Behaviour*>(flare)->IsAddedToManager());
}

TEST_F(ComponentUtilityTest, RefusedRequestsNameTheRuleAndCreateNothing)
{
    GameObject& go = MakeObject("go");
    // This Camera is what makes the first case below a duplicate.
    ASSERT_NE(AddByID(go, StandInCamera::kClassID), nullptr);
    struct Case
    {
        const char* name;
        const char* expected;
    };
    // Four different reasons: a second Camera, an abstract class, a name that is not known as a
    // class, and a known class that is not a component.
    const Case cases[] = {
        {"Camera", "Can't add component 'Camera' to go because such a component is already added to the game object!"},
        {"Renderer", "Cannot add component of type 'Renderer' because it is abstract. Add component of type that is "
                     "derived from 'Renderer' instead."},
        {"MeshRenderer", "Can't add component because class 'MeshRenderer' doesn't exist!"},
        {"TagManager", "Can't add component because 'TagManager' is not derived from Component."},
    };
    for (const Case& c : cases)
    {
        // A fresh string for each case keeps the text of the previous refusal from satisfying the
        // comparison.
        EngineString error;
        EXPECT_EQ(AddComponentByName(go, c.name, &error), nullptr) << c.name;
        EXPECT_EQ(error, c.expected);
    }
    EXPECT_EQ(ClassesOf(go), (std::vector<std::string>{"Transform", "Camera"}));

    // A plain Transform is refused here even on the path without the rules, while a second
    // RectTransform on that same path is merged.
    EngineString error;
    GameObject& other = MakeObject("other");
    EXPECT_EQ(AddComponentWithScriptClass(other, Transform::kClassID, nullptr, &error), nullptr);
    EXPECT_EQ(error, "Can't add a Transform component because one is already added.");
}

// The refusals that come from the game object's own state or contents.
TEST_F(ComponentUtilityTest, ConflictsDestructionAndGeneratedPrefabsRefuseTheAdd)
{
    struct Case
    {
        int existing;
        int added;
        const char* expected;
    };
    // The same pair is tried in both orders, because the add must be refused whichever of the two
    // is already present. The message names the new class first and the existing one second.
    const Case cases[] = {
        {StandInRigidbody2D::kClassID, StandInBoxCollider::kClassID,
         "Can't add component 'BoxCollider' to go because it conflicts with the existing 'Rigidbody2D' derived "
         "component!"},
        {StandInBoxCollider::kClassID, StandInRigidbody2D::kClassID,
         "Can't add component 'Rigidbody2D' to go because it conflicts with the existing 'BoxCollider' derived "
         "component!"},
    };
    for (const Case& c : cases)
    {
        GameObject& go = MakeObject("go");
        ASSERT_NE(AddByID(go, c.existing), nullptr);
        EngineString error;
        EXPECT_EQ(AddByID(go, c.added, &error), nullptr);
        EXPECT_EQ(error, c.expected);
        // Two means the Transform and the component that was there first; the refused add has left
        // nothing behind.
        EXPECT_EQ(go.GetComponentCount(), 2);
    }

    GameObject& prefab = MakeObject("prefab");
    // Persistent and hide flag 8 together make a generated prefab. The two adds further down clear
    // one mark at a time and succeed.
    prefab.SetIsPersistent(true);
    prefab.SetHideFlags(8);
    EngineString error;
    EXPECT_EQ(AddByID(prefab, StandInCamera::kClassID, &error), nullptr);
    EXPECT_EQ(error, "Can't add component 'Camera' to prefab because the game object is a generated prefab and can "
                     "only be modified through an AssetPostprocessor.");
    // Persistent alone, or the hide flag alone, is no generated prefab.
    prefab.SetHideFlags(0);
    EXPECT_NE(AddByID(prefab, StandInCamera::kClassID), nullptr);
    prefab.SetIsPersistent(false);
    prefab.SetHideFlags(8);
    // An AudioSource this time, because the prefab already got its Camera in the step before and a
    // second one would be refused as a duplicate.
    EXPECT_NE(AddByID(prefab, StandInAudioSource::kClassID), nullptr);

    GameObject& dying = MakeObject("dying");
    // Marks the object as being destroyed without freeing it, so its component list can still be
    // read afterwards.
    dying.WillDestroyGameObject();
    EXPECT_EQ(AddByID(dying, StandInCamera::kClassID, &error), nullptr);
    EXPECT_EQ(error, "Can't add component to object that is being destroyed.");
    EXPECT_EQ(ClassesOf(dying), std::vector<std::string>{"Transform"});
}

// GUILayer has no factory in this program: its Camera is still created, and
// the request answers null with the text of the class that could not be made.
TEST_F(ComponentUtilityTest, AClassThatCannotBeProducedLeavesTheRestOfTheRequest)
{
    GameObject& go = MakeObject("go");
    EngineString error;
    // The requirement is created before the requested class and is not rolled back when that class
    // fails. A caller that gets null can therefore still find a new Camera on the object.
    EXPECT_EQ(AddByID(go, ClassID::GUILayer, &error), nullptr);
    EXPECT_EQ(error, "Can't add component because the component 'GUILayer' can't be produced.");
    EXPECT_EQ(ClassesOf(go), (std::vector<std::string>{"Transform", "Camera"}));
}

// Made inactive, the game object stops after its awake: no components.
TEST_F(ComponentUtilityTest, GameObjectsWithHideFlagsAreMadeActiveWithTheirComponentsOrInactiveWithout)
{
    // The list of class names ends with a null pointer. Both calls ask for the same two
    // components, so the difference in the results comes from the active argument.
    GameObject* active = CreateGameObjectWithHideFlags("active", true, 4, "Transform", "Camera", nullptr);
    GameObject* inactive = CreateGameObjectWithHideFlags("inactive", false, 4, "Transform", "Camera", nullptr);
    ASSERT_NE(active, nullptr);
    ASSERT_NE(inactive, nullptr);
    EXPECT_TRUE(active->IsActive());
    EXPECT_EQ(ClassesOf(*active), (std::vector<std::string>{"Transform", "Camera"}));
    EXPECT_FALSE(inactive->IsActive());
    EXPECT_EQ(inactive->GetComponentCount(), 0);
    // These two were not made through the fixture's MakeObject, so the test destroys them itself.
    for (GameObject* go : {active, inactive})
    {
        EXPECT_EQ(go->GetHideFlags(), 4) << go->GetName();
        ImmediateDestroyObject(go, 0);
    }
}

TEST_F(ComponentUtilityTest, NamesMayCarryTheEngineNamespaceAndSomeClassesRepeat)
{
    GameObject& go = MakeObject("go");
    EXPECT_NE(AddComponentByName(go, "OrvexEngine.Camera", nullptr), nullptr);
    EXPECT_NE(AddComponentByName(go, "AudioSource", nullptr), nullptr);
    EXPECT_NE(AddComponentByName(go, "AudioSource", nullptr), nullptr);
    // A second AudioSource is accepted, unlike the second Camera in the test of refused requests.
    EXPECT_EQ(ClassesOf(go), (std::vector<std::string>{"Transform", "Camera", "AudioSource", "AudioSource"}));
}

TEST_F(ComponentUtilityTest, RemovalIsRefusedWhileAnotherComponentDependsOnTheLastOfItsKind)
{
    GameObject& go = MakeObject("go");
    // After these adds the list is Transform, Camera, FlareLayer, AudioSource, AudioSource, which
    // is where the indices 1 and 2 below come from.
    AddByID(go, StandInFlareLayer::kClassID);
    Component* source = AddByID(go, StandInAudioSource::kClassID);
    AddByID(go, StandInAudioSource::kClassID);

    EngineString error = "stale";
    EXPECT_FALSE(CanRemoveComponent(*go.GetComponentAtIndex(1), &error));
    EXPECT_EQ(error, "Can't remove Camera because FlareLayer depends on it");
    EXPECT_FALSE(CanRemoveComponent(*go.GetTransform(), &error));
    EXPECT_EQ(error, "Can't destroy Transform component of 'go'. If you want to destroy the game object, please call "
                     "'Destroy' on the game object instead. Destroying the transform component is not allowed.");
    // Nothing depends on an AudioSource, so it may go. The permitted check also empties the error,
    // which still held the refusal for the Transform.
    EXPECT_TRUE(CanRemoveComponent(*source, &error));
    EXPECT_EQ(error, "");
    EXPECT_TRUE(CanRemoveComponent(*go.GetComponentAtIndex(2), &error));

    GameObject& plain = MakeObject("plain");
    Component& detached = Add<StandInCamera>(plain);
    // Taking the component out of the list does not delete it. For a component without a game
    // object the answer is false with the error untouched, so a caller cannot count on a reason
    // being set.
    plain.RemoveComponentAtIndex(plain.GetComponentIndex(&detached));
    error = "unchanged";
    EXPECT_FALSE(CanRemoveComponent(detached, &error));
    EXPECT_EQ(error, "unchanged");
    // No game object holds the component any more, so the test has to delete it.
    DeleteObject(&detached);
}

TEST_F(ComponentUtilityTest, ObjectsDescribeThemselvesByNameTypeAndHierarchyPath)
{
    GameObject& root = MakeObject("root");
    GameObject& child = MakeObject("child");
    child.GetTransform()->SetParent(root.GetTransform(), 0);
    Component* camera = AddByID(child, StandInCamera::kClassID);

    // A component goes by the name of its game object, with its own class in brackets. Its
    // hierarchy path is likewise that of the game object.
    EXPECT_EQ(ObjectToString(camera), "child (OrvexEngine.Camera)");
    EXPECT_EQ(ObjectToString(nullptr), "null");
    EXPECT_EQ(GetHierarchyPath(camera), "root/child");
    EXPECT_EQ(GetHierarchyPath(&root), "root");
    EXPECT_EQ(FormatSceneHierarchyPath(&child), "Scene hierarchy path \"root/child\"");
    EXPECT_EQ(FormatSceneHierarchyPath(nullptr), "");
    // Makes both objects roots again before the fixture cleans up.
    child.GetTransform()->SetParent(nullptr, 0);
}

TEST_F(ComponentUtilityTest, TheMainCameraIsTheFirstEnabledCameraTaggedMainCamera)
{
    GameObject& untagged = MakeObject("untagged");
    AddByID(untagged, StandInCamera::kClassID);
    GameObject& disabled = MakeObject("disabled");
    // This object has the right tag but a disabled camera, and the one above has an enabled camera
    // without the tag, so neither qualifies.
    disabled.SetTag(5);
    static_cast<Behaviour*>(AddByID(disabled, StandInCamera::kClassID))->SetEnabled(false);
    EXPECT_EQ(FindMainCamera(), nullptr);

    GameObject& main = MakeObject("main");
    main.SetTag(5);
    Component* camera = AddByID(main, StandInCamera::kClassID);
    EXPECT_EQ(FindMainCamera(), camera);
    // Deactivating the game object is enough to lose the main camera, although SetEnabled was not
    // called on the Camera.
    main.Deactivate(0);
    EXPECT_EQ(FindMainCamera(), nullptr);
}

TEST_F(ComponentUtilityTest, MessagesToAllGameObjectsReachOnlyTheActiveOnes)
{
    GameObject& active = MakeObject("active");
    Add<ProbeComponent>(active);
    // Carries the same probe as the active object, so its missing log entry comes from its being
    // inactive.
    GameObject& inactive = MakeInactiveObject("inactive");
    Add<ProbeComponent>(inactive);
    MessageData data;
    SendMessageToAllActiveGameObjects(kOnLayersChanged, data);
    EXPECT_EQ(SceneLogWith("layers"), (std::vector<std::string>{"active:layers"}));
}

TEST_F(ComponentUtilityTest, ComponentsOfAnExactClassAreFoundOnTheObjectOrItsParents)
{
    // A null name is accepted and replaced by a default one; the new object is active and has a
    // Transform.
    GameObject* root = CreateGameObjectWithName(nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "New Game Object");
    EXPECT_TRUE(root->IsActive());
    EXPECT_EQ(ClassesOf(*root), (std::vector<std::string>{"Transform"}));
    Component* rootCamera = AddByID(*root, StandInCamera::kClassID);

    GameObject& middle = MakeObject("middle");
    GameObject& leaf = MakeObject("leaf");
    middle.GetTransform()->SetParent(root->GetTransform(), 0);
    leaf.GetTransform()->SetParent(middle.GetTransform(), 0);
    // The search climbs from leaf through middle, which has no Camera yet, to root. Once middle
    // gets one, the nearer Camera wins.
    EXPECT_EQ(leaf.FindComponentInParents(StandInCamera::kClassID), rootCamera);
    Component* middleCamera = AddByID(middle, StandInCamera::kClassID);
    EXPECT_EQ(leaf.FindComponentInParents(StandInCamera::kClassID), middleCamera);
    // Exact class only: a base class finds nothing.
    EXPECT_EQ(leaf.FindComponentInParents(Behaviour::kClassID), nullptr);

    // Destroying a game object takes its hierarchy with it. The fixture made middle and leaf, so
    // they are detached before root is destroyed.
    leaf.GetTransform()->SetParent(nullptr, 0);
    middle.GetTransform()->SetParent(nullptr, 0);
    ImmediateDestroyObject(root, 0);
}

namespace
{
// What the reader below reports; null stands for a renderer without a sprite.
const SpriteMetrics* gRendererSprite = nullptr;

// False means that there is no sprite, and the metrics are then left as the caller passed them.
bool ReadRendererSprite(const Component&, SpriteMetrics& metrics)
{
    if (gRendererSprite == nullptr)
        return false;
    metrics = *gRendererSprite;
    return true;
}
} // namespace

TEST_F(ComponentUtilityTest, ARectTransformBesideASpriteRendererTakesTheSpritesSizeAndPivot)
{
    // The size is 200 / 100 = 2 by 100 / 100 = 1. The bounds are a centre and half sizes, so they
    // start at 0.5 - 1 = -0.5 and 0.25 - 0.5 = -0.25. The origin lies 0.5 / 2 = 0.25 and 0.25 / 1
    // = 0.25 along them, which is the expected pivot.
    const SpriteMetrics wide{200.0f, 100.0f, 100.0f, AABB(Vector3f(0.5f, 0.25f, 0.0f), Vector3f(1.0f, 0.5f, 0.0f))};
    const SpriteMetrics flat{0.0f, 100.0f, 100.0f, AABB(Vector3f(), Vector3f(1.0f, 1.0f, 0.0f))};
    struct Case
    {
        const char* name;
        bool renderer;
        const SpriteMetrics* sprite;
        Vector2f sizeDelta;
        Vector2f pivot;
    };
    // Without a renderer the rect has 100 by 100. A renderer for which the reader returns false
    // gives 1 by 1, and a sprite of zero width gives a zero width with the pivot at 0.5.
    const Case cases[] = {
        {"no renderer", false, nullptr, Vector2f(100.0f, 100.0f), Vector2f(0.5f, 0.5f)},
        {"no sprite", true, nullptr, Vector2f(1.0f, 1.0f), Vector2f(0.5f, 0.5f)},
        {"sprite", true, &wide, Vector2f(2.0f, 1.0f), Vector2f(0.25f, 0.25f)},
        {"zero width", true, &flat, Vector2f(0.0f, 1.0f), Vector2f(0.5f, 0.5f)},
    };
    SetSpriteRendererSpriteReader(&ReadRendererSprite);
    for (const Case& c : cases)
    {
        // Set before the RectTransform is added, because the size and pivot are taken from the
        // sprite during that add.
        gRendererSprite = c.sprite;
        GameObject& go = MakeObject(c.name);
        if (c.renderer)
            AddByID(go, StandInSpriteRenderer::kClassID);
        ASSERT_NE(AddByID(go, RectTransform::kClassID), nullptr) << c.name;
        RectTransform& rect = RectOf(go);
        EXPECT_EQ(rect.GetSizeDelta(), c.sizeDelta) << c.name;
        // For the wide sprite the rect then starts at -0.25 * 2 = -0.5 and is 1 high.
        EXPECT_EQ(rect.GetPivot(), c.pivot) << c.name;
        // The add's awake already placed the rect by them.
        EXPECT_FLOAT_EQ(rect.GetRect().x, -c.pivot.x * c.sizeDelta.x) << c.name;
        EXPECT_FLOAT_EQ(rect.GetRect().height, c.sizeDelta.y) << c.name;
    }
    // The reader is global, so leaving it installed would carry it over into tests that run later.
    SetSpriteRendererSpriteReader(nullptr);
    gRendererSprite = nullptr;
}
