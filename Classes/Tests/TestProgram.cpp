#include "TestSupport/TestEnvironment.h"

// The host's tests run against a fake of the engine's entry points.
const TestProgram kTestProgram{.startsEngineItself = true};
