#pragma once

#include <cstddef>
#include <cstdint>

// CRC-32 of ISO-HDLC (reflected polynomial 0xEDB88320), the checksum zlib and
// PNG use. Begin, feed any number of byte ranges through Update, then Finish.
inline uint32_t CRC32Begin()
{
    return 0xFFFFFFFFu;
}

uint32_t CRC32Update(uint32_t crc, const void* data, size_t length);

inline uint32_t CRC32Finish(uint32_t crc)
{
    return ~crc;
}
