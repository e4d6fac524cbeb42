#include "TestSupport/TestEnvironment.h"

// The media layer needs nothing of the engine.
const TestProgram kTestProgram{.startsEngineItself = true};
