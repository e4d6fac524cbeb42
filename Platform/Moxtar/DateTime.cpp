/*
 * Converts the clock's local time to ticks and splits ticks into calendar and clock parts. Now
 * reads whichever clock is installed and packs its ticks with the local kind; the getters mask the
 * kind off again and compute their part afresh from the ticks.
 */
#include "Platform/Moxtar/DateTime.h"

#include "Platform/Moxtar/Format.h"

#include <chrono>
#include <ctime>

namespace
{
constexpr uint64_t kTicksMask = 0x3FFFFFFFFFFFFFFFull;
constexpr uint64_t kLocalKind = 2ull << 62;
constexpr int64_t kTicksPerDay = 86400 * System::DateTime::kTicksPerSecond;

class SystemLocalClock final : public Moxtar::LocalClock
{
public:
    int64_t GetLocalTicks() override
    {
        const auto now = std::chrono::system_clock::now();
        const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
        std::tm local{};
        localtime_r(&seconds, &local);
        // Nanoseconds divided by 100 give ticks of 100 ns. The zone offset is in seconds and is
        // scaled before the sum.
        const int64_t sinceEpoch =
            std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count() / 100;
        return sinceEpoch + int64_t(local.tm_gmtoff) * System::DateTime::kTicksPerSecond +
               System::DateTime::kUnixEpochTicks;
    }
};

SystemLocalClock s_SystemClock;
Moxtar::LocalClock* s_Clock = &s_SystemClock;

struct CivilDate
{
    int32_t year;
    int32_t month;
    int32_t day;
};

// The proleptic Gregorian date of a day count from 0001-01-01.
CivilDate DateOfDay(int64_t days)
{
    // Days from 0000-03-01, so that leap days fall at the end of each year.
    const int64_t z = days + 306;
    // The Gregorian calendar repeats every 400 years, or 146097 days.
    const int64_t era = z / 146097;
    const int64_t dayOfEra = z - era * 146097;
    // Takes out the leap days so that the division by 365 gives a year from 0 to 399. Day 0 has z
    // = 306: year 0, day of year 306, month index 10, which becomes January 1 of year 1.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int32_t day = int32_t(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int32_t month = int32_t(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    const int32_t year = int32_t(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}
} // namespace

namespace System
{
DateTime DateTime::get_Now()
{
    return FromLocalTicks(s_Clock->GetLocalTicks());
}

DateTime DateTime::FromLocalTicks(int64_t ticks)
{
    // Masking first keeps stray high bits from mixing with the kind.
    return DateTime{(uint64_t(ticks) & kTicksMask) | kLocalKind};
}

int64_t DateTime::get_Ticks() const
{
    return int64_t(m_DateData & kTicksMask);
}

int32_t DateTime::get_Year() const
{
    return DateOfDay(get_Ticks() / kTicksPerDay).year;
}

int32_t DateTime::get_Month() const
{
    return DateOfDay(get_Ticks() / kTicksPerDay).month;
}

int32_t DateTime::get_Day() const
{
    return DateOfDay(get_Ticks() / kTicksPerDay).day;
}

int32_t DateTime::get_Hour() const
{
    // The remainder is taken first, leaving only the time within the day.
    return int32_t(get_Ticks() % kTicksPerDay / (3600 * kTicksPerSecond));
}

int32_t DateTime::get_Minute() const
{
    return int32_t(get_Ticks() / (60 * kTicksPerSecond) % 60);
}

int32_t DateTime::get_Second() const
{
    return int32_t(get_Ticks() / kTicksPerSecond % 60);
}

String* DateTime::ToString() const
{
    const int32_t hour = get_Hour();
    // Hours 0 and 12 both show as 12, and 15 shows as 3.
    const int32_t hour12 = hour % 12 == 0 ? 12 : hour % 12;
    const CivilDate date = DateOfDay(get_Ticks() / kTicksPerDay);
    return Moxtar::Format(u"{0}/{1}/{2:D4} {3}:{4:D2}:{5:D2} {6}"_s, date.month, date.day, date.year, hour12,
                          get_Minute(), get_Second(), hour < 12 ? u"AM"_s : u"PM"_s);
}
} // namespace System

namespace Moxtar
{
void SetLocalClock(LocalClock* clock)
{
    // Only the pointer is kept, so the caller must keep the clock alive while it is installed.
    s_Clock = clock != nullptr ? clock : &s_SystemClock;
}
} // namespace Moxtar
