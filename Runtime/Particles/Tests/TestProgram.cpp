#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Particles/ParticlesRegistration.h"
#include "TestSupport/SceneTestSupport.h"
#include "TestSupport/TestEnvironment.h"

// The particle system's class, module and internal calls, and the scene
// test's probe classes.
const TestProgram kTestProgram{.registerProgram = [] {
    RegisterMoxtarBridge();
    RegisterSceneTestClasses();
    RegisterParticles();
}};
