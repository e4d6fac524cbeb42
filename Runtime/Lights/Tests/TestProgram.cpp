/*
 * Names the camera registration as the test program's one set-up callback.
 */
#include "Runtime/Camera/CameraRegistration.h"
#include "TestSupport/TestEnvironment.h"

const TestProgram kTestProgram{.registerProgram = &RegisterCamera};
