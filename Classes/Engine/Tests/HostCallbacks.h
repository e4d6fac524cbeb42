#pragma once

#include "Classes/OrvexFrameStats.h"

// How often the entry points' tests saw the host asked to present, and the
// statistics of the last frame presented.
extern int gHostPresentCount;
extern OrvexFrameStats gHostPresentedStats;
// How often they asked the host to finish its full-screen movie.
extern int gHostStopFullScreenVideoCount;
// How often the screen manager asked the host to rotate to the device's orientation.
extern int gHostAttemptRotationCount;
