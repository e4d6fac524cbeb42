/*
 * Routes time queries to the installed source, by default the monotonic counter.
 */
#include "Runtime/Core/Time/TimeSource.h"

#include "Runtime/Core/Threads/TimeBase.h"

namespace
{
// Its first reading is the start.
class MonotonicTimeSource : public TimeSource
{
public:
    double GetTimeSinceStartup() override
    {
        static const uint64_t startTicks = GetMonotonicTicks();
        return double(MachTimeToNanoseconds(GetMonotonicTicks() - startTicks)) * 1e-9;
    }
};

// Constant initialization makes both ready before any dynamic initializer runs, so static
// constructors can already ask for the time.
constinit MonotonicTimeSource gMonotonicTimeSource;
constinit TimeSource* gTimeSource = &gMonotonicTimeSource;
} // namespace

double GetTimeSinceStartup()
{
    return gTimeSource->GetTimeSinceStartup();
}

void SetTimeSource(TimeSource* source)
{
    gTimeSource = source != nullptr ? source : &gMonotonicTimeSource;
}
