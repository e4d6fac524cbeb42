/*
 * Computes its value from Low's inline helper: 2 + 1 = 3.
 */
#include "High/High.h"

#include "Low/LowInline.h"

int HighValue()
{
    return LowTwice() + 1;
}
