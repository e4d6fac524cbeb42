#pragma once

#include "Platform/Metal/GpuKitDevice.h"

#include <string>

// Process-wide state of the host layer, written on the main thread only.
struct HostState
{
    // The running system is at least 7.0, 8.0, 8.1, 8.2, 9.0.
    bool systemAtLeast7_0 = false;
    bool systemAtLeast8_0 = false;
    bool systemAtLeast8_1 = false;
    bool systemAtLeast8_2 = false;
    bool systemAtLeast9_0 = false;
    // The rendering surfaces may be (re)created.
    bool graphicsReady = false;
    // The second start stage finished; the engine runs frames.
    bool engineReady = false;
    // Frames run now are not presented.
    bool presentSuppressed = false;
    // Resigned active and not active again.
    bool inactive = false;
    // The second start stage has been scheduled.
    bool startRequested = false;
    // The rendering interface chosen at launch: 0 none yet, 2 and 3 OpenGL ES, 4 Metal.
    int renderingAPI = 0;
    // The framework bundle the Metal probe found (kept, unloaded, when the
    // probe failed) and the GPU a Metal selection keeps for the run.
    GpuKitRef<GpuKitDevice> metalDevice;
    const GpuKitBundle* metalBundle = nullptr;
    // The application's folder: its "Data" folder holds the player's data.
    std::string bundlePath = ".";
};

HostState& GetHostState();

// A programming error of the host: prints the message and stops the process.
[[noreturn]] void HostAssertionFailure(const char* message);
// A failed expectation of the host that its caller recovers from: prints the
// message as HostAssertionFailure does, and returns.
void HostReportAssertion(const char* message);
inline void HostAssert(bool condition, const char* message)
{
    if (!condition)
        HostAssertionFailure(message);
}
