/*
 * Checks how script-backed behaviours are added, found and destroyed, with the script runtime
 * replaced by a fake bridge. FakeClass records describe the script classes, and the bridge
 * callbacks answer the engine by reading those records, so a test shapes an outcome by setting
 * record fields before it asks for a component. The fixture holds the records and the script
 * assets, and takes the bridge down before the scene. Tests of refused requests compare both the
 * message and the remaining components, which shows that nothing was added halfway.
 */
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/Tests/LifecycleTestClasses.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "TestSupport/FakeScriptingBridge.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace
{
// A script class as the fake bridge below describes it. The class pointer is
// also its type object and the script object of behaviours bound to it.
struct FakeClass
{
    FakeClass(const char* className, const char* classNamespace, FakeClass* baseClass = nullptr)
        : name(className), nameSpace(classNamespace), base(baseClass)
    {
    }

    std::string name;
    std::string nameSpace;
    FakeClass* base;
    // Handed to the engine in this order. A null entry is allowed and is passed on as a null
    // class.
    std::vector<FakeClass*> required;
    // Also holds for classes derived from this one, since the bridge looks for it up the base
    // chain.
    bool allowedOnce = false;
    // Makes the bridge destroy the behaviour inside the call that binds its script.
    bool destroysBehaviourOnBind = false;
    // Null while the class has no asset. The record does not own the asset; the fixture deletes it
    // through m_Scripts.
    StandInScript* script = nullptr;
};

// A class handle is simply the address of its record. Fake turns it back, so it may only be given
// handles made this way, or null.
ScriptingClassPtr Ptr(FakeClass* fake)
{
    return reinterpret_cast<ScriptingClassPtr>(fake);
}

FakeClass* Fake(ScriptingClassPtr scriptClass)
{
    return reinterpret_cast<FakeClass*>(scriptClass);
}

// The cast is unchecked: the caller must know that the object is a script behaviour, as Contents
// does by comparing the class ID first.
StandInScriptBehaviour& AsBehaviour(Object* object)
{
    return *static_cast<StandInScriptBehaviour*>(object);
}

StandInScript& AsScript(Object* object)
{
    return *static_cast<StandInScript*>(object);
}

struct ScriptComponentTest : SceneTest
{
    void SetUp() override
    {
        SceneTest::SetUp();
        InstallBridge();
    }
    void TearDown() override
    {
        // The bridge and the hook go before the scene, so behaviours destroyed by the scene's
        // teardown no longer run a test's OnDestroy lambda. The hook is global and would otherwise
        // carry over into the next test. Script assets are deleted last, after the behaviours
        // bound to their classes.
        m_Bridge.reset();
        gScriptOnDestroy = nullptr;
        SceneTest::TearDown();
        for (StandInScript* script : m_Scripts)
            DeleteObject(script);
    }

    // A behaviour script class with its script asset (status 0: valid).
    FakeClass& DefineScript(const char* name, FakeClass* base = nullptr, int status = 0)
    {
        // Without a base the class derives directly from behaviourBase, which makes it a behaviour
        // class to the bridge's subclass check.
        FakeClass& fake = DefineClass(name, "Game", base != nullptr ? base : &behaviourBase);
        fake.script = NewScript(fake, status);
        return fake;
    }
    // Adds a record without a script asset. A null base is kept, which gives a class that is no
    // behaviour.
    FakeClass& DefineClass(const char* name, const char* nameSpace, FakeClass* base)
    {
        m_Classes.emplace_back(name, nameSpace, base);
        return m_Classes.back();
    }
    // Links the asset to its class only. The caller has to store the result in the record's script
    // field for lookups from the class to find it.
    StandInScript* NewScript(FakeClass& fake, int status)
    {
        auto* script = static_cast<StandInScript*>(
            CreateObjectOfClass(StandInScript::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        script->SetName(fake.name.c_str());
        script->m_Class = Ptr(&fake);
        script->m_Status = status;
        m_Scripts.push_back(script);
        return script;
    }

    Component* AddScript(GameObject& go, FakeClass& fake, EngineString* error = nullptr)
    {
        // The class ID is the same for all script behaviours, so the script class goes along to
        // say which one is wanted.
        return AddComponentWithRequirements(go, StandInScriptBehaviour::kClassID, Ptr(&fake), error);
    }
    // Class names of the components, script behaviours by their script class.
    static std::vector<std::string> Contents(const GameObject& go)
    {
        std::vector<std::string> names;
        for (int index = 0; index < go.GetComponentCount(); ++index)
        {
            Component* component = go.GetComponentAtIndex(index);
            // Reads the name through m_ScriptClass, so a listed behaviour must already be bound to
            // a script.
            names.push_back(component->GetClassID() == StandInScriptBehaviour::kClassID
                                ? Fake(AsBehaviour(component).m_ScriptClass)->name
                                : GetObjectClassName(*component));
        }
        return names;
    }

    // The end of the base chain for script classes. Like cameraClass it is a member outside
    // m_Classes, so a lookup by class name does not find it.
    FakeClass behaviourBase{"MoxtarBehaviour", "OrvexEngine"};
    FakeClass cameraClass{"Camera", "OrvexEngine"};

private:
    void InstallBridge();

    // Optional, so that TearDown can destroy the bridge while the fixture itself still exists.
    std::optional<FakeScriptingBridge> m_Bridge;
    // A deque, because adding at the end leaves references to earlier elements valid. Class
    // handles, base pointers and the tests' own references all point into it.
    std::deque<FakeClass> m_Classes;
    std::vector<StandInScript*> m_Scripts;
};

// Fills the bridge with callbacks over the FakeClass records. Several capture the fixture, which
// is fine as long as the bridge is reset before the fixture goes.
void ScriptComponentTest::InstallBridge()
{
    FakeScriptingBridge& bridge = m_Bridge.emplace();
    bridge.scriptClassIsSubclassOf = [](ScriptingClassPtr a, ScriptingClassPtr b) {
        // Walks from the class itself up its bases, so a class counts as its own subclass. Derived
        // asked about Base compares Derived, then Base, and answers true; asked about Unrelated it
        // runs out of bases and answers false.
        for (FakeClass* fake = Fake(a); fake != nullptr; fake = fake->base)
        {
            if (fake == Fake(b))
                return true;
        }
        return false;
    };
    // Points into the record's string, so the name must not change while the engine holds the
    // result.
    bridge.scriptClassName = [](ScriptingClassPtr c) { return Fake(c)->name.c_str(); };
    bridge.scriptClassNamespace = [](ScriptingClassPtr c) { return Fake(c)->nameSpace.c_str(); };
    bridge.scriptClassForClassID = [this](int classID) {
        // Only the camera and the script behaviour have a script class here; other class IDs
        // answer null.
        if (classID == StandInCamera::kClassID)
            return Ptr(&cameraClass);
        return classID == StandInScriptBehaviour::kClassID ? Ptr(&behaviourBase) : nullptr;
    };
    bridge.scriptObjectClass = [](ScriptingObjectPtr object) { return reinterpret_cast<ScriptingClassPtr>(object); };
    // An object asked for its script object answers with its own address, which the
    // AddComponentWithType test compares against.
    bridge.getOrCreateScriptObject = [](Object* object) { return reinterpret_cast<ScriptingObjectPtr>(object); };
    bridge.findMoxtarScriptForClass = [](ScriptingClassPtr c) -> Object* { return Fake(c)->script; };
    bridge.findMoxtarScriptByClassName = [this](const char* name) -> Object* {
        // The first record with the name wins, and the answer is null if that record has no asset.
        for (FakeClass& fake : m_Classes)
        {
            if (fake.name == name)
                return fake.script;
        }
        return nullptr;
    };
    bridge.createMoxtarScriptForClass = [this](ScriptingClassPtr c) -> Object* {
        // Storing the new asset in the record lets the next lookup from the class find it instead
        // of creating another.
        return Fake(c)->script = NewScript(*Fake(c), 0);
    };
    bridge.getMoxtarScriptStatus = [](Object* script) { return AsScript(script).m_Status; };
    bridge.isEditorScript = [](Object* script) { return AsScript(script).m_IsEditorScript; };
    bridge.scriptClassOfScript = [](Object* script) { return AsScript(script).m_Class; };
    bridge.scriptClassFromSystemType = [](ScriptingObjectPtr type) {
        return reinterpret_cast<ScriptingClassPtr>(type);
    };
    bridge.behaviourBaseScriptClass = [this] { return Ptr(&behaviourBase); };
    bridge.callGetRequiredComponents = [](ScriptingClassPtr c) {
        std::vector<ScriptingClassPtr> required;
        for (FakeClass* fake : Fake(c)->required)
            required.push_back(Ptr(fake));
        return required;
    };
    bridge.callGetParentTypeDisallowingMultipleInclusion = [](ScriptingClassPtr c) -> ScriptingClassPtr {
        // Finds the nearest class that carries the limit, starting with the class itself. For
        // Other, which has no limit of its own, it answers its base Single.
        for (FakeClass* fake = Fake(c); fake != nullptr; fake = fake->base)
        {
            if (fake->allowedOnce)
                return Ptr(fake);
        }
        return nullptr;
    };
    bridge.behaviourScriptClass = [](Object* behaviour) { return AsBehaviour(behaviour).m_ScriptClass; };
    bridge.setBehaviourScript = [](Object* behaviour, Object* script) {
        StandInScriptBehaviour& bound = AsBehaviour(behaviour);
        // The class and the cached script object are set first, so a behaviour destroyed on the
        // last step is already fully bound. After that step the caller's pointer is dead.
        bound.m_ScriptClass = AsScript(script).m_Class;
        bound.SetCachedScriptingObject(reinterpret_cast<ScriptingObjectPtr>(bound.m_ScriptClass));
        if (Fake(bound.m_ScriptClass)->destroysBehaviourOnBind)
            ImmediateDestroyObject(behaviour, 0);
    };
    bridge.isBehaviourBeingDestroyed = [](Object* behaviour) { return AsBehaviour(behaviour).m_BeingDestroyed; };
}

// Turns the expected names into the type that Contents returns, so the two compare directly.
std::vector<std::string> Names(std::initializer_list<const char*> names)
{
    return std::vector<std::string>(names.begin(), names.end());
}
} // namespace

TEST_F(ScriptComponentTest, ScriptsThatAreNotValidBehavioursAreRefusedByStatus)
{
    GameObject& go = MakeObject("go");
    struct Case
    {
        int status;
        bool editor;
        const char* expected;
    };
    // Status -2 stands twice on purpose: with the editor flag set it is reported as an editor
    // script, without it as a class that does not derive from MoxtarBehaviour.
    const Case cases[] = {
        {-3, true,
         "Can't add script behaviour S. The scripts file name does not match the name of the class defined in the "
         "script!"},
        {-2, true,
         "Can't add script behaviour S because it is an editor script. To attach a script it needs to be outside the "
         "'Editor' folder."},
        {-5, false, "Can't add script behaviour S. The script can't be an interface!"},
        {-4, false, "Can't add script behaviour S. The script class can't be abstract!"},
        {-1, false,
         "Script S has not finished compilation yet. Please wait until compilation of the script has finished and try "
         "again."},
        {-6, false, "Can't add script behaviour S. Generic MoxtarBehaviours are not supported!"},
        {-2, false, "Can't add script behaviour S. The script needs to derive from MoxtarBehaviour!"},
    };
    for (const Case& c : cases)
    {
        // Each case defines a fresh record under the same name, because the messages quote the
        // class name.
        FakeClass& fake = DefineScript("S", nullptr, c.status);
        fake.script->m_IsEditorScript = c.editor;
        EngineString error;
        EXPECT_EQ(AddScript(go, fake, &error), nullptr);
        EXPECT_EQ(error, c.expected);
    }
    // After seven refusals the game object still has only the transform it was made with.
    EXPECT_EQ(Contents(go), Names({"Transform"}));

    // Without a script asset the class passes the script checks.
    FakeClass& unscripted = DefineClass("Loose", "Game", &behaviourBase);
    EXPECT_NE(AddScript(go, unscripted), nullptr);
}

TEST_F(ScriptComponentTest, AClassAllowedOncePerGameObjectRefusesAnotherOfItsKind)
{
    FakeClass& single = DefineScript("Single");
    // Only Single carries the limit; Derived and Other fall under it through their base.
    single.allowedOnce = true;
    FakeClass& derived = DefineScript("Derived", &single);
    FakeClass& other = DefineScript("Other", &single);

    GameObject& first = MakeObject("first");
    ASSERT_NE(AddScript(first, single), nullptr);
    EngineString error;
    EXPECT_EQ(AddScript(first, derived, &error), nullptr);
    // The component in the way is of the limiting class itself, so the message needs only one
    // sentence.
    EXPECT_EQ(error, "Can't add 'Derived' to first because a 'Single' is already added to the game object!");

    GameObject& second = MakeObject("second");
    ASSERT_NE(AddScript(second, derived), nullptr);
    EXPECT_EQ(AddScript(second, other, &error), nullptr);
    // Here the component in the way is a Derived, which does not carry the limit itself, so a
    // second line names the class that does.
    EXPECT_EQ(error, "Can't add 'Other' to second because a 'Derived' is already added to the game object!\n"
                     "A GameObject can only contain one 'Single' component");
    EXPECT_EQ(Contents(second), Names({"Transform", "Derived"}));
}

TEST_F(ScriptComponentTest, RequiredComponentsOfScriptsAreAddedFirstAndOnlyOnce)
{
    FakeClass& helper = DefineScript("Helper");
    FakeClass& unscripted = DefineClass("Unscripted", "Game", &behaviourBase);
    FakeClass& mover = DefineScript("Mover");
    // Four kinds of requirement: an engine class, a script with an asset, a script class without
    // one, and null. The last two are passed over without failing the request.
    mover.required = {&cameraClass, &helper, &unscripted, nullptr};

    GameObject& go = MakeObject("go");
    Component* added = AddScript(go, mover);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(Contents(go), Names({"Transform", "Camera", "Helper", "Mover"}));
    // The answer is the component that was asked for, not one of its requirements, which were
    // added before it.
    EXPECT_EQ(go.GetComponentAtIndex(3), added);

    // Met by what the game object has, natively and by script class.
    FakeClass& second = DefineScript("Second");
    second.required = {&cameraClass, &helper};
    ASSERT_NE(AddScript(go, second), nullptr);
    EXPECT_EQ(Contents(go), Names({"Transform", "Camera", "Helper", "Mover", "Second"}));

    // Requirements that require each other are each added once.
    FakeClass& ping = DefineScript("Ping");
    FakeClass& pong = DefineScript("Pong");
    // Following these requirements without noting what is already requested would never end. Pong
    // goes in first as the requirement of Ping, and Ping itself comes last.
    ping.required = {&pong};
    pong.required = {&ping};
    GameObject& pair = MakeObject("pair");
    ASSERT_NE(AddScript(pair, ping), nullptr);
    EXPECT_EQ(Contents(pair), Names({"Transform", "Pong", "Ping"}));
}

TEST_F(ScriptComponentTest, AnInvalidRequiredScriptRefusesTheWholeRequest)
{
    FakeClass& broken = DefineScript("Broken", nullptr, -4);
    FakeClass& user = DefineScript("User");
    // The camera is valid and stands before the broken script, so its absence afterwards shows
    // that a late failure leaves no earlier requirement behind.
    user.required = {&cameraClass, &broken};
    GameObject& go = MakeObject("go");
    EngineString error;
    EXPECT_EQ(AddScript(go, user, &error), nullptr);
    // The message names the required script that failed, not the one that was asked for.
    EXPECT_EQ(error, "Can't add script behaviour Broken. The script class can't be abstract!");
    EXPECT_EQ(Contents(go), Names({"Transform"}));
}

// Engine classes that scripts require, checked like the native requirements:
// an abstract one names its concrete classes, and one that conflicts with a
// component of the same request refuses the whole request.
TEST_F(ScriptComponentTest, RequiredEngineClassesMustBeConcreteAndFreeOfConflicts)
{
    FakeClass& renderer = DefineClass("Renderer", "OrvexEngine", nullptr);
    FakeClass& collider = DefineClass("BoxCollider", "OrvexEngine", nullptr);
    FakeClass& body2D = DefineClass("Rigidbody2D", "OrvexEngine", nullptr);
    FakeClass& drawn = DefineScript("Drawn");
    drawn.required = {&renderer};
    FakeClass& mixed = DefineScript("Mixed");
    // The game object has neither physics component, so the conflict can only arise between two
    // requirements of the same request. The message names Collider, the base class of the required
    // BoxCollider.
    mixed.required = {&collider, &body2D};
    struct Case
    {
        FakeClass* script;
        const char* expected;
    };
    const Case cases[] = {
        {&drawn, "Adding component failed. Add required component of type 'SpriteRenderer' to the game object 'go' "
                 "first."},
        {&mixed, "Can't add component 'Rigidbody2D' to go because it conflicts with the 'Collider' derived component!"},
    };
    GameObject& go = MakeObject("go");
    for (const Case& c : cases)
    {
        EngineString error;
        EXPECT_EQ(AddScript(go, *c.script, &error), nullptr) << c.script->name;
        EXPECT_EQ(error, c.expected);
    }
    EXPECT_EQ(Contents(go), Names({"Transform"}));
}

TEST_F(ScriptComponentTest, NamesThatAreNoEngineClassAddTheScriptOfThatClassName)
{
    DefineScript("Helper");
    GameObject& go = MakeObject("go");
    EXPECT_NE(AddComponentByName(go, "Helper", nullptr), nullptr);
    // Camera has no record in m_Classes, so a script lookup could not supply it; the name has to
    // resolve as an engine class.
    EXPECT_NE(AddComponentByName(go, "Camera", nullptr), nullptr);
    EngineString error;
    EXPECT_EQ(AddComponentByName(go, "Missing", &error), nullptr);
    EXPECT_EQ(error, "Can't add component because class 'Missing' doesn't exist!");
    EXPECT_EQ(Contents(go), Names({"Transform", "Helper", "Camera"}));
}

TEST_F(ScriptComponentTest, ABehaviourDestroyedWhileItsScriptIsBoundIsNotAnswered)
{
    FakeClass& fragile = DefineScript("Fragile");
    fragile.destroysBehaviourOnBind = true;
    GameObject& go = MakeObject("go");
    // The behaviour exists by the time the bridge destroys it during binding, so the request has
    // to notice the loss and answer null instead of a dead pointer.
    EXPECT_EQ(AddScript(go, fragile), nullptr);
    EXPECT_EQ(Contents(go), Names({"Transform"}));
}

TEST_F(ScriptComponentTest, AddComponentWithTypeAnswersTheScriptObjectOrReportsWhy)
{
    FakeClass& unscripted = DefineClass("Fresh", "Game", &behaviourBase);
    FakeClass& plain = DefineClass("Plain", "Game", nullptr);
    GameObject& go = MakeObject("go");
    // A type object is the class record's address under another pointer type, which
    // scriptClassFromSystemType turns back into the class.
    auto type = [](FakeClass& fake) { return reinterpret_cast<ScriptingObjectPtr>(&fake); };

    ScriptingObjectPtr camera = GameObject::AddComponentWithType(go, type(cameraClass));
    // The camera has no script of its own, so the bridge answers with the component's address as
    // its script object.
    EXPECT_EQ(camera, reinterpret_cast<ScriptingObjectPtr>(go.FindComponentByExactClassID(StandInCamera::kClassID)));
    // A behaviour class without a script asset gets one.
    EXPECT_NE(GameObject::AddComponentWithType(go, type(unscripted)), nullptr);
    // The asset was created through createMoxtarScriptForClass, which stored it in the record. As
    // a mere requirement such a class was passed over in the earlier test.
    ASSERT_NE(unscripted.script, nullptr);
    EXPECT_EQ(Contents(go), Names({"Transform", "Camera", "Fresh"}));

    struct Case
    {
        ScriptingObjectPtr type;
        const char* expected;
    };
    // The last case depends on the camera added above: the same request that succeeded then is now
    // refused as a duplicate.
    const Case cases[] = {
        {nullptr, "AddComponent asking for invalid type"},
        {type(plain), "AddComponent asking for \"Plain\" which is not a Orvex engine type."},
        {type(cameraClass),
         "Can't add component 'Camera' to go because such a component is already added to the game object!"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case keeps a message of an earlier case from satisfying a later
        // check.
        LogCapture console;
        EXPECT_EQ(GameObject::AddComponentWithType(go, c.type), nullptr);
        EXPECT_TRUE(console.Contains(c.expected)) << c.expected;
    }
    EXPECT_EQ(go.GetComponentCount(), 3);
}

TEST_F(ScriptComponentTest, ComponentsAreFoundByScriptClassIncludingBaseClasses)
{
    FakeClass& base = DefineScript("Base");
    FakeClass& derived = DefineScript("Derived", &base);
    FakeClass& unrelated = DefineScript("Unrelated");
    GameObject& go = MakeObject("go");
    // The camera is added before the behaviour, which decides the lookup by Behaviour further
    // down.
    Component* camera = AddComponentByName(go, "Camera", nullptr);
    Component* behaviour = AddScript(go, derived);

    EXPECT_TRUE(IsComponentOfScriptClass(*behaviour, Ptr(&base)));
    EXPECT_FALSE(IsComponentOfScriptClass(*behaviour, Ptr(&unrelated)));
    EXPECT_TRUE(IsComponentOfScriptClass(*camera, Ptr(&cameraClass)));
    // The lookup passes the asset of Base, and the Derived component matches through its base
    // chain.
    EXPECT_EQ(FindComponentOfClassOrScript(go, StandInScriptBehaviour::kClassID, base.script), behaviour);
    EXPECT_EQ(FindComponentOfClassOrScript(go, StandInScriptBehaviour::kClassID, unrelated.script), nullptr);
    // A script behaviour is present, but without a script to match the lookup for that class
    // answers null.
    EXPECT_EQ(FindComponentOfClassOrScript(go, StandInScriptBehaviour::kClassID, nullptr), nullptr);
    // For another class ID no script is needed. The camera and the script behaviour both qualify
    // as a Behaviour, and the camera comes first.
    EXPECT_EQ(FindComponentOfClassOrScript(go, Behaviour::kClassID, nullptr), camera);
    // The text joins the game object's name with the namespace and name of the script class, not
    // the name of the native class.
    EXPECT_EQ(ObjectToString(behaviour), "go (Game.Derived)");
}

TEST_F(ScriptComponentTest, AScriptDestroyingItsBehaviourFromOnDestroyIsRefusedAndItGoesOnce)
{
    FakeClass& fake = DefineScript("SelfDestroying");
    GameObject& go = MakeObject("go");
    Component* behaviour = AddScript(go, fake);
    // Taken beforehand, because the pointer may not be used once the behaviour is destroyed.
    const InstanceID id = behaviour->GetInstanceID();
    // The hook is a plain function pointer, so the lambda cannot capture and works on the
    // behaviour it is given. By the time it runs, WillDestroyGameObject has set m_BeingDestroyed,
    // and the nested call is refused with the logged message.
    gScriptOnDestroy = [](StandInScriptBehaviour& self) { ImmediateDestroyObject(&self, 0); };
    LogCapture console;
    ImmediateDestroyObject(behaviour, 0);
    EXPECT_TRUE(console.Contains("Destroying object multiple times. Don't use DestroyImmediate on the same object in "
                                 "OnDisable or OnDestroy."));
    // The refused inner call does not stop the outer one, which still removes the behaviour from
    // the game object.
    EXPECT_EQ(FindLiveObject(id), nullptr);
    EXPECT_EQ(Contents(go), Names({"Transform"}));
}
