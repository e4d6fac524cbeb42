#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include <cstdint>

// A globally unique identifier: four 32-bit words.
struct GUID
{
    uint32_t data[4] = {0, 0, 0, 0};

    bool IsValid() const { return (data[0] | data[1] | data[2] | data[3]) != 0; }
    friend bool operator==(const GUID&, const GUID&) = default;
};

// A new random identifier from the system's random source.
GUID GenerateGUID();

// 32 lowercase hexadecimal digits: for each word in order, its eight nibbles
// least significant first (the word 0x12345678 reads "87654321").
EngineString GUIDToString(const GUID& guid);
