#pragma once

// The platform clock of the frame's timing: seconds since start-up. Headless
// runs and tests install a virtual clock in place of the monotonic counter.
typedef double (*TimeSourceFunction)();

double GetTimeSinceStartup();
// Null restores the monotonic counter.
void SetTimeSource(TimeSourceFunction source);
