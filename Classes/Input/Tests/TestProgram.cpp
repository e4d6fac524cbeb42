#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Player/Input/PlayerInputRegistration.h"
#include "Runtime/Scripting/Values/ScriptingValueCalls.h"
#include "TestSupport/TestEnvironment.h"

// The input manager and the GUI's event queue, and the natives the scripts'
// input and keyboard calls reach.
const TestProgram kTestProgram{.registerProgram = [] {
    RegisterMoxtarBridge();
    RegisterScriptingValueCalls();
    RegisterPlayerInput();
}};
