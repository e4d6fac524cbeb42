#pragma once

// The platform's system log (NSLog): what the host writes there is kept in
// memory, the most recent lines first to go when it is full; nothing of it
// reaches the process's standard output or error.

#include <cstdarg>
#include <string>
#include <vector>

// One formatted entry; a trailing newline ends it.
void HostLogV(const char* format, va_list arguments);
void HostLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The entries the log keeps, oldest first.
std::vector<std::string> HostGetSystemLog();
void HostClearSystemLog();
