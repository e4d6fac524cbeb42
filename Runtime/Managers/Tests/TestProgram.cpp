#include "Runtime/Managers/ManagersRegistration.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "TestSupport/TestEnvironment.h"

namespace
{
// The main data file also holds the start-up method manager of the script bridge.
void RegisterManagersAndBridge()
{
    RegisterMoxtarBridge();
    RegisterManagers();
}
} // namespace

const TestProgram kTestProgram{.registerProgram = &RegisterManagersAndBridge};
