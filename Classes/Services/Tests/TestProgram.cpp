#include "Runtime/Moxtar/Tests/BridgeTestScripts.h"
#include "Runtime/Scripting/Values/ScriptingValueCalls.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
// The bridge's test classes, and the service natives the adapters answer for.
void RegisterHostServicesProgram()
{
    BridgeScripts::RegisterBridgeTestClasses();
    RegisterScriptingValueCalls();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterHostServicesProgram};
