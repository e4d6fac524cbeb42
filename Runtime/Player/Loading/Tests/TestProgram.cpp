#include "Runtime/Managers/ManagersRegistration.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Player/Loading/Tests/LoadingTestSupport.h"
#include "Runtime/Player/PlayerRegistration.h"
#include "TestSupport/TestEnvironment.h"

const TestProgram kTestProgram{.registerProgram = [] {
    RegisterMoxtarBridge();
    RegisterManagers();
    RegisterPlayer();
    RegisterLoadingTestClasses();
}};
