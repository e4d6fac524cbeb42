#include "Runtime/Managers/ManagersRegistration.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Player/PlayerRegistration.h"
#include "TestSupport/TestEnvironment.h"

// The main data file holds the script bridge's and the player's managers too.
const TestProgram kTestProgram{.registerProgram = [] {
    RegisterMoxtarBridge();
    RegisterManagers();
    RegisterPlayer();
}};
