/*
 * Hands the test environment the graphics registration function as its callback.
 */
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "TestSupport/TestEnvironment.h"

const TestProgram kTestProgram{.registerProgram = &RegisterGraphics};
