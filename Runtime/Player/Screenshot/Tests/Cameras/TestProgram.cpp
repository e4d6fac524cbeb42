#include "Runtime/Camera/CameraRegistration.h"
#include "TestSupport/TestEnvironment.h"

// Screenshots and immediate drawing with real cameras on the null device.
const TestProgram kTestProgram{.registerProgram = &RegisterCamera};
