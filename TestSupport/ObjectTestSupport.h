#pragma once

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Modules/CoreRegistration.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Startup/StartupCleanupRegistry.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

// Brings up what the object model needs, once per test process: the start-up
// pass (instance-ID map, message list), the class registry with every class
// of this build, and the manager context's class IDs.
inline void EnsureObjectModel()
{
    static const bool initialized = [] {
        RunStartupCallbacks();
        RegisterCore();
        RegisterAllClasses();
        InitializeClassRegistry();
        GetManagerContext().InitializeClassIDs();
        return true;
    }();
    (void)initialized;
}

// Collects console output while it lives instead of printing it.
class CapturedConsole
{
public:
    CapturedConsole()
    {
        Lines().clear();
        SetConsolePrintHook(&Capture);
    }
    ~CapturedConsole() { SetConsolePrintHook(nullptr); }

    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    bool Contains(const std::string& text) const
    {
        for (const std::string& line : Lines())
        {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

private:
    static int Capture(int, const char* format, va_list args)
    {
        char buffer[2048];
        vsnprintf(buffer, sizeof(buffer), format, args);
        Lines().push_back(buffer);
        return 0;
    }
};
