/*
 * Gives the test program the function that registers the game's test classes.
 */
#include "Managed/Game/Tests/GameTestFixture.h"
#include "TestSupport/TestEnvironment.h"

const TestProgram kTestProgram{.registerProgram = &GameTests::RegisterGameTestClasses};
