#include "Runtime/Player/Input/PlayerInputRegistration.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
// The engine's script classes and natives as the scripting tests have them,
// and the player's input, which a frame of the player loop needs.
void RegisterHostScriptServicesProgram()
{
    RegisterPlayerInput();
    ScriptingTests::RegisterScriptingTestClasses();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterHostScriptServicesProgram};
