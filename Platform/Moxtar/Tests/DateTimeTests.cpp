/*
 * Tests the calendar parts and default text of DateTime, and where its current time comes from. A
 * FixedClock makes the time known, and TicksOf turns a day number and time of day into ticks.
 */
#include "Platform/Moxtar/DateTime.h"
#include "Platform/Moxtar/Tests/TestScripts.h"

#include <string>

using namespace TestScripts;

namespace
{
// Serves as the local clock for as long as it lives. The destructor installs no clock instead of
// restoring an earlier one, so two of these must not overlap.
class FixedClock final : public Moxtar::LocalClock
{
public:
    explicit FixedClock(int64_t ticks) : m_Ticks(ticks) { Moxtar::SetLocalClock(this); }
    ~FixedClock() override { Moxtar::SetLocalClock(nullptr); }
    int64_t GetLocalTicks() override { return m_Ticks; }

    int64_t m_Ticks;
};

// Ticks of a local date and time, counted from the Unix epoch's.
int64_t TicksOf(int64_t daysAfter1970, int hour, int minute, int second)
{
    // Seconds are summed first, in 64 bits because the day count is int64_t: day 1 at 01:00:00 is
    // (24 + 1) * 3600 = 90000.
    return System::DateTime::kUnixEpochTicks +
           ((daysAfter1970 * 24 + hour) * 3600 + minute * 60 + second) * System::DateTime::kTicksPerSecond;
}

class DateTimes : public RuntimeTest
{
};

TEST_F(DateTimes, NowIsTheInstalledClocksTimeWithItsCalendarParts)
{
    // 2016-02-29 is day 16860 after 1970-01-01.
    FixedClock clock(TicksOf(16860, 13, 5, 9));
    const System::DateTime now = System::DateTime::get_Now();
    EXPECT_EQ(now.get_Ticks(), clock.m_Ticks);
    EXPECT_EQ(now.get_Year(), 2016);
    EXPECT_EQ(now.get_Month(), 2);
    EXPECT_EQ(now.get_Day(), 29);
    EXPECT_EQ(now.get_Hour(), 13);
    EXPECT_EQ(now.get_Minute(), 5);
    EXPECT_EQ(now.get_Second(), 9);
    // Tick 0 is in January of year 1, not 1970, which is why TicksOf adds kUnixEpochTicks.
    EXPECT_EQ(System::DateTime::FromLocalTicks(0).get_Year(), 1);
    EXPECT_EQ(System::DateTime::FromLocalTicks(0).get_Month(), 1);
}

TEST_F(DateTimes, DefaultTextMarksTheAfternoonFromNoonOn)
{
    // Hours 0 and 12 both print as 12 and differ only in AM or PM; hour 13 prints as 1.
    const std::pair<int64_t, std::string> cases[] = {
        {TicksOf(0, 0, 30, 0), "1/1/1970 12:30:00 AM"},
        {TicksOf(0, 12, 30, 0), "1/1/1970 12:30:00 PM"},
        {TicksOf(16860, 13, 5, 9), "2/29/2016 1:05:09 PM"},
        {TicksOf(0, 11, 59, 59), "1/1/1970 11:59:59 AM"},
    };
    for (const auto& [ticks, expected] : cases)
        EXPECT_EQ(Moxtar::ToUTF8(System::DateTime::FromLocalTicks(ticks).ToString()), expected);
}

TEST_F(DateTimes, TheSystemClockRunsWhenNoClockIsInstalled)
{
    const int64_t ticks = System::DateTime::get_Now().get_Ticks();
    // Day 16000 falls in October 2013, a lower bound that a correctly set clock passes.
    EXPECT_GT(ticks, TicksOf(16000, 0, 0, 0));
}
} // namespace
