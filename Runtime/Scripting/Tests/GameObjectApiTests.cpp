/*
 * Exercises game objects and components as scripts see them: finding components, walking the
 * hierarchy, messages, coroutines, layers and enabled state. The tests build small hierarchies,
 * attach Counter scripts, and call either the managed methods or the registered native found by
 * its full signature. Refusals show up in two ways, as exceptions or as lines on the fixture's
 * console. Objects not made through NewGameObject have their instance IDs added to m_Objects by
 * the test itself.
 */
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"

namespace ScriptingTests
{
namespace
{
using OrvexEngine::Component;
using OrvexEngine::GameObject;
using OrvexEngine::Object;
using OrvexEngine::Transform;

class Settings : public OrvexEngine::ScriptableObject
{
};
// Registers the class under its assembly, namespace and name with its parent, which lets it be
// created by type; the namespace and name reappear in the ToString check further down.
const auto s_Settings = Moxtar::ClassBuilder<Settings>("ScriptingTests.dll", "ScriptingTests", "Settings")
                            .Parent<OrvexEngine::ScriptableObject>();

class GameObjectApi : public ScriptingTest
{
protected:
    Counter* AddCounter(GameObject* gameObject) { return gameObject->AddComponent<Counter>(); }
};

// The generic form, the form taking a type and the call made on a sibling component must all give
// the same object. A component searches its own game object, so the counter finds itself.
TEST_F(GameObjectApi, GenericGetComponentFindsEngineAndScriptComponents)
{
    GameObject* gameObject = NewGameObject(u"Holder");
    EXPECT_EQ(gameObject->GetComponent<Counter>(), nullptr);
    Counter* counter = AddCounter(gameObject);
    EXPECT_EQ(gameObject->GetComponent<Counter>(), counter);
    EXPECT_EQ(counter->GetComponent<Counter>(), counter);
    EXPECT_EQ(counter->GetComponent<Transform>(), gameObject->get_transform());
    EXPECT_EQ(gameObject->GetComponent(OrvexEngine::TypeOf<Transform>()), gameObject->get_transform());
    EXPECT_EQ(counter->get_gameObject(), gameObject);
}

TEST_F(GameObjectApi, TheFastPathOfADestroyedComponentClearsItsResultBeforeRaising)
{
    Counter* counter = AddCounter(NewGameObject(u"Holder"));
    Object::DestroyImmediate(counter);
    // The fast path is given the address of next and writes its result into the pointer-sized
    // field just before it, so the order of these two fields must not change. Starting with the
    // counter in result makes the clearing visible.
    struct
    {
        Object* result;
        System::IntPtr next;
    } slot{counter, {}};
    EXPECT_THROW(counter->GetComponentFastPath(OrvexEngine::TypeOf<Counter>(), &slot.next), Moxtar::ManagedException);
    EXPECT_EQ(slot.result, nullptr);
}

TEST_F(GameObjectApi, TheFastPathWritesItsResultAndReturnsIt)
{
    GameObject* gameObject = NewGameObject(u"Holder");
    Counter* counter = AddCounter(gameObject);
    using FastPath = ScriptObject* (*)(Object*, System::Type*, void*);
    // The same function type fits both natives, because each takes its object, the type and the
    // address behind the result slot.
    const struct
    {
        const char* name;
        Object* self;
    } cases[] = {
        {"OrvexEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)", gameObject},
        {"OrvexEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)", counter},
    };
    for (const auto& c : cases)
    {
        auto fastPath = reinterpret_cast<FastPath>(ResolveInternalCall(c.name));
        ASSERT_NE(fastPath, nullptr) << c.name;
        struct
        {
            Object* result;
            System::IntPtr next;
        } slot{nullptr, {}};
        EXPECT_EQ(fastPath(c.self, OrvexEngine::TypeOf<Counter>(), &slot.next),
                  reinterpret_cast<ScriptObject*>(counter))
            << c.name;
        EXPECT_EQ(slot.result, counter) << c.name;
        // Filled with a live object again, so that null after the failed search proves the slot
        // was written and not merely left alone.
        slot.result = c.self;
        EXPECT_EQ(fastPath(c.self, OrvexEngine::TypeOf<Camera>(), &slot.next), nullptr) << c.name;
        EXPECT_EQ(slot.result, nullptr) << c.name;
    }
}

TEST_F(GameObjectApi, ADetachedComponentHasNoGameObjectAndRefusesItsTransform)
{
    ::Object* native = CreateObjectOfClass(ClassID::Transform, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(native, nullptr);
    // This transform was created directly and without a game object, so its ID is recorded by
    // hand.
    m_Objects.push_back(native->GetInstanceID());
    auto* detached = reinterpret_cast<Component*>(GetOrCreateScriptObject(native));
    ASSERT_NE(detached, nullptr);
    // Asking for the game object just gives null, while the transform and the component search
    // raise, since both need a game object to work on.
    EXPECT_EQ(detached->get_gameObject(), nullptr);
    const std::string refusal = "OrvexException: The component is not attached to any game object!";
    EXPECT_EQ(RaisedMessage([&] { detached->get_transform(); }), refusal);
    auto* list = System::Collections::Generic::List<Component*>::New();
    EXPECT_EQ(RaisedMessage([&] { detached->GetComponents(OrvexEngine::TypeOf<Component>(), list); }), refusal);
}

TEST_F(GameObjectApi, ComponentSearchesWalkChildrenAndParentsOfActiveObjects)
{
    GameObject* root = NewGameObject(u"Root");
    GameObject* child = NewGameObject(u"Child");
    GameObject* grandchild = NewGameObject(u"Grandchild");
    child->get_transform()->SetParent(root->get_transform());
    grandchild->get_transform()->SetParent(child->get_transform());
    Counter* deep = AddCounter(grandchild);

    EXPECT_EQ(root->GetComponentInChildren(OrvexEngine::TypeOf<Counter>()), deep);
    // The search upwards starts at the object itself, so it returns the grandchild's own transform
    // and not the child's.
    EXPECT_EQ(deep->GetComponentInParent(OrvexEngine::TypeOf<Transform>()), grandchild->get_transform());
    Counter* top = AddCounter(root);
    // The nearest match wins: the grandchild's counter hides the one on the root, while the child,
    // which has none, reaches the root's.
    EXPECT_EQ(grandchild->GetComponentInParent(OrvexEngine::TypeOf<Counter>()), deep);
    EXPECT_EQ(child->GetComponentInParent(OrvexEngine::TypeOf<Counter>()), top);

    // An inactive child is walked through but gives none of its own.
    child->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren(OrvexEngine::TypeOf<Counter>()), top);
    // With the root's counter gone, the only one left is below the inactive child. The grandchild
    // is then inactive in the hierarchy too, so nothing is found.
    Object::DestroyImmediate(top);
    EXPECT_EQ(root->GetComponentInChildren(OrvexEngine::TypeOf<Counter>()), nullptr);
    root->SetActive(false);
    EXPECT_FALSE(child->get_activeInHierarchy());
    EXPECT_FALSE(child->get_activeSelf());
    EXPECT_FALSE(root->get_activeSelf());
}

TEST_F(GameObjectApi, GetComponentsFillsTheListAndArraysKeepTheirOrder)
{
    GameObject* gameObject = NewGameObject(u"Holder");
    Counter* first = AddCounter(gameObject);
    Counter* second = AddCounter(gameObject);
    auto* list = System::Collections::Generic::List<Component*>::New();
    // Three entries go in and two components are found, so a count of 2 shows that the list is
    // replaced: appending would give 5, and overwriting without trimming would leave 3.
    list->Add(nullptr);
    list->Add(nullptr);
    list->Add(nullptr);
    first->GetComponents(OrvexEngine::TypeOf<Counter>(), list);
    ASSERT_EQ(list->get_Count(), 2);
    EXPECT_EQ(list->get_Item(0), first);
    EXPECT_EQ(list->get_Item(1), second);

    Moxtar::Array<Component*>* all =
        gameObject->GetComponentsInternal(OrvexEngine::TypeOf<Component>(), false, false, true, false, nullptr);
    // The transform comes first, followed by the two counters in the order they were added.
    ASSERT_EQ(all->get_Length(), 3);
    EXPECT_EQ((*all)[0], gameObject->get_transform());
    EXPECT_EQ((*all)[2], second);
    EXPECT_THROW(gameObject->GetComponent(nullptr), Moxtar::ManagedException);
}

// The child's own flag is still on, but its inactive root makes it inactive in the hierarchy, so
// the search upwards finds nothing either, on the child or on the root.
TEST_F(GameObjectApi, AnInactiveRootGivesNoComponentInItsChildren)
{
    GameObject* root = NewGameObject(u"Root");
    GameObject* child = NewGameObject(u"Child");
    child->get_transform()->SetParent(root->get_transform());
    AddCounter(root);
    AddCounter(child);
    root->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren(OrvexEngine::TypeOf<Counter>()), nullptr);
    EXPECT_EQ(child->GetComponentInParent(OrvexEngine::TypeOf<Counter>()), nullptr);
}

TEST_F(GameObjectApi, CoroutineCallsOnAComponentThatIsNoScriptBehaviourRaise)
{
    GameObject* gameObject = NewGameObject(u"Holder");
    // A real enumerator, so that the refusals below come from the transform being no script
    // behaviour and not from a null routine.
    System::Object* routine = Moxtar::ToObject(gameObject->get_transform()->GetEnumerator());
    auto* transform = reinterpret_cast<ScriptObject*>(gameObject->get_transform());
    auto start = reinterpret_cast<ScriptObject* (*)(ScriptObject*, System::Object*)>(
        ResolveInternalCall("OrvexEngine.MoxtarBehaviour::StartCoroutine_Auto(System.Collections.IEnumerator)"));
    auto stop = reinterpret_cast<void (*)(ScriptObject*, System::Object*)>(ResolveInternalCall(
        "OrvexEngine.MoxtarBehaviour::StopCoroutineViaEnumerator_Auto(System.Collections.IEnumerator)"));
    ASSERT_NE(start, nullptr);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(RaisedMessage([&] { start(transform, routine); }),
              "ArgumentException: Coroutines can only be started from a MoxtarBehaviour");
    EXPECT_EQ(RaisedMessage([&] { stop(transform, routine); }),
              "ArgumentException: Coroutines can only be stopped on a MoxtarBehaviour");
    Counter* counter = AddCounter(gameObject);
    // On a real script the component check passes, and the null routine is what raises.
    EXPECT_EQ(RaisedMessage([&] { counter->StartCoroutine(nullptr); }), "NullReferenceException: (null)");
}

TEST_F(GameObjectApi, GenericSearchesTakeTheirFlagsFromTheForm)
{
    GameObject* root = NewGameObject(u"Root");
    GameObject* child = NewGameObject(u"Child");
    child->get_transform()->SetParent(root->get_transform());
    Counter* onRoot = AddCounter(root);
    Counter* onChild = AddCounter(child);
    child->SetActive(false);

    auto* list = System::Collections::Generic::List<Counter*>::New();
    root->GetComponents<Counter>(list);
    EXPECT_EQ(list->get_Count(), 1);
    // Reading an object's own components ignores whether it is active, so the inactive child still
    // gives its counter, and the list is refilled from scratch.
    child->GetComponents<Counter>(list);
    ASSERT_EQ(list->get_Count(), 1);
    EXPECT_EQ(list->get_Item(0), onChild);

    // Without the flag the inactive child is skipped, leaving 1; passing true includes it and
    // gives 2, root first.
    EXPECT_EQ(onRoot->GetComponentsInChildren<Counter>()->get_Length(), 1);
    Moxtar::Array<Counter*>* all = onRoot->GetComponentsInChildren<Counter>(true);
    ASSERT_EQ(all->get_Length(), 2);
    EXPECT_EQ((*all)[1], onChild);
    // The array is a one-dimensional array of Counter, not of a base class, so scripts can use it
    // under the type they asked for.
    EXPECT_EQ(all->GetClass(), Moxtar::TypeOf<Counter>()->GetArrayClass(1));
    // The search starts at the inactive child itself, which gives nothing, and the entry left from
    // the earlier call is removed.
    onChild->GetComponentsInChildren<Counter>(list);
    EXPECT_EQ(list->get_Count(), 0);
    child->GetComponentsInParent<Counter>(true, list);
    EXPECT_EQ(list->get_Count(), 2);

    // The inactive child gives none of its own.
    EXPECT_EQ(onChild->GetComponentInParent<Counter>(), onRoot);
    EXPECT_EQ(root->GetComponentInChildren<Counter>(), onRoot);
    // Every game object already has a transform, so adding a second one gives null.
    EXPECT_EQ(root->AddComponent<Transform>(), nullptr);
    EXPECT_THROW(OrvexEngine::CastTo<Transform>(onRoot), Moxtar::ManagedException);
}

TEST_F(GameObjectApi, ScriptableObjectsAreMadeFromTheirType)
{
    Settings* settings = OrvexEngine::ScriptableObject::CreateInstance<Settings>();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(Object::op_Implicit(settings));
    m_Objects.push_back(settings->GetInstanceID());
    // The new object has no name, so the text starts with the space that separates the name from
    // the type.
    EXPECT_EQ(Moxtar::ToUTF8(settings->ToString()), " (ScriptingTests.Settings)");
    Settings* copy = Object::Instantiate(settings);
    m_Objects.push_back(copy->GetInstanceID());
    EXPECT_NE(copy, settings);
}

// 32 and -1 lie just outside 0 to 31. Each is logged once and the earlier layer 5 stays, so a
// refused value never gets through in part.
TEST_F(GameObjectApi, LayersOutsideTheRangeAreRefusedWithAnError)
{
    GameObject* gameObject = NewGameObject(u"Layered");
    gameObject->set_layer(5);
    for (int32_t layer : {32, -1})
    {
        gameObject->set_layer(layer);
        EXPECT_EQ(gameObject->get_layer(), 5) << layer;
    }
    EXPECT_EQ(m_Console.Count("A game object can only be in one layer. The layer needs to be in the range [0...31]"),
              2);
}

TEST_F(GameObjectApi, SendMessageReachesActiveScriptsOnly)
{
    GameObject* gameObject = NewGameObject(u"Receiver");
    Counter* first = AddCounter(gameObject);
    Counter* second = AddCounter(gameObject);
    // The boxed value reaches each of the two scripts, not just the first, so both totals become
    // 3.
    gameObject->SendMessage(u"Add"_s, Moxtar::Box<int32_t>(3));
    EXPECT_EQ(first->total, 3);
    EXPECT_EQ(second->total, 3);
    gameObject->SendMessage(u"NobodyHasThis"_s);
    gameObject->SetActive(false);
    // The object is inactive, so the total stays at 3 instead of rising to 6. The empty console
    // shows that the message without a receiver was not reported either.
    gameObject->SendMessage(u"Add"_s, Moxtar::Box<int32_t>(3));
    EXPECT_EQ(first->total, 3);
    EXPECT_TRUE(m_Console.Lines().empty());
}

TEST_F(GameObjectApi, BehavioursSwitchOnAndOff)
{
    GameObject* gameObject = NewGameObject(u"Switch");
    Counter* counter = AddCounter(gameObject);
    EXPECT_TRUE(counter->get_isActiveAndEnabled());
    counter->set_enabled(false);
    EXPECT_FALSE(counter->get_enabled());
    EXPECT_FALSE(counter->get_isActiveAndEnabled());
    counter->set_enabled(true);
    // The enabled flag belongs to the script and survives switching the object off; the combined
    // state needs both the flag and an active object.
    gameObject->SetActive(false);
    EXPECT_TRUE(counter->get_enabled());
    EXPECT_FALSE(counter->get_isActiveAndEnabled());
}
} // namespace
} // namespace ScriptingTests
