#include "Runtime/Core/Hash/CRC32.h"

#include <array>

namespace
{
// One entry per byte value: the register after shifting that byte through
// the reflected polynomial eight times.
constexpr std::array<uint32_t, 256> MakeCRC32Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n)
    {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCRC32Table = MakeCRC32Table();
} // namespace

uint32_t CRC32Update(uint32_t crc, const void* data, size_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i)
        crc = kCRC32Table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}
