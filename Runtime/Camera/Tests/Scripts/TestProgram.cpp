#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Moxtar/Tests/BridgeTestScripts.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
// The bridge's test classes and the cameras their behaviours filter for: the
// real camera takes the place of the bridge's stand-in.
void RegisterCameraScriptProgram()
{
    BridgeScripts::RegisterBridgeTestClasses();
    RegisterCamera();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterCameraScriptProgram};
