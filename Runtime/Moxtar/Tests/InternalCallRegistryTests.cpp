#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptingBridgeInterface.h"
#include "Runtime/Moxtar/Tests/BridgeTestScripts.h"

using namespace BridgeScripts;

namespace
{
class InternalCalls : public BridgeTest
{
};

void Destroy() {}
void DestroyImmediate() {}
void Replacement() {}

TEST_F(InternalCalls, WrapperNamesWithParameterListsFindTheRegisteredName)
{
    RegisterInternalCall("OrvexEngine.Object::Destroy", reinterpret_cast<const void*>(&Destroy));
    RegisterInternalCall("OrvexEngine.Object::DestroyImmediate", reinterpret_cast<const void*>(&DestroyImmediate));
    const void* destroy = reinterpret_cast<const void*>(&Destroy);
    EXPECT_EQ(ResolveInternalCall("OrvexEngine.Object::Destroy(OrvexEngine.Object,System.Single)"), destroy);
    EXPECT_EQ(ResolveInternalCall("OrvexEngine.Object::Destroy(OrvexEngine.Object)"), destroy);
    EXPECT_EQ(ResolveInternalCall("OrvexEngine.Object::Destroy"), destroy);
    EXPECT_EQ(ResolveInternalCall("OrvexEngine.Object::DestroyImmediate(OrvexEngine.Object,System.Boolean)"),
              reinterpret_cast<const void*>(&DestroyImmediate));
    EXPECT_EQ(ResolveInternalCall("OrvexEngine.Object::Destroyed(OrvexEngine.Object)"), nullptr);
    EXPECT_EQ(ResolveInternalCall("OrvexEngine.Object::Dest"), nullptr);
}

TEST_F(InternalCalls, WholeNameIsTriedFirst)
{
    RegisterInternalCall("OrvexEngine.Transform::Move", reinterpret_cast<const void*>(&Destroy));
    RegisterInternalCall("OrvexEngine.Transform::Move(System.Single)", reinterpret_cast<const void*>(&Replacement));
    EXPECT_EQ(ResolveInternalCall("OrvexEngine.Transform::Move(System.Single)"),
              reinterpret_cast<const void*>(&Replacement));
    EXPECT_EQ(ResolveInternalCall("OrvexEngine.Transform::Move(System.Int32)"),
              reinterpret_cast<const void*>(&Destroy));
}

TEST_F(InternalCalls, LaterRegistrationReplacesTheFunction)
{
    RegisterInternalCall("OrvexEngine.Time::get_time", reinterpret_cast<const void*>(&Destroy));
    RegisterInternalCall("OrvexEngine.Time::get_time", reinterpret_cast<const void*>(&Replacement));
    EXPECT_EQ(ResolveInternalCall("OrvexEngine.Time::get_time()"), reinterpret_cast<const void*>(&Replacement));
}
TEST_F(InternalCalls, CoreRegistersThroughTheBridgeHooksOnceTheRuntimeRuns)
{
    ASSERT_NE(gScriptingBridge.RegisterInternalCall, nullptr);
    gScriptingBridge.RegisterInternalCall("OrvexEngine.Component::get_transform", &Replacement);
    EXPECT_EQ(ResolveInternalCall("OrvexEngine.Component::get_transform()"),
              reinterpret_cast<const void*>(&Replacement));
    ScriptingObjectPtr object =
        gScriptingBridge.ScriptObjectNew(reinterpret_cast<ScriptingClassPtr>(Moxtar::TypeOf<Calls>()));
    uint32_t handle = gScriptingBridge.ScriptGCHandleNew(object);
    EXPECT_EQ(ScriptGCHandleTarget(handle), reinterpret_cast<ScriptObject*>(object));
    EXPECT_STREQ(gScriptingBridge.ScriptClassName(gScriptingBridge.ScriptObjectClass(object)), "Calls");
    gScriptingBridge.ScriptGCHandleFree(handle);
}
} // namespace
