#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/GI/GIRegistration.h"
#include "Runtime/Managers/ManagersRegistration.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Network/NetworkRegistration.h"
#include "Runtime/Physics/PhysicsRegistration.h"
#include "Runtime/Physics2D/Physics2DRegistration.h"
#include "Runtime/Player/Input/PlayerInputRegistration.h"
#include "Runtime/Player/PlayerRegistration.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "TestSupport/TestEnvironment.h"

// The main data file holds the managers of the script bridge, the shaders, the
// input, the cameras, the physics, the audio, the networking and the player too; scenes hold the render and lightmap
// settings.
const TestProgram kTestProgram{.registerProgram = [] {
    RegisterMoxtarBridge();
    RegisterManagers();
    RegisterShaders();
    RegisterCamera();
    RegisterPlayerInput();
    RegisterGI();
    RegisterPhysics();
    RegisterPhysics2D();
    RegisterAudio();
    RegisterNetwork();
    RegisterPlayer();
}};
