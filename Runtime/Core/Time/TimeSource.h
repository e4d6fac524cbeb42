#pragma once

// The platform clock of the frame's timing: seconds since start-up. The
// monotonic counter serves by default; headless runs and tests install a
// virtual clock in its place.
class TimeSource
{
public:
    virtual double GetTimeSinceStartup() = 0;

protected:
    // Installed and removed, never deleted through this interface.
    ~TimeSource() = default;
};

double GetTimeSinceStartup();
// Null installs the monotonic counter again.
void SetTimeSource(TimeSource* source);
