#include "Runtime/Moxtar/InternalCallRegistry.h"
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
} // namespace
