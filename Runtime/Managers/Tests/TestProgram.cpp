#include "Runtime/Managers/ManagersRegistration.h"
#include "TestSupport/TestEnvironment.h"

const TestProgram kTestProgram{.registerProgram = &RegisterManagers};
