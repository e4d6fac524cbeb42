#include "TestSupport/LogCapture.h"

#include "Runtime/Core/Log/LogAssert.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace
{
std::mutex gLock;
std::vector<std::string> gLines;

int Capture(int, const char* format, va_list args)
{
    char buffer[4096];
    vsnprintf(buffer, sizeof(buffer), format, args);
    std::lock_guard<std::mutex> lock(gLock);
    gLines.push_back(buffer);
    return 0;
}
} // namespace

LogCapture::LogCapture()
{
    Clear();
    SetConsolePrintHook(&Capture);
}

LogCapture::~LogCapture()
{
    SetConsolePrintHook(nullptr);
}

std::vector<std::string> LogCapture::Lines() const
{
    std::lock_guard<std::mutex> lock(gLock);
    return gLines;
}

bool LogCapture::Contains(const std::string& text) const
{
    return Count(text) > 0;
}

int LogCapture::Count(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(gLock);
    int count = 0;
    for (const std::string& line : gLines)
        count += line.find(text) != std::string::npos;
    return count;
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(gLock);
    gLines.clear();
}
