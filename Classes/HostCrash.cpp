/*
 * Replaces the process's terminate handler with one that logs the current exception and call stack
 * to standard error, calls the handler installed before, and aborts if that one returns.
 */
#include "Classes/HostCrash.h"

#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <string>
#include <typeinfo>

namespace
{
std::terminate_handler gPreviousHandler = nullptr;

std::string CallStackSymbols()
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    std::string text;
    for (int i = 0; symbols != nullptr && i < count; ++i)
        text.append(symbols[i]).append("\n");
    // backtrace_symbols returns the whole array as one block, so a single free releases it.
    std::free(symbols);
    return text;
}

void OnTerminate()
{
    HostUncaughtExceptionHandler(std::current_exception());
    std::abort();
}
} // namespace

void HostInstallExceptionHandler()
{
    gPreviousHandler = std::set_terminate(&OnTerminate);
}

void HostUncaughtExceptionHandler(const std::exception_ptr& exception)
{
    std::string name = "unknown", reason;
    try
    {
        if (exception)
            std::rethrow_exception(exception);
    }
    catch (const std::exception& error)
    {
        name = typeid(error).name();
        reason = error.what();
    }
    catch (...)
    {
    }
    std::fprintf(stderr, "Uncaught exception: %s: %s\n%s", name.c_str(), reason.c_str(), CallStackSymbols().c_str());
    std::fflush(stderr);
    // The second test prevents endless recursion: installing twice makes OnTerminate its own
    // predecessor.
    if (gPreviousHandler != nullptr && gPreviousHandler != &OnTerminate)
        gPreviousHandler();
}

void HostCrash()
{
    std::abort();
}
