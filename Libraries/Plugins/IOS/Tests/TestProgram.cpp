#include "TestSupport/TestEnvironment.h"

// The bridges run on the host's controller over a fake of the engine's entry points.
const TestProgram kTestProgram{.startsEngineItself = true};
