#include "TestSupport/TestEnvironment.h"

// The tests start the player on the built data as the player does.
const TestProgram kTestProgram{.startsEngineItself = true};
