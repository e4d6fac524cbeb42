/*
 * Hands RegisterShaders to the test program as its registration function.
 */
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "TestSupport/TestEnvironment.h"

const TestProgram kTestProgram{.registerProgram = &RegisterShaders};
