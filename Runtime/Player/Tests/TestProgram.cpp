#include "TestSupport/TestEnvironment.h"

// The tests run the player's start-up and shutdown from the beginning.
const TestProgram kTestProgram{.startsEngineItself = true};
