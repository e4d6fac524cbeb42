#pragma once

// The player application run in the test's own process, as orvex-player runs
// it headless: on a data folder, driven by a session in virtual time, its
// frames drawn through OpenGL ES on the software rasterizer. The player
// starts and stops once per process: a test that runs it begins with
// RunTestInFreshProcess(). Also builds data folders with orvex-databuild.

#include "Platform/Host/HostHeadless.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The pixels of the frame the main display presented last.
struct PresentedFrame
{
    int width = 0;
    int height = 0;
    // RGBA, rows from the top.
    std::vector<uint8_t> rgba;

    bool IsEmpty() const { return rgba.empty(); }
    // Red, green, blue and alpha at (x, y) from the top left.
    std::vector<uint8_t> Pixel(int x, int y) const;
};

// What a test sees after each display refresh of the run.
struct PlayerRefresh
{
    // The refresh's virtual time in seconds (60 refreshes a second).
    double time = 0.0;
    long engineFrames = 0;
    const PresentedFrame* lastFrame = nullptr;
};

// Runs the application on the data folder until `afterRefresh` answers true
// (or the session terminates it), then ends it as the system does. The
// session's capture lines go to `capture`, as in the player. Without
// `readFrames` the presented frames are not read back (lastFrame stays
// empty), so that a frame costs what the player's does.
void RunHeadlessPlayer(const std::string& dataFolder, const HostSession& session,
                       const std::function<bool(const PlayerRefresh&)>& afterRefresh,
                       const HostCaptureHandler& capture = nullptr, bool readFrames = true);

// Runs orvex-databuild on a source folder; false, with what it printed.
bool BuildDataFolder(const std::string& sourceFolder, const std::string& outputFolder, std::string& output);
