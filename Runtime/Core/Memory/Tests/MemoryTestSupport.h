#pragma once

#include <cstdint>
#include <cstring>

// The word just below an allocation: the live marker (0xCACEF00D) while it is
// allocated, the freed fill (0xCDCDCDCD) once it is freed.
inline uint32_t AllocationMarker(const void* ptr)
{
    uint32_t marker;
    std::memcpy(&marker, static_cast<const char*>(ptr) - 4, sizeof(marker));
    return marker;
}
