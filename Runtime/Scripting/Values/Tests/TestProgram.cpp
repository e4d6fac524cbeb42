/*
 * Hands the test environment a function that registers player input, the scene manager startup and
 * the value natives.
 */
#include "Runtime/Player/Input/PlayerInputRegistration.h"
#include "Runtime/Player/Loading/SceneManager.h"
#include "Runtime/Scripting/Values/ScriptingValueCalls.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
void RegisterValueCallsProgram()
{
    RegisterPlayerInput();
    RegisterSceneManagerStartup();
    RegisterScriptingValueCalls();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterValueCallsProgram};
