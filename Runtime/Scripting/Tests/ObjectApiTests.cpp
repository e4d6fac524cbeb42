/*
 * Exercises the script-facing calls of Object and GameObject on live native objects: text form,
 * comparison with null, destruction, cloning and lookup by type. A test acts through a script
 * wrapper and, where the wrapper can't show enough, looks at the native behind it. Wrappers stay
 * usable as C++ pointers after their native is gone, which is how the tests observe an object that
 * is destroyed but still referenced. Objects not made by NewGameObject have their instance IDs
 * added to m_Objects by hand. Delayed destruction takes effect only as Frame runs.
 */
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"

namespace ScriptingTests
{
namespace
{
using OrvexEngine::Component;
using OrvexEngine::GameObject;
using OrvexEngine::Object;

class ObjectApi : public ScriptingTest
{
protected:
    // The cast is unchecked and holds because the type asked for is Counter itself.
    Counter* AddCounter(GameObject* gameObject)
    {
        return static_cast<Counter*>(gameObject->AddComponent(OrvexEngine::TypeOf<Counter>()));
    }
};

TEST_F(ObjectApi, ToStringNamesTheObjectAndItsScriptType)
{
    GameObject* gameObject = NewGameObject(u"Main");
    Component* camera = gameObject->AddComponent(OrvexEngine::TypeOf<Camera>());
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(Moxtar::ToUTF8(camera->ToString()), "Main (OrvexEngine.Camera)");
    EXPECT_EQ(Moxtar::ToUTF8(AddCounter(gameObject)->ToString()), "Main (ScriptingTests.Counter)");
    EXPECT_EQ(Moxtar::ToUTF8(gameObject->ToString()), "Main (OrvexEngine.GameObject)");
    Object::DestroyImmediate(gameObject);
    // Destroying the game object took its camera along, so the component's wrapper now prints as
    // null instead of a name and type.
    EXPECT_EQ(Moxtar::ToUTF8(camera->ToString()), "null");
}

TEST_F(ObjectApi, AScriptBehaviourTheScriptSideDidNotMakeHasNoScriptObject)
{
    // Script components get their script objects only from the script side:
    // asking for one of a bare script behaviour gives none and binds none.
    ::Object* native = CreateObjectOfClass(ClassID::MoxtarBehaviour, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(native, nullptr);
    m_Objects.push_back(native->GetInstanceID());
    EXPECT_EQ(GetOrCreateScriptObject(native), nullptr);
    // A refused request must also leave nothing cached on the native, or a later lookup would find
    // a half-made binding.
    EXPECT_EQ(native->GetCachedScriptingObject(), nullptr);
}

TEST_F(ObjectApi, ADestroyedObjectBehavesAsNullWhileItsReferenceIsHeld)
{
    GameObject* gameObject = NewGameObject(u"Doomed");
    GameObject* other = NewGameObject(u"Other");
    // Goes out through the transform and back: the native must hand out the wrapper it already
    // has, not a second one, so the pointers are equal.
    GameObject* sameObject = static_cast<GameObject*>(Moxtar::NotNull(gameObject->get_transform())->get_gameObject());
    ASSERT_EQ(sameObject, gameObject);
    EXPECT_TRUE(Object::op_Implicit(gameObject));
    EXPECT_FALSE(Object::op_Equality(gameObject, nullptr));
    EXPECT_FALSE(gameObject->Equals(u"text"_s));

    Object::DestroyImmediate(gameObject);
    EXPECT_TRUE(Object::op_Equality(gameObject, nullptr));
    EXPECT_TRUE(Object::op_Equality(nullptr, gameObject));
    EXPECT_FALSE(Object::op_Inequality(gameObject, nullptr));
    EXPECT_FALSE(Object::op_Implicit(gameObject));
    // Two references to one destroyed object stay equal, while a destroyed object doesn't equal a
    // live one.
    EXPECT_TRUE(Object::op_Equality(gameObject, sameObject));
    EXPECT_FALSE(Object::op_Equality(gameObject, other));
    // A string is no engine object, so the answer is that of a comparison with null: false while
    // the object lived, true now.
    EXPECT_TRUE(gameObject->Equals(u"text"_s));
    EXPECT_TRUE(Object::op_Equality(nullptr, nullptr));
}

TEST_F(ObjectApi, InstanceCallsOnADestroyedObjectRaiseAnEmptyNullReference)
{
    GameObject* gameObject = NewGameObject(u"Doomed");
    Object::DestroyImmediate(gameObject);
    try
    {
        // The call has to throw; if it returns, FAIL on the next line ends the test.
        gameObject->get_name();
        FAIL() << "no exception";
    }
    catch (const Moxtar::ManagedException& e)
    {
        EXPECT_NE(Moxtar::As<System::NullReferenceException>(e.Get()), nullptr);
        // The type alone isn't enough: the message must be empty, not the usual text about an
        // object reference.
        EXPECT_EQ(Moxtar::ToUTF8(e.Get()->get_Message()), "");
    }
    // The calls that accept a destroyed object do nothing.
    Object::Destroy(gameObject);
    Object::DestroyImmediate(gameObject);
    Object::DestroyImmediate(nullptr);
}

TEST_F(ObjectApi, DestroyImmediateDestroysAnAssetWhateverItsSecondArgument)
{
    for (bool allowDestroyingAssets : {false, true})
    {
        GameObject* asset = NewGameObject(u"Asset");
        // Being persistent is what makes this game object count as an asset.
        Native<::GameObject>(asset)->SetIsPersistent(true);
        Object::DestroyImmediate(asset, allowDestroyingAssets);
        EXPECT_FALSE(Object::op_Implicit(asset)) << allowDestroyingAssets;
    }
    // Neither pass may log anything, so an asset is destroyed without a complaint even when the
    // argument is false.
    EXPECT_TRUE(m_Console.Lines().empty());
}

TEST_F(ObjectApi, AGameObjectMadeWithoutANameIsANewGameObjectWithOneTransform)
{
    // A null name at creation gives the default name, whereas set_name(nullptr) further down gives
    // an empty one.
    GameObject* unnamed = NewGameObject(nullptr);
    EXPECT_EQ(Moxtar::ToUTF8(unnamed->get_name()), "New Game Object");
    ::GameObject* native = Native<::GameObject>(unnamed);
    ASSERT_EQ(native->GetComponentCount(), 1);
    EXPECT_EQ(native->GetComponentAtIndex(0)->GetClassID(), ClassID::Transform);
    // The native's cached script object is the very wrapper that NewGameObject returned.
    EXPECT_EQ(native->GetCachedScriptingObject(), reinterpret_cast<ScriptingObjectPtr>(unnamed));
    EXPECT_TRUE(unnamed->get_activeSelf());

    unnamed->set_name(u"Renamed"_s);
    EXPECT_EQ(Moxtar::ToUTF8(unnamed->get_name()), "Renamed");
    unnamed->set_name(nullptr);
    EXPECT_EQ(Moxtar::ToUTF8(unnamed->get_name()), "");
}

TEST_F(ObjectApi, DestroyWithoutDelayDisablesAtOnceAndDestroysWhenDelayedCallsRun)
{
    GameObject* root = NewGameObject(u"Root");
    GameObject* child = NewGameObject(u"Child");
    GameObject* grandchild = NewGameObject(u"Grandchild");
    child->get_transform()->SetParent(root->get_transform());
    grandchild->get_transform()->SetParent(child->get_transform());
    Counter* onRoot = AddCounter(root);
    Counter* onChild = AddCounter(child);
    Counter* onGrandchild = AddCounter(grandchild);

    Object::Destroy(root);
    // Disabling reaches the scripts on the destroyed object and on its direct child but stops
    // before the grandchild. The grandchild still goes with the hierarchy in the next frame.
    EXPECT_FALSE(onRoot->get_enabled());
    EXPECT_FALSE(onChild->get_enabled());
    EXPECT_TRUE(onGrandchild->get_enabled());
    EXPECT_TRUE(Object::op_Implicit(root));
    Frame();
    EXPECT_FALSE(Object::op_Implicit(root));
    EXPECT_FALSE(Object::op_Implicit(grandchild));
    // The frame that destroyed the root didn't update its counter first, because the counter was
    // already disabled.
    EXPECT_EQ(onRoot->updates, 0);
}

TEST_F(ObjectApi, DestroyWithADelayWaitsForIt)
{
    GameObject* gameObject = NewGameObject(u"Later");
    Counter* counter = AddCounter(gameObject);
    Object::Destroy(counter, 0.1f);
    // This frame of 0.05 falls short of the 0.1 delay, so the counter is untouched and, unlike
    // with an undelayed Destroy, still enabled. By the next frame the delay has run out.
    Frame(0.05);
    EXPECT_TRUE(counter->get_enabled());
    EXPECT_TRUE(Object::op_Implicit(counter));
    Frame(0.1);
    EXPECT_FALSE(Object::op_Implicit(counter));
    // Destroying a component leaves its game object alive.
    EXPECT_TRUE(Object::op_Implicit(gameObject));
}

TEST_F(ObjectApi, InstantiateCopiesTheHierarchyAndRefusesNull)
{
    GameObject* original = NewGameObject(u"Prefab");
    GameObject* child = NewGameObject(u"Part");
    child->get_transform()->SetParent(original->get_transform());
    AddCounter(original)->total = 7;

    // Instantiate returns the base type; As checks the type and gives null on a mismatch, which
    // the assertion below catches.
    GameObject* copy = Moxtar::As<GameObject>(Object::Instantiate(original, {1, 2, 3}, {0, 0, 0, 1}));
    ASSERT_NE(copy, nullptr);
    m_Objects.push_back(copy->GetInstanceID());
    EXPECT_EQ(Moxtar::ToUTF8(copy->get_name()), "Prefab(Clone)");
    EXPECT_EQ(copy->get_transform()->get_childCount(), 1);
    OrvexEngine::Vector3 position = copy->get_transform()->get_position();
    EXPECT_EQ(position.x, 1.0f);
    EXPECT_EQ(position.z, 3.0f);
    // The script field's value is carried over, but to a separate Counter, so changing the copy
    // can't change the original.
    EXPECT_EQ(copy->GetComponent<Counter>()->total, 7);
    EXPECT_NE(copy->GetComponent<Counter>(), original->GetComponent<Counter>());

    auto count = [] { return Object::FindObjectsOfType(OrvexEngine::TypeOf<GameObject>())->get_Length(); };
    const int32_t before = count();
    // Four game objects: Prefab, Part and the clone of each.
    EXPECT_EQ(before, 4);
    EXPECT_THROW(Object::Instantiate<GameObject>(nullptr), Moxtar::ManagedException);
    // An unchanged count shows that the refused call left no partly made object behind.
    EXPECT_EQ(count(), before);
}
TEST_F(ObjectApi, FindObjectOfTypeIsTheFirstFoundOrNull)
{
    EXPECT_EQ(Object::FindObjectOfType(OrvexEngine::TypeOf<Counter>()), nullptr);
    GameObject* gameObject = NewGameObject(u"Holder");
    Counter* counter = AddCounter(gameObject);
    EXPECT_EQ(Object::FindObjectOfType(OrvexEngine::TypeOf<Counter>()), counter);
    // An inactive object is not found.
    gameObject->SetActive(false);
    EXPECT_EQ(Object::FindObjectOfType(OrvexEngine::TypeOf<Counter>()), nullptr);
}
} // namespace
} // namespace ScriptingTests
