#include "Runtime/Core/Threads/TimeBase.h"

#include <ctime>

namespace
{
struct TimeBase
{
    uint64_t numerator;
    uint64_t denominator;
};

// CLOCK_MONOTONIC counts nanoseconds, so its ticks convert one to one; a
// time base read from a clock could not have a zero denominator here.
constexpr TimeBase kMonotonicTimeBase{1, 1};
} // namespace

uint64_t GetMonotonicTicks()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t MachTimeToNanoseconds(uint64_t ticks)
{
    return ticks * kMonotonicTimeBase.numerator / kMonotonicTimeBase.denominator;
}
