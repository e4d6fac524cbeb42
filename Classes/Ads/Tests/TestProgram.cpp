#include "Runtime/Moxtar/Tests/BridgeTestScripts.h"
#include "TestSupport/TestEnvironment.h"

// The bridge's test classes, on which the script side of the ad events stands.
const TestProgram kTestProgram{.registerProgram = &BridgeScripts::RegisterBridgeTestClasses};
