// The frame clock and the global random generator as scripts see them.

#include "Runtime/Core/Math/Random.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Scripting/Values/ValueCallGroups.h"

namespace
{
float Time_GetTime()
{
    // Scripts get a float, so long running times lose fine steps: from 131072 seconds on,
    // neighbouring values are 1/64 of a second apart.
    return static_cast<float>(GetTimeManager().GetCurTime());
}

float Time_GetDeltaTime()
{
    return GetTimeManager().GetDeltaTime();
}

float Time_GetUnscaledTime()
{
    return static_cast<float>(GetTimeManager().GetRealtime());
}

float Time_GetUnscaledDeltaTime()
{
    return static_cast<float>(GetTimeManager().GetUnscaledDeltaTime());
}

void Random_SetSeed(int32_t seed)
{
    // The cast wraps modulo 2^32, so negative seeds work too: -7 becomes 4294967289.
    SeedGlobalRandom(static_cast<uint32_t>(seed));
}

float Random_GetValue()
{
    return GlobalRandomValue();
}
} // namespace

void RegisterTimeAndRandomCalls()
{
    // The pointers are stored without their type, so a changed signature above is not caught by
    // the compiler; whoever calls through the name must be changed with it.
    RegisterInternalCall("OrvexEngine.Time::get_time", reinterpret_cast<const void*>(&Time_GetTime));
    RegisterInternalCall("OrvexEngine.Time::get_deltaTime", reinterpret_cast<const void*>(&Time_GetDeltaTime));
    RegisterInternalCall("OrvexEngine.Time::get_unscaledTime", reinterpret_cast<const void*>(&Time_GetUnscaledTime));
    RegisterInternalCall("OrvexEngine.Time::get_unscaledDeltaTime",
                         reinterpret_cast<const void*>(&Time_GetUnscaledDeltaTime));
    RegisterInternalCall("OrvexEngine.Random::set_seed", reinterpret_cast<const void*>(&Random_SetSeed));
    RegisterInternalCall("OrvexEngine.Random::get_value", reinterpret_cast<const void*>(&Random_GetValue));
}
