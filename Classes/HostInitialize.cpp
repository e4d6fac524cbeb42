#include "Classes/HostInitialize.h"

#include "Classes/Engine/EngineEntryPoints.h"
#include "Classes/HostCrash.h"
#include "Classes/HostState.h"
#include "Classes/Input/MotionSensors.h"
#include "Platform/Host/HostDevice.h"
#include "Platform/Host/HostSystemLog.h"

#include <cstdio>

namespace
{
// Every console print goes to the system log as well as to standard output.
int LogToSystemLog(int, const char* format, va_list arguments)
{
    HostLogV(format, arguments);
    return 1;
}
} // namespace

void HostInitialize()
{
    HostInstallExceptionHandler();
    HostState& state = GetHostState();
    state.systemAtLeast7_0 = IsSystemVersionAtLeast("7.0");
    state.systemAtLeast8_0 = IsSystemVersionAtLeast("8.0");
    state.systemAtLeast8_1 = IsSystemVersionAtLeast("8.1");
    state.systemAtLeast8_2 = IsSystemVersionAtLeast("8.2");
    state.systemAtLeast9_0 = IsSystemVersionAtLeast("9.0");
    // Standard output that is no file (a terminal or a pipe) is not kept:
    // the console prints go to the system log too.
    std::fputc('\n', stdout);
    if (std::ftell(stdout) < 0)
        EngineSetLogHook(&LogToSystemLog);
    HostLoadGameControllerFramework();
}
