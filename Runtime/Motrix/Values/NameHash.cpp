/*
 * Runs the bytes of a name, without the closing NUL, through CRC-32.
 */
#include "Runtime/Motrix/Values/NameHash.h"

#include "Runtime/Core/Hash/CRC32.h"

#include <cstring>

namespace motrix
{
uint32_t HashName(const char* name)
{
    // strlen cannot take null.
    if (name == nullptr)
        return 0;
    return CRC32Finish(CRC32Update(CRC32Begin(), name, std::strlen(name)));
}
} // namespace motrix
