#include "TestSupport/TestEnvironment.h"

// The tests watch what the start-up pass resolves and creates.
const TestProgram kTestProgram{.startsEngineItself = true};
