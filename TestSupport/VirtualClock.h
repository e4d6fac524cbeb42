#pragma once

#include "Runtime/Core/Time/TimeSource.h"

// A clock that moves only when the test moves it, installed as the time
// source while it lives; its destruction installs the monotonic counter again.
class VirtualClock final : public TimeSource
{
public:
    explicit VirtualClock(double start) : m_Now(start) { SetTimeSource(this); }
    ~VirtualClock() { SetTimeSource(nullptr); }
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    double GetTimeSinceStartup() override { return m_Now; }
    void Advance(double seconds) { m_Now += seconds; }
    double Now() const { return m_Now; }

private:
    double m_Now;
};
