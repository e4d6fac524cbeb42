/*
 * Converts seconds to media times, orders times exactly across timescales, and hands delayed
 * blocks to the main run loop slightly early.
 */
#include "Platform/Media/MediaTime.h"

#include "Platform/Host/HostRunLoop.h"

#include <algorithm>
#include <cmath>
#include <limits>

MediaTime MediaTime::FromSeconds(double seconds, int32_t timescale)
{
    if (timescale <= 0 || !std::isfinite(seconds))
        return {};
    const double units = std::round(seconds * double(timescale));
    // Out of range: the nearest time there is.
    constexpr double kLimit = double(std::numeric_limits<int64_t>::max() / 2);
    // Clamping comes before the cast because converting a double outside the 64-bit range is
    // undefined.
    return {int64_t(std::fmax(-kLimit, std::fmin(kLimit, units))), timescale};
}

std::strong_ordering MediaTime::operator<=>(const MediaTime& other) const
{
    // False orders before true, so an invalid time comes first and two invalid ones are equal.
    if (!IsValid() || !other.IsValid())
        return IsValid() <=> other.IsValid();
    // 64-bit values times 32-bit timescales fit 128 bits.
    const __int128 left = __int128(value) * other.timescale;
    const __int128 right = __int128(other.value) * timescale;
    return left <=> right;
}

void MediaPerformAfterDelay(std::function<void()> block, double delay)
{
    constexpr double kTolerance = 1.0e-6;
    GetMainRunLoop().PerformAfterDelay(std::move(block), std::max(0.0, delay - kTolerance));
}
