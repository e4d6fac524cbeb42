#include "Runtime/Physics/PhysicsRegistration.h"
#include "TestSupport/TestEnvironment.h"

const TestProgram kTestProgram{.registerProgram = &RegisterPhysics};
