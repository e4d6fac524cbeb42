/*
 * Tests the bridge through which the engine reaches the script runtime, using script classes made
 * in C++ for the purpose. Each test gets the bridge from GetScriptingBridge and compares its
 * answers with what the runtime's own functions and type objects say. Receiver keeps what a static
 * call gave it, and Holder objects form a chain for the liveness walk. Those records are static or
 * global and outlive a test, so a test resets what it counts before it starts.
 */
#include "Runtime/Moxtar/ScriptingRuntimeBridge.h"
#include "Runtime/Moxtar/Tests/BridgeTestScripts.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <string>
#include <vector>

namespace ScriptingRuntimeBridgeTests
{
using namespace BridgeScripts;

namespace
{
// A script class with a static method that remembers what it was given.
class Receiver : public System::Object
{
public:
    static void Receive(System::Object* value)
    {
        ++s_Calls;
        s_Received = value;
    }
    static inline int s_Calls = 0;
    static inline System::Object* s_Received = nullptr;
};
// The three names here are the ones the static method test passes to InvokeStaticMethodWithObject,
// so they must stay in step with it.
const auto s_Receiver = Moxtar::ClassBuilder<Receiver>("OrvexEngine.dll", "RuntimeBridgeTests", "Receiver")
                            .Method<&Receiver::Receive>("Receive");

// A script object that holds another, for the liveness walk.
class Holder : public System::Object
{
public:
    System::Object* m_Held = nullptr;
};
// The walk test reaches the inner object through m_Held alone, so the field has to be described to
// the runtime along with the class.
const auto s_Holder =
    Moxtar::ClassBuilder<Holder>("OrvexEngine.dll", "RuntimeBridgeTests", "Holder").Field("m_Held", &Holder::m_Held);

// Kept outside the test because the callbacks that fill them capture nothing.
std::vector<std::string> gLivenessEvents;
std::vector<ScriptingObjectPtr> gReported;

class RuntimeBridge : public BridgeTest
{
};

TEST_F(RuntimeBridge, InstalledWhenTheRuntimeStartsAndAnsweringFromIt)
{
    ScriptingBridge& bridge = GetScriptingBridge();
    ASSERT_NE(dynamic_cast<ScriptingRuntimeBridge*>(&bridge), nullptr);
    ScriptObject* object = ScriptObjectNew(Moxtar::TypeOf<Calls>());
    uint32_t handle = bridge.ScriptGCHandleNew(reinterpret_cast<ScriptingObjectPtr>(object));
    // The handle was made through the bridge and is read with the runtime's own function, which
    // shows that both use the same handles.
    EXPECT_EQ(ScriptGCHandleTarget(handle), object);
    EXPECT_STREQ(bridge.ScriptClassName(bridge.ScriptObjectClass(reinterpret_cast<ScriptingObjectPtr>(object))),
                 "Calls");
    bridge.ScriptGCHandleFree(handle);
}

TEST_F(RuntimeBridge, StaticMethodReceivesTheScriptObjectOfTheEngineObject)
{
    ScriptingBridge& bridge = GetScriptingBridge();
    ScopedObject<EditorExtension> engineObject;
    Receiver::s_Calls = 0;

    bridge.InvokeStaticMethodWithObject("OrvexEngine.dll", "RuntimeBridgeTests", "Receiver", "Receive",
                                        engineObject.object);
    EXPECT_EQ(Receiver::s_Calls, 1);
    ASSERT_NE(Receiver::s_Received, nullptr);
    EXPECT_EQ(reinterpret_cast<ScriptingObjectPtr>(Receiver::s_Received), engineObject->GetCachedScriptingObject());

    // A method the script code does not define is not called, and nothing fails.
    bridge.InvokeStaticMethodWithObject("OrvexEngine.dll", "RuntimeBridgeTests", "Receiver", "Missing",
                                        engineObject.object);
    bridge.InvokeStaticMethodWithObject("OrvexEngine.dll", "RuntimeBridgeTests", "Nobody", "Receive",
                                        engineObject.object);
    // Still one: neither the unknown method nor the unknown class reached Receive.
    EXPECT_EQ(Receiver::s_Calls, 1);
}

TEST_F(RuntimeBridge, AnswersTheClassOfAClassIDAndOfATypeObject)
{
    ScriptingBridge& bridge = GetScriptingBridge();
    EXPECT_EQ(bridge.ScriptClassForClassID(ClassID::Transform),
              reinterpret_cast<ScriptingClassPtr>(Moxtar::TypeOf<EngineTransform>()));
    // Goes from class to type object with the runtime's function and back through the bridge, and
    // must end at the same class.
    ScriptObject* type = ScriptClassTypeObject(Moxtar::TypeOf<Calls>());
    EXPECT_EQ(bridge.ScriptClassFromSystemType(reinterpret_cast<ScriptingObjectPtr>(type)),
              reinterpret_cast<ScriptingClassPtr>(Moxtar::TypeOf<Calls>()));
}

TEST_F(RuntimeBridge, LivenessWalkStopsTheWorldFirstAndReportsObjectsOfTheFilterClass)
{
    ScriptingBridge& bridge = GetScriptingBridge();
    gLivenessEvents.clear();
    gReported.clear();
    auto* outer = static_cast<Holder*>(Moxtar::TypeOf<Holder>()->CreateInstance());
    auto* inner = static_cast<Holder*>(Moxtar::TypeOf<Holder>()->CreateInstance());
    outer->m_Held = inner;
    // The chain is outer, inner, string. The string can be reached but is not of the filter class,
    // so two objects are expected and not three.
    inner->m_Held = reinterpret_cast<System::Object*>(ScriptStringNew("not a holder"));
    int userData = 0;

    ScriptLivenessState* state = bridge.ScriptLivenessBegin(
        reinterpret_cast<ScriptingClassPtr>(Moxtar::TypeOf<Holder>()), 8,
        [](ScriptingObjectPtr* objects, int count, void* data) {
            // Reading the zero back through the pointer checks that userData is handed on to the
            // callback.
            EXPECT_EQ(*static_cast<int*>(data), 0);
            // Appending gives the same result whether the objects come in one call or in several.
            gReported.insert(gReported.end(), objects, objects + count);
        },
        &userData, [] { gLivenessEvents.push_back("stopped"); }, [] { gLivenessEvents.push_back("started"); });
    // The world must already be stopped when Begin returns, and must stay stopped until End.
    EXPECT_EQ(gLivenessEvents, std::vector<std::string>{"stopped"});
    ScriptLivenessFromRoot(outer, state);
    bridge.ScriptLivenessEnd(state);

    EXPECT_EQ(gLivenessEvents, (std::vector<std::string>{"stopped", "started"}));
    // Stops the test on a wrong count, since the lines below index both entries.
    ASSERT_EQ(gReported.size(), 2u);
    EXPECT_EQ(reinterpret_cast<Holder*>(gReported[0]), outer);
    EXPECT_EQ(reinterpret_cast<Holder*>(gReported[1]), inner);
}
} // namespace
} // namespace ScriptingRuntimeBridgeTests
