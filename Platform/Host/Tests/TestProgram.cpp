#include "TestSupport/TestEnvironment.h"

// The host's platform layer needs nothing of the engine.
const TestProgram kTestProgram{.startsEngineItself = true};
