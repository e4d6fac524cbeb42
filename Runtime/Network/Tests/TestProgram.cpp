#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Network/NetworkRegistration.h"
#include "Runtime/Network/Tests/NetworkTestSupport.h"
#include "Runtime/Player/Input/PlayerInputRegistration.h"
#include "TestSupport/SceneTestSupport.h"
#include "TestSupport/TestEnvironment.h"

// The network manager, the input manager that holds the quit flag, the
// probe components that record the broadcast messages and the stand-in rigid
// body.
const TestProgram kTestProgram{.registerProgram = [] {
    RegisterMoxtarBridge();
    RegisterPlayerInput();
    RegisterNetwork();
    RegisterSceneTestClasses();
    RegisterObjectClassCallbacks<TestRigidbody>();
}};
