#pragma once

// How often the entry points' tests saw the host asked to present.
extern int gHostPresentCount;
