#include "Runtime/Animation/AnimationRegistration.h"
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Player/Input/PlayerInputRegistration.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "TestSupport/TestEnvironment.h"

// Sprites, cameras and what they draw with, through the player loop with the
// animation module, the input the loop reads and the natives script code calls.
const TestProgram kTestProgram{.registerProgram = [] {
    RegisterMoxtarBridge();
    RegisterGraphics();
    RegisterMesh();
    RegisterShaders();
    RegisterAnimation();
    RegisterCamera();
    RegisterPlayerInput();
    RegisterScripting();
}};
