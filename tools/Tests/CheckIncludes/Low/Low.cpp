/*
 * Defines the base value 1, from which LowTwice and HighValue are computed.
 */
#include "Low/Low.h"

#include "Low/LowInline.h"

int LowValue()
{
    return 1;
}
