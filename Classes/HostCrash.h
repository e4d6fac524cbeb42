#pragma once

#include <exception>

// Installs HostUncaughtExceptionHandler for exceptions nothing caught,
// remembering the handler installed before.
void HostInstallExceptionHandler();
// Logs the exception's type, message and call stack, then passes it to the
// handler installed before, when there was one.
void HostUncaughtExceptionHandler(const std::exception_ptr& exception);
// Ends the process at once as a crash; never returns.
[[noreturn]] void HostCrash();
