#pragma once

#include <cstddef>
#include <cstdint>

// What the graphics device hands to the host with each presented frame: the
// player loop's present record, then the device's statistics of the frame.
// The host passes it on without reading it; only its layout is fixed: nine
// 64-bit values, two 32-bit, one 64-bit, three 32-bit, one 64-bit and eight
// 32-bit, in this order.
struct OrvexFrameStats
{
    // The first seven values of the present record (GetPresentParams).
    uint64_t presentCounters[7] = {};
    uint64_t renderTextureBytes = 0;
    // Nanoseconds spent in dynamic batches.
    uint64_t dynamicBatchingTime = 0;
    // The present record's 32-bit value.
    int32_t presentValue = 0;
    int32_t drawCalls = 0;
    uint64_t primitives = 0;
    int32_t batches = 0;
    int32_t setPassCalls = 0;
    int32_t renderTargetSwitches = 0;
    uint64_t vertices = 0;
    int32_t vertexUploads = 0;
    int32_t vertexUploadBytes = 0;
    int32_t indexUploads = 0;
    int32_t indexUploadBytes = 0;
    int32_t dynamicBatches = 0;
    int32_t staticBatches = 0;
    int32_t skinnedMeshes = 0;
    int32_t shadowCasters = 0;
};
static_assert(offsetof(OrvexFrameStats, presentValue) == 72 && offsetof(OrvexFrameStats, primitives) == 80 &&
                  offsetof(OrvexFrameStats, vertices) == 104 && sizeof(OrvexFrameStats) == 144,
              "the record keeps its layout");

// Sends the frame on to the application controller's present callback; the
// OpenGL ES and Metal devices call it at present.
void HostPresent(const OrvexFrameStats* stats);
