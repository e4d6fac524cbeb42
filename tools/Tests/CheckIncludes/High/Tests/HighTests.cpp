/*
 * Turns the support header's check into an exit code, 0 for success.
 */
#include "High/Tests/HighTestSupport.h"

int main()
{
    return HighIsThree() ? 0 : 1;
}
