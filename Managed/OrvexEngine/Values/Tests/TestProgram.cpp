/*
 * Defines the test program's registration function, which registers player input first and then
 * the scripting value calls.
 */
#include "Runtime/Player/Input/PlayerInputRegistration.h"
#include "Runtime/Scripting/Values/ScriptingValueCalls.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
void RegisterScriptValuesProgram()
{
    RegisterPlayerInput();
    RegisterScriptingValueCalls();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterScriptValuesProgram};
