#include "Runtime/Moxtar/ScriptingBridgeInterface.h"
#include "Runtime/Moxtar/Tests/BridgeTestScripts.h"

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
    int engineObject = 0;
    Object* native = reinterpret_cast<Object*>(&engineObject);
    Receiver::s_Calls = 0;

    gScriptingBridge.InvokeStaticMethodWithObject("OrvexEngine.dll", "BridgeHookTests", "Receiver", "Receive",
                                                  native);
    EXPECT_EQ(Receiver::s_Calls, 1);
    EXPECT_EQ(reinterpret_cast<ScriptObject*>(Receiver::s_Received), gBoundScriptObject);

    // A method the script code does not define is not called, and nothing fails.
    gScriptingBridge.InvokeStaticMethodWithObject("OrvexEngine.dll", "BridgeHookTests", "Receiver", "Missing",
                                                  native);
    gScriptingBridge.InvokeStaticMethodWithObject("OrvexEngine.dll", "BridgeHookTests", "Nobody", "Receive",
                                                  native);
    EXPECT_EQ(Receiver::s_Calls, 1);
    SetGetOrCreateScriptObjectHook(nullptr);
}
} // namespace
