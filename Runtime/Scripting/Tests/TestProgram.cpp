#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "TestSupport/TestEnvironment.h"

namespace ScriptingTests
{
// The particle system and GUI layer classes, which the engine does not build
// yet (ParticleAudioApiTests.cpp, MouseEventTests.cpp).
void RegisterParticleTestClass();
void RegisterGUILayerTestClass();

namespace
{
void RegisterProgram()
{
    RegisterScriptingTestClasses();
    RegisterParticleTestClass();
    RegisterGUILayerTestClass();
}
} // namespace
} // namespace ScriptingTests

const TestProgram kTestProgram{.registerProgram = &ScriptingTests::RegisterProgram};
