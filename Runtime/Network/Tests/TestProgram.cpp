#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Network/NetworkRegistration.h"
#include "Runtime/Player/Input/PlayerInputRegistration.h"
#include "TestSupport/SceneTestSupport.h"
#include "TestSupport/TestEnvironment.h"

// The network manager, the input manager that holds the quit flag, and the
// probe components that record the broadcast messages.
const TestProgram kTestProgram{.registerProgram = [] {
    RegisterMoxtarBridge();
    RegisterPlayerInput();
    RegisterNetwork();
    RegisterSceneTestClasses();
}};
