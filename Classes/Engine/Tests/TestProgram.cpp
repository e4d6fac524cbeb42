#include "TestSupport/TestEnvironment.h"

// The entry points' tests need only the engine core.
const TestProgram kTestProgram{};
