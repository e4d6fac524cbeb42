/*
 * Stops the process when sound code runs on the wrong thread or a guarded loop runs too long.
 */
#include "Runtime/Audio/Sound/SoundMainThread.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Startup/ProcessExit.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Time/TimeSource.h"

#include <cstdlib>

namespace
{
constexpr double kStuckLoopSeconds = 15.0;
}

void CheckSoundMainThread(const char* function)
{
    if (IsMainThread())
        return;
    // The source position reported is this check's own; the offending function is known by its
    // name in the text.
    ReportMessage(Format("Function %s may only be called from main thread!", function).c_str(), 0, __FILE__, __LINE__,
                  kLogModeError | kLogModeFatal);
    std::abort();
}

StuckLoopGuard::StuckLoopGuard() : m_Start(GetTimeSinceStartup()) {}

void StuckLoopGuard::CheckClock(const char* file, int line) const
{
    if (GetTimeSinceStartup() - m_Start <= kStuckLoopSeconds)
        return;
    const EngineString message = Format("Stuck in loop at %s line %d", file, line);
    PrintConsole("%s\n", message.c_str());
    ReportMessage(message.c_str(), 0, file, line, kLogModeError);
    // Status 1 is given after both the console and the log have the message.
    ExitProcessAtOnce(1);
}
