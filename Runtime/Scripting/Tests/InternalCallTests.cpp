/*
 * Exercises the path from a native's full name to the function behind it. Registration puts
 * functions into a process-wide registry, a wrapper looks its name up on the first call and keeps
 * the pointer in a slot, and a name that resolves to nothing ends the process with a report.
 * Registrations outlive the test that makes them, so the slot test uses a name of its own.
 */
#include "Managed/OrvexEngine/Values/InternalCall.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptingNatives.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
int First()
{
    return 1;
}
int Second()
{
    return 2;
}

TEST(InternalCallWrapper, ResolvesItsFullNameOnceIntoItsSlot)
{
    RegisterInternalCalls({{"ScriptingTests.Slot::Get", &First}});
    // The lookup carries a parameter list and the registration does not, yet they match. Both uses
    // of this lambda go through one template instantiation, hence one slot.
    auto call = [] { return OrvexEngine::InternalCall<"ScriptingTests.Slot::Get(System.Int32&)", int()>()(); };
    EXPECT_EQ(call(), 1);
    // A later registration under the name no longer reaches a resolved slot.
    RegisterInternalCalls({{"ScriptingTests.Slot::Get", &Second}});
    EXPECT_EQ(call(), 1);
    // A direct lookup sees the newer function, so the 1 above came from the slot and not from a
    // refused registration.
    EXPECT_EQ(ResolveInternalCall("ScriptingTests.Slot::Get(System.Int32&)"), reinterpret_cast<const void*>(&Second));
    // A member that declares the native with another signature shares the slot.
    auto otherForm = [] { return OrvexEngine::InternalCall<"ScriptingTests.Slot::Get(System.Int32&)", long()>(); };
    // Only addresses are compared, since calling an int function as one that returns long would be
    // undefined. A slot of its own would have resolved to Second by now.
    EXPECT_EQ(reinterpret_cast<const void*>(otherForm()), reinterpret_cast<const void*>(&First));
}

// Kept outside the death test because the preprocessor would split the macro's arguments at the
// comma in the template argument list.
void CallMissing()
{
    OrvexEngine::InternalCall<"OrvexEngine.Missing::Call(System.Single)", void(float)>()(1.0f);
}

TEST(InternalCallWrapper, AnUnregisteredCallIsAFatalReportNamingIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The log prints to standard output; the death test reads standard error.
    EXPECT_DEATH(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            CallMissing();
        },
        "Internal call not found: OrvexEngine\\.Missing::Call\\(System\\.Single\\)");
}

TEST(InternalCallWrapper, TheEngineRegistersTheCoreCallsUnderTheirShortNames)
{
    RegisterAllInternalCalls();
    for (const char* name : {"OrvexEngine.Object::Destroy(OrvexEngine.Object,System.Single)",
                             "OrvexEngine.Transform::INTERNAL_get_position(OrvexEngine.Vector3&)",
                             "OrvexEngine.GameObject::Internal_CreateGameObject(OrvexEngine.GameObject,System.String)",
                             "OrvexEngine.Debug::Internal_Log(System.Int32,System.String,OrvexEngine.Object)",
                             "OrvexEngine.Advertisements.OrvexAdsInternal::CanShowAds(System.String)"})
        EXPECT_NE(ResolveInternalCall(name), nullptr) << name;
}
} // namespace
