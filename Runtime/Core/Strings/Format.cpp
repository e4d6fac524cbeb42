/*
 * Formats printf-style text in a stack buffer and copies it into the requested string type. Format
 * goes through FormatV and FormatTemp calls FormatInto itself; both open and close their own
 * va_list.
 */
#include "Runtime/Core/Strings/Format.h"

#include <algorithm>
#include <cstdio>

namespace
{
const int kFormatBufferSize = 10240;

template<class String>
String FormatInto(const char* format, va_list arguments)
{
    char buffer[kFormatBufferSize];
    int length = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    if (length < 0)
        return String();
    // vsnprintf returns the length the full text would have had, so a 20000-character result is
    // clamped to the 10239 characters stored before the terminator.
    return String(buffer, std::min(length, kFormatBufferSize - 1));
}
} // namespace

EngineString FormatV(const char* format, va_list arguments)
{
    return FormatInto<EngineString>(format, arguments);
}

EngineString Format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    EngineString result = FormatV(format, arguments);
    va_end(arguments);
    return result;
}

TempString FormatTemp(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    TempString result = FormatInto<TempString>(format, arguments);
    va_end(arguments);
    return result;
}
