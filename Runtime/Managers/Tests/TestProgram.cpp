#include "Runtime/GI/GIRegistration.h"
#include "Runtime/Managers/ManagersRegistration.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Player/Input/PlayerInputRegistration.h"
#include "TestSupport/TestEnvironment.h"

// The main data file holds the script bridge's managers and the input manager
// too; scenes hold the render and lightmap settings.
const TestProgram kTestProgram{.registerProgram = [] {
    RegisterMoxtarBridge();
    RegisterManagers();
    RegisterPlayerInput();
    RegisterGI();
}};
