/*
 * Serializes the 27 coefficients as separately named floats, so one Transfer serves whichever
 * transfer function it is given, and position i in sh travels under kNames[i].
 */
#pragma once

#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Serialize/SerializeTraits.h"

// 27 plain floats "sh[ 0]" to "sh[26]".
template<>
struct SerializeTraits<SphericalHarmonicsL2>
{
    static constexpr size_t kPlainUnit = 4;
    static const char* GetTypeString() { return "SphericalHarmonicsL2"; }
    template<class TransferFunction>
    static void Transfer(SphericalHarmonicsL2& data, TransferFunction& transfer)
    {
        static const char* const kNames[] = {"sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]",
                                             "sh[ 7]", "sh[ 8]", "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]",
                                             "sh[14]", "sh[15]", "sh[16]", "sh[17]", "sh[18]", "sh[19]", "sh[20]",
                                             "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
        // The loop is bounded by the names alone: a shorter table would silently drop coefficients
        // and a longer one would index past sh, so either must fail to compile.
        static_assert(std::size(kNames) == std::size(SphericalHarmonicsL2().sh));
        for (size_t i = 0; i < std::size(kNames); ++i)
            transfer.Transfer(data.sh[i], kNames[i]);
    }
};
