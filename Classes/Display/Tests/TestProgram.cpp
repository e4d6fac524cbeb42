#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Scripting/Values/ScriptingValueCalls.h"
#include "TestSupport/TestEnvironment.h"

// The scripting manager's class and the display natives the scripts call.
const TestProgram kTestProgram{.registerProgram = [] {
    RegisterMoxtarBridge();
    RegisterScriptingValueCalls();
}};
