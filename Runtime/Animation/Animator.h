#pragma once

#include <cstdint>

// The Animator component's static services; the component itself is not
// built yet.
class Animator
{
public:
    // The hash by which parameters, states and paths are named: the CRC-32
    // of the name's UTF-8 bytes up to the first NUL, read as a signed number;
    // 0 for a null or empty name. Equal to the ID the evaluation core gives
    // the same name, whenever it is computed: there is no table to fill first.
    static int32_t StringToHash(const char* name);
};
