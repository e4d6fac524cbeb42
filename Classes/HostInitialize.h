#pragma once

// The host's process set-up before the engine: the uncaught-exception
// handler, the system version flags of the device profile in use, the
// console's copy to the system log when standard output is not a file, and
// the game-controller framework.
void HostInitialize();
