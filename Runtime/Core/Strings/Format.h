#pragma once

#include "Runtime/Core/Containers/EngineString.h"

#include <cstdarg>

// printf-style formatting into engine strings. Output longer than 10,239
// characters is cut there.
EngineString Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
EngineString FormatV(const char* format, va_list arguments);
TempString FormatTemp(const char* format, ...) __attribute__((format(printf, 1, 2)));
