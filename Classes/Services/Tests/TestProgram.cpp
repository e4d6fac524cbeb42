#include "Runtime/Moxtar/Tests/BridgeTestScripts.h"
#include "TestSupport/TestEnvironment.h"

const TestProgram kTestProgram{.registerProgram = &BridgeScripts::RegisterBridgeTestClasses};
