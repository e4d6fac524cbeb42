#include "Runtime/Player/Input/PlayerInputRegistration.h"
#include "TestSupport/TestEnvironment.h"

// The input manager and the GUI's event queue that a click reaches.
const TestProgram kTestProgram{.registerProgram = &RegisterPlayerInput};

// Under the leak checker: the system's D-Bus library, which SDL's video
// start-up connects through, keeps a buffer until the process ends.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
