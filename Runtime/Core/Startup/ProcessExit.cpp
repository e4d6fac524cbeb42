/*
 * Flushes stdio output first, because quick_exit does not promise to.
 */
#include "Runtime/Core/Startup/ProcessExit.h"

#include <cstdio>
#include <cstdlib>

void ExitProcessAtOnce(int status)
{
    std::fflush(nullptr);
    std::quick_exit(status);
}
