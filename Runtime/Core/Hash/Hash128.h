#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include <cstdint>

// A 128-bit hash value; zero when constructed.
struct Hash128
{
    uint8_t bytes[16] = {};

    friend bool operator==(const Hash128&, const Hash128&) = default;
};

// Each byte in order as two lowercase hexadecimal digits.
EngineString Hash128ToString(const Hash128& hash);
