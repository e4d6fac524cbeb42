/*
 * Builds the test program's object, whose callback registers the subsystems the loading tests draw
 * on and then the tests' own classes. The calls keep the relative order of the player's start-up
 * list, from the scripting bridge up to the player; a new subsystem belongs at its matching place.
 */
#include "Runtime/GI/GIRegistration.h"
#include "Runtime/Managers/ManagersRegistration.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Network/NetworkRegistration.h"
#include "Runtime/Physics/PhysicsRegistration.h"
#include "Runtime/Physics2D/Physics2DRegistration.h"
#include "Runtime/Player/Input/PlayerInputRegistration.h"
#include "Runtime/Player/Loading/Tests/LoadingTestSupport.h"
#include "Runtime/Player/PlayerRegistration.h"
#include "Runtime/Player/Tests/Lifecycle/LifecycleTestClasses.h"
#include "TestSupport/TestEnvironment.h"

// Scenes and the main data file hold the managers of every subsystem that has one.
const TestProgram kTestProgram{.registerProgram = [] {
    RegisterMoxtarBridge();
    RegisterManagers();
    RegisterPlayerInput();
    RegisterGI();
    RegisterPhysics();
    RegisterPhysics2D();
    RegisterNetwork();
    RegisterPlayer();
    RegisterLoadingTestClasses();
    RegisterLifecycleTestClasses();
}};
