/*
 * Describes this test program, with RegisterPlayer as its registration function.
 */
#include "Runtime/Player/PlayerRegistration.h"
#include "TestSupport/TestEnvironment.h"

const TestProgram kTestProgram{.registerProgram = &RegisterPlayer};
