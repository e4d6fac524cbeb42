#pragma once

// The host's process set-up before the engine: the uncaught-exception
// handler and the system version flags of the device profile in use.
void HostInitialize();
