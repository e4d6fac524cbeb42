/*
 * Keeps the cost figures of a frame: draw counts, render times and the memory of the screen
 * buffers. Draws add to the counters, and each pair of begin and end timing calls adds its span to
 * a total, so both grow until they are cleared or overwritten by a copy.
 */
#include "Runtime/GfxDevice/GfxDeviceStats.h"

#include "Runtime/Core/Time/TimeSource.h"

#include <algorithm>

// Division drops incomplete primitives: 7 vertices make 2 list triangles and 10 make 4 from quads.
// Strips too short for one primitive give 0, not a negative count.
int32_t GetPrimitiveCount(GfxPrimitiveType topology, int32_t count)
{
    switch (topology)
    {
    case kPrimitiveTriangles: return count / 3;
    case kPrimitiveTriangleStrip: return std::max(count - 2, 0);
    case kPrimitiveQuads: return count / 4 * 2;
    case kPrimitiveLines: return count / 2;
    case kPrimitiveLineStrip: return std::max(count - 1, 0);
    case kPrimitivePoints: return count;
    }
    return 0;
}

GfxDeviceStats::GfxDeviceStats()
{
    UpdateScreenBytes();
}

void GfxDeviceStats::SetScreenParams(int width, int height, int backBufferBPP, int frontBufferBPP, int depthBPP,
                                     int samples)
{
    screenWidth = width;
    screenHeight = height;
    if (backBufferBPP >= 0)
        backBufferBytesPerPixel = backBufferBPP;
    if (frontBufferBPP >= 0)
        frontBufferBytesPerPixel = frontBufferBPP;
    if (depthBPP >= 0)
        depthBytesPerPixel = depthBPP;
    if (samples >= 0)
        antiAliasing = samples;
    UpdateScreenBytes();
}

void GfxDeviceStats::UpdateScreenBytes()
{
    // Kept in 32 bits as the host's copy of the counters is; wraps like it.
    const uint32_t samples = uint32_t(std::max(antiAliasing, 1));
    // The front buffer counts once, back buffer and depth once per sample: with 4 bytes each and 4
    // samples, 4 + 4 * 8 = 36 bytes per pixel.
    const uint32_t perPixel =
        uint32_t(frontBufferBytesPerPixel) + samples * uint32_t(backBufferBytesPerPixel + depthBytesPerPixel);
    screenBytes = int32_t(uint32_t(screenWidth) * uint32_t(screenHeight) * perPixel);
}

void GfxDeviceStats::BeginTiming()
{
    isTiming = true;
    frameStartTime = GetTimeSinceStartup();
}

void GfxDeviceStats::EndTiming()
{
    isTiming = false;
    renderTime += float(GetTimeSinceStartup() - frameStartTime);
}

// Measures from the same start time as EndTiming but adds to the worker's total.
void GfxDeviceStats::EndWorkerTiming()
{
    isTiming = false;
    workerRenderTime += float(GetTimeSinceStartup() - frameStartTime);
}

// Leaves the worker's time and the other counters as they are.
void GfxDeviceStats::ClearTimesAndTotals()
{
    counters.renderLoopDrawCount = 0;
    counters.frameReportCounterB = 0;
    counters.cameraCounter = 0;
    renderTime = 0;
}

void GfxDeviceStats::CopyFrameStatsFrom(const GfxDeviceStats& other)
{
    counters = other.counters;
    renderTime = other.renderTime;
    workerRenderTime = other.workerRenderTime;
}

void GfxDeviceStats::AddDrawRange(GfxPrimitiveType topology, int32_t primitiveSourceCount, int32_t vertexCount)
{
    const int32_t primitives = GetPrimitiveCount(topology, primitiveSourceCount);
    ++counters.drawCalls;
    counters.primitives += primitives;
    counters.primitivesCounted += primitives;
    counters.vertices += vertexCount;
}
