/*
 * Sums its own Local and Helper with the shared class and function, 6 + 4 + 5 = 15 without
 * PLANTED.
 */
#ifdef PLANTED
#include "EngineSetup.h"
#endif
#include "Shared.h"

namespace
{
struct Local
{
    int Get() const { return 6; }
};
} // namespace

static int Helper()
{
    return Local().Get();
}

int EngineValue()
{
    int value = Helper() + SharedSetup().Value() + SharedVersion();
#ifdef PLANTED
    value += PathSetup().Passes() + SetupVersion() + PathOrder().order[0];
#endif
    return value;
}
