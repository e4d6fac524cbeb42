/*
 * Registers the player's classes, then the test assets, for this test program.
 */
#include "Runtime/Player/PlayerRegistration.h"
#include "Runtime/Player/Resources/Tests/ResourcesTestSupport.h"
#include "TestSupport/TestEnvironment.h"

const TestProgram kTestProgram{.registerProgram = [] {
    RegisterPlayer();
    RegisterResourcesTestClasses();
}};
