#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/Tests/BridgeTestScripts.h"
#include "TestSupport/FakeScriptingBridge.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <optional>
#include <string>
#include <vector>

using namespace BridgeScripts;
using Moxtar::TypeOf;

namespace
{
class Settings : public System::Object
{
public:
    void _ctor() { m_Constructed = true; }
    int32_t m_InstanceID;
    void* m_CachedPtr;
    bool m_Constructed;
};
const auto s_Settings = Moxtar::ClassBuilder<Settings>("Game.dll", "Tests", "Settings").Constructor<&Settings::_ctor>();

// Script-backed behaviours are not part of the bridge yet: the fake attaches
// scripts to the stand-in behaviour as they will (binding the script object
// and running its constructor) and knows the script assets; binding itself
// is the bridge's.
class ScriptableObjectTest : public BridgeTest
{
protected:
    struct ScriptAsset
    {
        int status;
        ScriptClass* klass;
    };

    void SetUp() override
    {
        BridgeTest::SetUp();
        FakeScriptingBridge& bridge = m_Bridge.emplace();
        bridge.scriptGCHandleNew = [](ScriptingObjectPtr object) { return ScriptGCHandleNew(FromBridge(object)); };
        bridge.scriptGCHandleFree = [](uint32_t handle) { ScriptGCHandleFree(handle); };
        bridge.setScriptObjectCachedPtr = [](ScriptingObjectPtr object, Object* native) {
            SetScriptObjectCachedPtr(FromBridge(object), native);
        };
        bridge.setScriptObjectInstanceID = [](ScriptingObjectPtr object, int id) {
            SetScriptObjectInstanceID(FromBridge(object), id);
        };
        bridge.setBehaviourScriptClass = [](Object* behaviour, ScriptingClassPtr klass) {
            ScriptObject* object = ScriptObjectNew(reinterpret_cast<ScriptClass*>(klass));
            ScriptObjectRunConstructor(BindScriptObject(object, behaviour));
        };
        bridge.createScriptInstance = [](Object* behaviour, ScriptingClassPtr, ScriptingObjectPtr existing, Object*) {
            BindScriptObject(FromBridge(existing), behaviour);
        };
        bridge.findMoxtarScriptByClassName = [this](const char* name) -> Object* {
            return std::string(name) == "Settings" ? m_Script.object : nullptr;
        };
        bridge.getMoxtarScriptStatus = [this](Object*) { return m_Asset.status; };
        bridge.scriptClassOfScript = [this](Object*) { return reinterpret_cast<ScriptingClassPtr>(m_Asset.klass); };
        bridge.setBehaviourScript = [this](Object* behaviour, Object*) {
            m_Bridge->setBehaviourScriptClass(behaviour, reinterpret_cast<ScriptingClassPtr>(m_Asset.klass));
        };
    }
    void TearDown() override
    {
        for (ScriptObject* created : m_Created)
            DeleteObject(ScriptObjectCachedPtr(created));
        m_Bridge.reset();
        BridgeTest::TearDown();
    }

    // The behaviour the script object is bound to, kept for destruction.
    ScriptBehaviourStandIn* BehaviourOf(ScriptObject* object)
    {
        m_Created.push_back(object);
        return dynamic_cast<ScriptBehaviourStandIn*>(ScriptObjectCachedPtr(object));
    }

    std::optional<FakeScriptingBridge> m_Bridge;
    // The one script asset there is, of class name "Settings".
    ScriptAsset m_Asset = {1, TypeOf<Settings>()};
    ScopedObject<EditorExtension> m_Script;
    std::vector<ScriptObject*> m_Created;
};

TEST_F(ScriptableObjectTest, FromATypeMakesABehaviourWithoutGameObjectBoundToANewConstructedObject)
{
    ScriptObject* created = CreateScriptableObjectFromType(ScriptClassTypeObject(TypeOf<Settings>()));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(ScriptObjectClass(created), TypeOf<Settings>());
    EXPECT_TRUE(static_cast<Settings*>(created)->m_Constructed);
    ScriptBehaviourStandIn* behaviour = BehaviourOf(created);
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(ScriptObjectInstanceID(created), behaviour->GetInstanceID());
    EXPECT_NE(behaviour->GetInstanceID(), 0);
    EXPECT_EQ(behaviour->m_Steps, "Reset;Defaults;Awake 4;");
    EXPECT_EQ(behaviour->GetMemoryLabel(), kMemBaseObject);

    EXPECT_EQ(CreateScriptableObjectFromType(nullptr), nullptr);
}

TEST_F(ScriptableObjectTest, FromANameNeedsAScriptableObjectScriptWithACompiledClass)
{
    struct Case
    {
        const char* name;
        ScriptAsset asset;
        const char* error;
    };
    const Case refused[] = {
        {"Missing",
         {1, TypeOf<Settings>()},
         "Instance of Missing couldn't be created because there is no script with "
         "that name."},
        {"Settings",
         {0, TypeOf<Settings>()},
         "Instance of Settings couldn't be created. The the script class needs "
         "to derive from ScriptableObject."},
        {"Settings",
         {1, nullptr},
         "Instance of Settings couldn't be created. All script needs to successfully "
         "compile first!"},
    };
    for (const Case& test : refused)
    {
        m_Asset = test.asset;
        m_Console.Clear();
        EXPECT_EQ(CreateScriptableObjectFromName(test.name), nullptr) << test.error;
        EXPECT_EQ(m_Console.Count(test.error), 1) << m_Console.Text();
    }

    m_Asset = {1, TypeOf<Settings>()};
    ScriptObject* created = CreateScriptableObjectFromName("Settings");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(ScriptObjectClass(created), TypeOf<Settings>());
    ASSERT_NE(BehaviourOf(created), nullptr);
}

TEST_F(ScriptableObjectTest, MadeWithNewWarnsOnceAndBindsTheObjectItself)
{
    ScriptObject* made = ScriptObjectNew(TypeOf<Settings>());
    CreateScriptableObjectForNew(made);
    ScriptBehaviourStandIn* behaviour = BehaviourOf(made);
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(ScriptObjectInstanceID(made), behaviour->GetInstanceID());
    EXPECT_EQ(behaviour->GetCachedScriptingObject(), ToBridge(made));
    EXPECT_EQ(behaviour->m_Steps, "Reset;Defaults;Awake 4;");

    CreateScriptableObjectForNew(made);
    EXPECT_EQ(m_Console.Count("Tests.Settings must be instantiated using the ScriptableObject.CreateInstance method "
                              "instead of new Settings."),
              1)
        << m_Console.Text();
}
} // namespace
