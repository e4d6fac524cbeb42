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
// How often the main display's rendering was set up, and the context the
// main display answers (none unless a test sets one).
extern int gHostSetupMainDisplayCount;
extern void* gHostMainDisplayGLContext;
