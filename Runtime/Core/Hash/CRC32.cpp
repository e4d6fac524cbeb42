#include "Runtime/Core/Hash/CRC32.h"

#include <zlib.h>

// zlib's crc32 keeps the register inverted between calls; ours carries it
// plain from CRC32Begin to CRC32Finish, so the inversions cancel here.
uint32_t CRC32Update(uint32_t crc, const void* data, size_t length)
{
    return ~uint32_t(crc32_z(~crc, static_cast<const Bytef*>(data), length));
}
