/*
 * Draws new identifiers from the Linux getrandom call and spells identifiers as text, one
 * hexadecimal digit per nibble.
 */
#include "Runtime/Core/Hash/GUID.h"

#include "Runtime/Core/Log/LogAssert.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

GUID GenerateGUID()
{
    uint8_t bytes[sizeof(GUID::data)];
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so each pass
    // resumes at the first unfilled byte. Any other failure returns the all-zero GUID, which
    // IsValid reports as false.
    while (filled < sizeof(bytes))
    {
        ssize_t got = getrandom(bytes + filled, sizeof(bytes) - filled, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            ReportMessage("GenerateGUID: the system's random source failed", 0, __FILE__, __LINE__, kLogModeError);
            return GUID();
        }
        filled += static_cast<size_t>(got);
    }
    GUID guid;
    std::memcpy(guid.data, bytes, sizeof(bytes));
    return guid;
}

EngineString GUIDToString(const GUID& guid)
{
    static const char kHexDigits[] = "0123456789abcdef";
    EngineString text(32, '0');
    for (int word = 0; word < 4; ++word)
        for (int nibble = 0; nibble < 8; ++nibble)
            text[word * 8 + nibble] = kHexDigits[(guid.data[word] >> (nibble * 4)) & 0xF];
    return text;
}
