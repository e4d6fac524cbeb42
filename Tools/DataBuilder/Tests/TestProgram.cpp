#include "Runtime/Animation/AnimationRegistration.h"
#include "TestSupport/TestEnvironment.h"

// The clips that animation texts build.
const TestProgram kTestProgram{&RegisterAnimation};
