#include "Runtime/Moxtar/Tests/BridgeTestScripts.h"
#include "Runtime/Player/Input/PlayerInputRegistration.h"
#include "Runtime/Player/PlayerRegistration.h"
#include "Runtime/Scripting/Values/ScriptingValueCalls.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
// The bridge's test classes, the service natives the adapters answer for and
// the player's settings, which the statistics report reads, and its input,
// which a frame of the player loop needs.
void RegisterHostServicesProgram()
{
    RegisterPlayerInput();
    RegisterPlayer();
    BridgeScripts::RegisterBridgeTestClasses();
    RegisterScriptingValueCalls();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterHostServicesProgram};
