#include "Classes/HostInitialize.h"

#include "Classes/HostCrash.h"
#include "Classes/HostState.h"
#include "Classes/Input/MotionSensors.h"
#include "Platform/Host/HostDevice.h"

void HostInitialize()
{
    HostInstallExceptionHandler();
    HostState& state = GetHostState();
    state.systemAtLeast7_0 = IsSystemVersionAtLeast("7.0");
    state.systemAtLeast8_0 = IsSystemVersionAtLeast("8.0");
    state.systemAtLeast8_1 = IsSystemVersionAtLeast("8.1");
    state.systemAtLeast8_2 = IsSystemVersionAtLeast("8.2");
    state.systemAtLeast9_0 = IsSystemVersionAtLeast("9.0");
    HostLoadGameControllerFramework();
}
