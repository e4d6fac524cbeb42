/*
 * Hands the test program the function that registers the engine classes these tests use.
 */
#include "Runtime/IMGUI/Tests/IMGUITestFixture.h"
#include "TestSupport/TestEnvironment.h"

const TestProgram kTestProgram{.registerProgram = &IMGUITests::RegisterIMGUITestClasses};
