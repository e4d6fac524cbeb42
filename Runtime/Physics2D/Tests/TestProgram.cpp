/*
 * Hands the test runner a registration step that adds the 2D physics module before the test
 * classes.
 */
#include "Runtime/Physics2D/Physics2DRegistration.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
void RegisterProgram()
{
    RegisterPhysics2D();
    RegisterPhysics2DTestClasses();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterProgram};
