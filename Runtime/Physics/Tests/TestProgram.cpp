#include "Runtime/Physics/PhysicsRegistration.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
void RegisterProgram()
{
    RegisterPhysics();
    RegisterPhysicsTestClasses();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterProgram};
