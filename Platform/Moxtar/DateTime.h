#pragma once

#include "Platform/Moxtar/Object.h"

#include <cstdint>

namespace System
{
// A local date and time in ticks of 100 ns from midnight of 1 January of the
// year 1, with the kind in the two top bits as the runtime stores it.
struct DateTime
{
    static constexpr int64_t kTicksPerSecond = 10000000;
    // Ticks of 1970-01-01 00:00.
    static constexpr int64_t kUnixEpochTicks = 621355968000000000;

    // The current local time of the clock installed with Moxtar::SetLocalClock.
    static DateTime get_Now();
    static DateTime FromLocalTicks(int64_t ticks);

    int64_t get_Ticks() const;
    int32_t get_Year() const;
    int32_t get_Month() const;
    int32_t get_Day() const;
    int32_t get_Hour() const;
    int32_t get_Minute() const;
    int32_t get_Second() const;
    // The default format of the player's culture: "M/d/yyyy h:mm:ss tt", with
    // "AM" before noon and "PM" from noon on.
    String* ToString() const;

    uint64_t m_DateData;
};
} // namespace System

namespace Moxtar
{
// Where DateTime.Now comes from: the device's local wall clock, in ticks.
class LocalClock
{
public:
    virtual ~LocalClock() = default;
    virtual int64_t GetLocalTicks() = 0;
};
// Installs the clock; null installs the system's local time again.
void SetLocalClock(LocalClock* clock);
} // namespace Moxtar
