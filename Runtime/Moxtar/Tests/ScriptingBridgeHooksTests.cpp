/*
 * Checks two entries of the gScriptingBridge function table: calling a static script method with
 * the script object of an engine object, and walking script objects for liveness. The script
 * classes are registered by namespace-scope builders, so they are in place before a test body
 * runs. The hook is a plain function and the walk's callbacks capture nothing, so results travel
 * through statics and globals that each test resets before the calls it judges.
 */
#include "Runtime/Moxtar/ScriptingBridgeInterface.h"
#include "Runtime/Moxtar/Tests/BridgeTestScripts.h"

#include <string>
#include <vector>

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
const auto s_Receiver = Moxtar::ClassBuilder<Receiver>("OrvexEngine.dll", "BridgeHookTests", "Receiver")
                            .Method<&Receiver::Receive>("Receive");

// A script object that holds another, for the liveness walk.
class Holder : public System::Object
{
public:
    System::Object* m_Held = nullptr;
};
const auto s_Holder =
    Moxtar::ClassBuilder<Holder>("OrvexEngine.dll", "BridgeHookTests", "Holder").Field("m_Held", &Holder::m_Held);

std::vector<std::string> gLivenessEvents;
std::vector<ScriptingObjectPtr> gReported;

// Returned by the hook below for whatever engine object it is asked about, so a test sets this
// before it invokes anything through the bridge.
ScriptObject* gBoundScriptObject = nullptr;
ScriptObject* BoundScriptObject(Object*)
{
    return gBoundScriptObject;
}

class BridgeHooks : public BridgeTest
{
};

TEST_F(BridgeHooks, StaticMethodReceivesTheScriptObjectOfTheEngineObject)
{
    ASSERT_NE(gScriptingBridge.InvokeStaticMethodWithObject, nullptr);
    gBoundScriptObject = ScriptStringNew("bound");
    SetGetOrCreateScriptObjectHook(BoundScriptObject);
    // The hook never reads its argument, so the address of an int is enough to stand for an engine
    // object.
    int engineObject = 0;
    Object* native = reinterpret_cast<Object*>(&engineObject);
    Receiver::s_Calls = 0;

    gScriptingBridge.InvokeStaticMethodWithObject("OrvexEngine.dll", "BridgeHookTests", "Receiver", "Receive", native);
    EXPECT_EQ(Receiver::s_Calls, 1);
    EXPECT_EQ(reinterpret_cast<ScriptObject*>(Receiver::s_Received), gBoundScriptObject);

    // A method the script code does not define is not called, and nothing fails.
    gScriptingBridge.InvokeStaticMethodWithObject("OrvexEngine.dll", "BridgeHookTests", "Receiver", "Missing", native);
    gScriptingBridge.InvokeStaticMethodWithObject("OrvexEngine.dll", "BridgeHookTests", "Nobody", "Receive", native);
    EXPECT_EQ(Receiver::s_Calls, 1);
    // The hook is global state and would otherwise still hand out this test's string in later
    // tests.
    SetGetOrCreateScriptObjectHook(nullptr);
}
TEST_F(BridgeHooks, LivenessWalkStopsTheWorldFirstAndReportsObjectsOfTheFilterClass)
{
    ASSERT_NE(gScriptingBridge.ScriptLivenessBegin, nullptr);
    gLivenessEvents.clear();
    gReported.clear();
    auto* outer = static_cast<Holder*>(Moxtar::TypeOf<Holder>()->CreateInstance());
    auto* inner = static_cast<Holder*>(Moxtar::TypeOf<Holder>()->CreateInstance());
    outer->m_Held = inner;
    // The chain is outer, inner, string. The string is reachable but is no Holder, so two reports
    // are expected below, not three.
    inner->m_Held = reinterpret_cast<System::Object*>(ScriptStringNew("not a holder"));
    int userData = 0;

    ScriptLivenessState* state = gScriptingBridge.ScriptLivenessBegin(
        reinterpret_cast<ScriptingClassPtr>(Moxtar::TypeOf<Holder>()), 8,
        [](ScriptingObjectPtr* objects, int count, void* data) {
            EXPECT_EQ(*static_cast<int*>(data), 0);
            gReported.insert(gReported.end(), objects, objects + count);
        },
        &userData, [] { gLivenessEvents.push_back("stopped"); }, [] { gLivenessEvents.push_back("started"); });
    // Begin alone must have stopped the world, and the start callback must wait until End.
    EXPECT_EQ(gLivenessEvents, std::vector<std::string>{"stopped"});
    gScriptingBridge.ScriptLivenessFromRoot(reinterpret_cast<ScriptingObjectPtr>(outer), state);
    gScriptingBridge.ScriptLivenessEnd(state);

    EXPECT_EQ(gLivenessEvents, (std::vector<std::string>{"stopped", "started"}));
    ASSERT_EQ(gReported.size(), 2u);
    EXPECT_EQ(reinterpret_cast<Holder*>(gReported[0]), outer);
    EXPECT_EQ(reinterpret_cast<Holder*>(gReported[1]), inner);
}
} // namespace
