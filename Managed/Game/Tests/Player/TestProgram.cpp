#include "TestSupport/TestEnvironment.h"

// The tests run the player application, which starts the engine.
const TestProgram kTestProgram{.startsEngineItself = true};
