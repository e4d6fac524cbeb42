#include "TestSupport/TestEnvironment.h"

// The contact sheet needs only the memory manager for its images.
const TestProgram kTestProgram{.startsEngineItself = true};
