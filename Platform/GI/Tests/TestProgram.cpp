/*
 * Defines the constant kTestProgram, value-initialised from an empty brace list.
 */
#include "TestSupport/TestEnvironment.h"

const TestProgram kTestProgram{};
