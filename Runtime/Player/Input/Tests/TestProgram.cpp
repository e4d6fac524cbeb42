/*
 * Hands RegisterPlayerInput to the test program as its registration function.
 */
#include "Runtime/Player/Input/PlayerInputRegistration.h"
#include "TestSupport/TestEnvironment.h"

const TestProgram kTestProgram{.registerProgram = &RegisterPlayerInput};
