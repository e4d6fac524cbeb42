#include "Runtime/Player/Input/PlayerInputRegistration.h"
#include "TestSupport/TestEnvironment.h"

// The entry points' tests need the engine core, and the player's input for
// the frames they run through the player loop.
const TestProgram kTestProgram{.registerProgram = &RegisterPlayerInput};
