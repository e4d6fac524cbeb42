/*
 * Keeps the process's argument array and answers questions about it. SetupCommandLine stores the
 * array, then derives the mode flags and the stack trace setting through the same search that
 * outside callers use. Argument lookups scan the array again on each call, while the mode queries
 * return flags fixed at setup. Before setup the count is 0, so lookups find nothing and the flags
 * are false.
 */
#include "Runtime/Core/Modules/CommandLine.h"

#include "Runtime/Core/Log/LogAssert.h"

#include <strings.h>

namespace
{
int gArgc = 0;
// Borrowed, not copied: the array and its strings must outlive every later lookup.
const char* const* gArgv = nullptr;
bool gBatchMode = false;
bool gAutomated = false;
bool gRunUnitTests = false;

bool IsArgument(const char* argument, const char* name)
{
    return argument[0] == '-' && strcasecmp(argument + 1, name) == 0;
}

int FindArgument(const char* name)
{
    for (int i = 0; i < gArgc; ++i)
    {
        if (IsArgument(gArgv[i], name))
            return i;
    }
    return -1;
}

void ApplyStackTraceLogType()
{
    std::vector<std::string> values = GetValuesForArgument("stackTraceLogType");
    if (values.empty())
        return;
    // Unlike argument names, the value is compared with case, so "none" leaves the setting
    // unchanged.
    const std::string& type = values.front();
    if (type == "None")
        SetStackTraceLogType(kStackTraceLogNone);
    else if (type == "ScriptOnly")
        SetStackTraceLogType(kStackTraceLogScriptOnly);
    else if (type == "Full")
        SetStackTraceLogType(kStackTraceLogFull);
}
} // namespace

void SetupCommandLine(int argc, const char* const* argv)
{
    gArgc = argc;
    gArgv = argv;
    gBatchMode = HasCommandLineArgument("batchmode");
    gAutomated = HasCommandLineArgument("automated");
    gRunUnitTests = HasCommandLineArgument("runUnitTests");
    ApplyStackTraceLogType();
}

bool HasCommandLineArgument(const char* name)
{
    return FindArgument(name) >= 0;
}

std::vector<std::string> GetValuesForArgument(const char* name)
{
    std::vector<std::string> values;
    int index = FindArgument(name);
    if (index < 0)
        return values;
    // For "-a x y -b", asking for "a" gives x and y; a value such as "-5" would end the list.
    for (int i = index + 1; i < gArgc && gArgv[i][0] != '-'; ++i)
        values.emplace_back(gArgv[i]);
    return values;
}

std::string GetFirstValueForArgument(const char* name)
{
    std::vector<std::string> values = GetValuesForArgument(name);
    return values.empty() ? std::string() : values.front();
}

bool IsBatchMode()
{
    return gBatchMode;
}

bool IsAutomated()
{
    return gAutomated;
}

bool IsInteractiveSession()
{
    return !gBatchMode && !gAutomated;
}

bool IsRunningUnitTests()
{
    return gRunUnitTests;
}
