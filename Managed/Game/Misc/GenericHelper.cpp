#include "Managed/Game/Misc/GenericHelper.h"

#include "Managed/OrvexEngine/Debug.h"
#include "Platform/Moxtar/DateTime.h"

#include <cmath>

namespace Game
{
double GenericHelper::GrowthValue(int32_t level, float base, float growth)
{
    const float exponent = static_cast<float>(level - 1);
    return static_cast<float>(base * std::pow(double(growth), double(exponent)));
}

Moxtar::Array<int32_t>* GenericHelper::FirstPair(IntMap* map)
{
    auto* pair = Moxtar::Array<int32_t>::New(2);
    try
    {
        bool first = true;
        Moxtar::NotNull(map)->ForEach([&](int32_t key, int32_t value) {
            if (!first)
                return;
            (*pair)[0] = key;
            (*pair)[1] = value;
            first = false;
        });
    }
    catch (const Moxtar::ManagedException& error)
    {
        OrvexEngine::Debug::LogError(error.Get()->get_Message());
    }
    return pair;
}

int64_t GenericHelper::TicksToSeconds(int64_t ticks)
{
    return static_cast<int64_t>(static_cast<double>(ticks) / 10000000.0);
}

int64_t GenericHelper::NowInSeconds()
{
    return TicksToSeconds(System::DateTime::get_Now().get_Ticks());
}

namespace
{
const auto s_GenericHelper = Moxtar::ClassBuilder<GenericHelper>(kGameAssemblyName, "", "GenericHelper")
                                 .Method<&GenericHelper::GrowthValue>("GrowthValue")
                                 .Method<&GenericHelper::FirstPair>("FirstPair")
                                 .Method<&GenericHelper::TicksToSeconds>("TicksToSeconds");
} // namespace
} // namespace Game
