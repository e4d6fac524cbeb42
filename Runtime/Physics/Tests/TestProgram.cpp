/*
 * Gives the test runner one callback, which registers the scripting bridge, then the physics
 * classes, then the test classes deriving from them.
 */
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Physics/PhysicsRegistration.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
void RegisterProgram()
{
    // The scripting manager of the natives' tests.
    RegisterMoxtarBridge();
    RegisterPhysics();
    RegisterPhysicsTestClasses();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterProgram};
