#include "Runtime/Physics2D/Physics2DRegistration.h"
#include "TestSupport/TestEnvironment.h"

const TestProgram kTestProgram{.registerProgram = &RegisterPhysics2D};
