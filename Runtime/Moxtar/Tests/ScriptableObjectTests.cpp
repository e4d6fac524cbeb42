/*
 * Checks script objects that are backed by a behaviour without a game object. There are three ways
 * to make one: from a type, from the name of a script asset, and by binding an object that script
 * code has already made with new. A successful creation binds both sides and sends Awake and
 * OnEnable before it returns. A refused creation returns null, and where a name was given it
 * leaves one message in the console. The last test swaps the scripting bridge for a fake and has
 * to install the real one again at the end.
 */
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/ScriptingRuntimeBridge.h"
#include "Runtime/Moxtar/Tests/BehaviourTestScripts.h"
#include "TestSupport/FakeScriptingBridge.h"

#include <string>
#include <vector>

namespace ScriptableObjectTests
{
using namespace BehaviourScripts;
using Moxtar::TypeOf;

namespace
{
using Strings = std::vector<std::string>;

class ScriptableObjectTest : public BehaviourTest
{
protected:
    // The behaviour the script object is bound to; destroyed after the test.
    ::MoxtarBehaviour* BehaviourOf(ScriptObject* object)
    {
        // Gives null both for an unbound script object and for one bound to another kind of native
        // object, so callers test the result.
        auto* behaviour = dynamic_cast<::MoxtarBehaviour*>(ScriptObjectCachedPtr(object));
        // The ID is stored and not the pointer, because a test may destroy the behaviour itself
        // before the fixture gets to it.
        if (behaviour != nullptr)
            m_Objects.push_back(behaviour->GetInstanceID());
        return behaviour;
    }
};

TEST_F(ScriptableObjectTest, FromATypeMakesABehaviourWithoutGameObjectThatAwakesAndEnablesAtOnce)
{
    ScriptObject* created = CreateScriptableObjectFromType(ScriptClassTypeObject(TypeOf<Settings>()));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(ScriptObjectClass(created), TypeOf<Settings>());
    // Shows that the script constructor has run, not only that memory for the object was
    // allocated.
    EXPECT_TRUE(static_cast<Settings*>(created)->m_Constructed);
    ::MoxtarBehaviour* behaviour = BehaviourOf(created);
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(behaviour->GetGameObjectPtr(), nullptr);
    EXPECT_EQ(ScriptObjectInstanceID(created), behaviour->GetInstanceID());
    EXPECT_EQ(behaviour->GetMemoryLabel(), kMemBaseObject);
    EXPECT_EQ(behaviour->GetScriptType(), kScriptTypeScriptableObject);
    // No frame is run in this test, so both messages must have been sent from within the creation
    // call.
    EXPECT_EQ(TakeLog(), (Strings{"Awake", "OnEnable"}));

    // Named without a game object.
    behaviour->SetName("Config");
    EXPECT_STREQ(behaviour->GetName(), "Config");

    EXPECT_EQ(CreateScriptableObjectFromType(nullptr), nullptr);
}

TEST_F(ScriptableObjectTest, DestroyingOneSendsDisableThenDestroy)
{
    ScriptObject* created = CreateScriptableObjectFromType(ScriptClassTypeObject(TypeOf<Settings>()));
    ASSERT_NE(BehaviourOf(created), nullptr);
    // Drops the Awake and OnEnable of the creation, so that the log below holds the destruction
    // alone.
    TakeLog();
    ImmediateDestroyObject(ScriptObjectCachedPtr(created), 0);
    EXPECT_EQ(TakeLog(), (Strings{"OnDisable", "OnDestroy"}));
    // The script object outlives its behaviour and must no longer point at it.
    EXPECT_EQ(ScriptObjectCachedPtr(created), nullptr);
}

TEST_F(ScriptableObjectTest, FromANameTakesTheScriptOfThatName)
{
    // The lookup by name goes through script assets, so both classes need one. Recorder is then
    // found, but refused because it is not a scriptable object.
    CreateMoxtarScriptForClass(TypeOf<Settings>());
    CreateMoxtarScriptForClass(TypeOf<Recorder>());
    ScriptObject* created = CreateScriptableObjectFromName("Settings");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(ScriptObjectClass(created), TypeOf<Settings>());
    ASSERT_NE(BehaviourOf(created), nullptr);

    EXPECT_EQ(CreateScriptableObjectFromName("Recorder"), nullptr);
    EXPECT_EQ(m_Console.Count("Instance of Recorder couldn't be created. The the script class needs to derive from "
                              "ScriptableObject."),
              1)
        << m_Console.Text();
}

TEST_F(ScriptableObjectTest, MadeWithNewWarnsOnceAndBindsTheObjectItself)
{
    ScriptObject* made = ScriptObjectNew(TypeOf<Settings>());
    // The behaviour is bound to the object passed in; no second script object is made for it.
    CreateScriptableObjectForNew(made);
    ::MoxtarBehaviour* behaviour = BehaviourOf(made);
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(ScriptObjectInstanceID(made), behaviour->GetInstanceID());
    EXPECT_EQ(behaviour->GetCachedScriptingObject(), ToBridge(made));
    EXPECT_EQ(TakeLog(), (Strings{"Awake", "OnEnable"}));

    // The object is already bound at this point, so this second call must not add another warning.
    CreateScriptableObjectForNew(made);
    EXPECT_EQ(m_Console.Count("BehaviourTests.Settings must be instantiated using the ScriptableObject.CreateInstance "
                              "method instead of new Settings."),
              1)
        << m_Console.Text();
}

// The refusals are decided from the script asset alone; the fake gives the
// answers no real asset can (a scriptable-object asset without a class).
TEST_F(ScriptableObjectTest, FromANameNeedsAScriptableObjectScriptWithACompiledClass)
{
    struct Case
    {
        const char* name;
        int status;
        ScriptClass* klass;
        const char* error;
    };
    // Each row has one thing wrong. The name Missing is unknown to the fake although its status
    // and class would pass; status 0 marks a script that is not a scriptable object; the last row
    // has the right status but no class.
    const Case refused[] = {
        {"Missing", 1, TypeOf<Settings>(),
         "Instance of Missing couldn't be created because there is no script with that name."},
        {"Settings", 0, TypeOf<Settings>(),
         "Instance of Settings couldn't be created. The the script class needs to derive from ScriptableObject."},
        {"Settings", 1, nullptr,
         "Instance of Settings couldn't be created. All script needs to successfully compile first!"},
    };
    // Only serves as a non-null asset to be found; its status and class come from the fake.
    ScopedObject<EditorExtension> script;
    for (const Case& test : refused)
    {
        FakeScriptingBridge bridge;
        bridge.findMoxtarScriptByClassName = [&](const char* name) -> Object* {
            return std::string(name) == "Settings" ? script.object : nullptr;
        };
        bridge.getMoxtarScriptStatus = [&](Object*) { return test.status; };
        bridge.scriptClassOfScript = [&](Object*) { return ToBridge(test.klass); };
        // Emptied for each row, so the count of 1 can't include a message from an earlier one.
        m_Console.Clear();
        EXPECT_EQ(CreateScriptableObjectFromName(test.name), nullptr) << test.error;
        EXPECT_EQ(m_Console.Count(test.error), 1) << m_Console.Text();
    }
    // The fakes ended with the loop, so the real bridge has to be back in place for whatever runs
    // after the test body.
    InstallScriptingBridge();
}
} // namespace
} // namespace ScriptableObjectTests
