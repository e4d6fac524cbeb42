#pragma once

#include "Runtime/Core/Log/LogAssert.h"

#include <cstdarg>
#include <cstdio>
#include <string>

// Collects console output for the lifetime of the object instead of printing it.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        Text().clear();
        SetConsolePrintHook(Capture);
    }
    ~ConsoleCapture() { SetConsolePrintHook(nullptr); }

    static std::string& Text()
    {
        static std::string text;
        return text;
    }

private:
    static int Capture(int, const char* format, va_list args)
    {
        char line[8192];
        std::vsnprintf(line, sizeof(line), format, args);
        Text() += line;
        return 0;
    }
};
