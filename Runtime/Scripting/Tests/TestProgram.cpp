#include "Runtime/Particles/ParticlesRegistration.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "TestSupport/TestEnvironment.h"

namespace ScriptingTests
{
// The GUI layer class, which the engine does not build yet
// (MouseEventTests.cpp), and a 2D collider (PhysicsApiTests.cpp).
void RegisterGUILayerTestClass();
void RegisterCollider2DTestClasses();

namespace
{
void RegisterProgram()
{
    RegisterScriptingTestClasses();
    RegisterParticles();
    RegisterGUILayerTestClass();
    RegisterCollider2DTestClasses();
}
} // namespace
} // namespace ScriptingTests

const TestProgram kTestProgram{.registerProgram = &ScriptingTests::RegisterProgram};
