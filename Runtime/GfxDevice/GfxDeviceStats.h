#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

// {batches, objects, primitives, vertices} of one kind of batching.
struct GfxBatchingStats
{
    int32_t batches = 0;
    int32_t objects = 0;
    int32_t primitives = 0;
    int32_t vertices = 0;
};

// What the frame being drawn cost. The counters grow within a frame and are
// zeroed by the device's frame-statistics reset.
struct GfxFrameCounters
{
    int32_t renderTargetSwitches = 0;
    int32_t vertexUploads = 0;
    int32_t vertexUploadBytes = 0;
    int32_t indexUploads = 0;
    int32_t indexUploadBytes = 0;
    // DrawBuffers calls that drew at least one range.
    int32_t batches = 0;
    // One per draw range.
    int32_t drawCalls = 0;
    int32_t primitives = 0;
    int32_t primitivesCounted = 0;
    int32_t vertices = 0;
    GfxBatchingStats dynamicBatching;
    GfxBatchingStats staticBatching;
    int32_t setPassCalls = 0;
    int64_t frameReportCounterA = 0;
    // Nanoseconds of the engine clock spent in dynamic batches.
    int64_t dynamicBatchingTime = 0;
    int32_t renderLoopDrawCount = 0;
    int64_t frameReportCounterB = 0;
    int64_t cameraCounter = 0;
    // Meshes and their vertices skinned on the GPU.
    int32_t skinnedMeshes = 0;
    int32_t skinnedVertices = 0;
    // Caster parts sorted for shadow maps.
    int32_t shadowCasters = 0;
};

// Primitives that a draw of the given index or vertex count produces: list
// triangles n/3, strips n-2, quads 2 per 4 vertices, lines n/2, line strips
// n-1, points n.
int32_t GetPrimitiveCount(GfxPrimitiveType topology, int32_t count);

class GfxDeviceStats
{
public:
    GfxDeviceStats();
    virtual ~GfxDeviceStats() = default;

    // A negative byte count or sample count keeps the stored one; samples
    // below 1 count as 1 in screenBytes.
    virtual void SetScreenParams(int width, int height, int backBufferBPP, int frontBufferBPP, int depthBPP,
                                 int samples);
    // End-of-frame hook; nothing to do for the device's own records.
    virtual void AfterEndFrame() {}

    void ResetCounters() { counters = GfxFrameCounters(); }
    void BeginTiming();
    void EndTiming();
    void EndWorkerTiming();
    // Zeroes what the render loops count and renderTime.
    void ClearTimesAndTotals();
    // The per-frame part: the counters and the two accumulated times.
    void CopyFrameStatsFrom(const GfxDeviceStats& other);

    void AddDrawRange(GfxPrimitiveType topology, int32_t primitiveSourceCount, int32_t vertexCount);

    GfxFrameCounters counters;
    int32_t screenWidth = 64;
    int32_t screenHeight = 64;
    int32_t frontBufferBytesPerPixel = 4;
    int32_t backBufferBytesPerPixel = 4;
    int32_t depthBytesPerPixel = 4;
    int32_t antiAliasing = 0;
    int32_t screenBytes = 0;
    int64_t renderTextureBytes = 0;
    double frameStartTime = 0;
    float renderTime = 0;
    float workerRenderTime = 0;
    bool isTiming = false;

private:
    void UpdateScreenBytes();
};
