#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "TestSupport/TestEnvironment.h"

namespace ScriptingTests
{
// The particle system and GUI layer classes, which the engine does not build
// yet (ParticleAudioApiTests.cpp, MouseEventTests.cpp), and a 2D collider
// (PhysicsApiTests.cpp).
void RegisterParticleTestClass();
void RegisterGUILayerTestClass();
void RegisterCollider2DTestClasses();

namespace
{
void RegisterProgram()
{
    RegisterScriptingTestClasses();
    RegisterParticleTestClass();
    RegisterGUILayerTestClass();
    RegisterCollider2DTestClasses();
}
} // namespace
} // namespace ScriptingTests

const TestProgram kTestProgram{.registerProgram = &ScriptingTests::RegisterProgram};
