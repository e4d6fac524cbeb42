#include "Runtime/Animation/AnimationRegistration.h"
#include "TestSupport/TestEnvironment.h"

// The clips and controllers that animation texts build.
const TestProgram kTestProgram{&RegisterAnimation};
