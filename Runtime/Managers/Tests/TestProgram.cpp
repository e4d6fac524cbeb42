#include "Runtime/Managers/ManagersRegistration.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Physics/PhysicsRegistration.h"
#include "Runtime/Physics2D/Physics2DRegistration.h"
#include "Runtime/Player/PlayerRegistration.h"
#include "TestSupport/TestEnvironment.h"

// The main data file holds the managers of the script bridge, the physics and the player too.
const TestProgram kTestProgram{.registerProgram = [] {
    RegisterMoxtarBridge();
    RegisterManagers();
    RegisterPhysics();
    RegisterPhysics2D();
    RegisterPlayer();
}};
