#include "Runtime/Player/Input/PlayerInputRegistration.h"
#include "TestSupport/TestEnvironment.h"

// The input manager and the GUI's event queue that a click reaches.
const TestProgram kTestProgram{.registerProgram = &RegisterPlayerInput};
