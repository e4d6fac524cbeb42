/*
 * Gives tests an inline check that High's value is 3.
 */
#pragma once

#include "High/High.h"

inline bool HighIsThree()
{
    return HighValue() == 3;
}
