/*
 * Hands the test program the function that registers the UI test classes.
 */
#include "Managed/OrvexEngine.UI/Tests/UITestFixture.h"
#include "TestSupport/TestEnvironment.h"

const TestProgram kTestProgram{.registerProgram = &UITests::RegisterUITestClasses};
