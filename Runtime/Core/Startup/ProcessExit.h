#pragma once

// Ending the process from the middle of a frame: a script exception that
// went unhandled, a start-up that failed, a loop that is stuck. The static
// objects are left alone, since the frame cut short and the threads still
// running use them (destroying them in the order of their creation under a
// live frame corrupts the heap). The console's output is flushed, then the
// handlers registered with std::at_quick_exit run, the last registered
// first: there the host shuts its graphics down in order.
[[noreturn]] void ExitProcessAtOnce(int status);
