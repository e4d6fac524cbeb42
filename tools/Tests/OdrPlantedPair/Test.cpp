/*
 * Adds its own Helper's 7 and the shared values to EngineValue; without PLANTED, 15 + 7 + 4 + 5 =
 * 31 exits with 0.
 */
#ifdef PLANTED
#include "TestSetup.h"
#endif
#include "Shared.h"

namespace
{
struct Local
{
    int Get() const { return 7; }
};
} // namespace

static int Helper()
{
    return Local().Get();
}

int EngineValue();

int main()
{
    int value = EngineValue() + Helper() + SharedSetup().Value() + SharedVersion();
#ifdef PLANTED
    value += PathSetup().Passes() + SetupVersion() + PathOrder().order[0];
#endif
    return value == 0;
}
