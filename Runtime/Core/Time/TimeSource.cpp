#include "Runtime/Core/Time/TimeSource.h"

#include "Runtime/Core/Threads/TimeBase.h"

namespace
{
double MonotonicSeconds()
{
    static const uint64_t startTicks = GetMonotonicTicks();
    return double(MachTimeToNanoseconds(GetMonotonicTicks() - startTicks)) * 1e-9;
}

TimeSourceFunction gTimeSource = &MonotonicSeconds;
} // namespace

double GetTimeSinceStartup()
{
    return gTimeSource();
}

void SetTimeSource(TimeSourceFunction source)
{
    gTimeSource = source != nullptr ? source : &MonotonicSeconds;
}
