#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "TestSupport/TestEnvironment.h"

namespace ScriptingTests
{
// The particle system class, which the engine does not build yet
// (ParticleAudioApiTests.cpp).
void RegisterParticleTestClass();

namespace
{
void RegisterProgram()
{
    RegisterScriptingTestClasses();
    RegisterParticleTestClass();
}
} // namespace
} // namespace ScriptingTests

const TestProgram kTestProgram{.registerProgram = &ScriptingTests::RegisterProgram};
