/*
 * Doubles Low's value inline, so users must link LowValue's definition.
 */
#pragma once

#include "Low/Low.h"

inline int LowTwice()
{
    return 2 * LowValue();
}
