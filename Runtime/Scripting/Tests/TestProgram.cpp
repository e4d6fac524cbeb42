#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "TestSupport/TestEnvironment.h"

const TestProgram kTestProgram{.registerProgram = &ScriptingTests::RegisterScriptingTestClasses};
