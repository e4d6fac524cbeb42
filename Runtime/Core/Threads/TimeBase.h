#pragma once

#include <cstdint>

// The platform's monotonic tick counter. Ticks convert to time through the
// platform's time base; here they are nanoseconds of CLOCK_MONOTONIC.
uint64_t GetMonotonicTicks();

// ticks x numerator / denominator of the time base.
uint64_t MachTimeToNanoseconds(uint64_t ticks);
