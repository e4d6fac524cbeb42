#pragma once

#include <compare>
#include <cstdint>
#include <functional>

// A media time (CMTime): `value` units of 1/`timescale` second. A timescale
// of 0 or less marks a time that is not valid, such as the duration of an
// item that is not ready.
struct MediaTime
{
    int64_t value = 0;
    int32_t timescale = 0;

    static constexpr MediaTime Zero() { return {0, 1}; }
    // The seconds at the timescale, rounded to the nearest unit (halves away
    // from zero): 2.6 s at a timescale of 1 is 3 s.
    static MediaTime FromSeconds(double seconds, int32_t timescale);

    bool IsValid() const { return timescale > 0; }
    // 0 for a time that is not valid.
    double Seconds() const { return IsValid() ? double(value) / double(timescale) : 0.0; }

    // Valid times compare by the instant they stand for, whatever their
    // timescales; a time that is not valid comes before every valid one.
    std::strong_ordering operator<=>(const MediaTime& other) const;
    bool operator==(const MediaTime& other) const { return (*this <=> other) == 0; }
};

// Runs the block on the main run loop once the delay has passed on its
// clock. The clock counts refreshes in floating point, so a time that falls
// due a microsecond later than a refresh still counts as due at it: rounding
// never delays media timing by a whole refresh.
void MediaPerformAfterDelay(std::function<void()> block, double delay);
