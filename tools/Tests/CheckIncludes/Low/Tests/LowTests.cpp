/*
 * Exits with 0 when doubling Low's value of 1 gives 2.
 */
#include "Low/LowInline.h"

int main()
{
    return LowTwice() == 2 ? 0 : 1;
}
