#pragma once

#include <cstddef>
#include <cstdint>

// The player loop's record of the frame it presents, filled right before the
// present: the frame's numbers and times (times in nanoseconds).
struct PresentParams
{
    uint64_t m_FrameCount = 0;
    uint64_t m_RenderFrameCount = 0;
    uint64_t m_RealtimeNs = 0;
    uint64_t m_TimeNs = 0;
    uint64_t m_UnscaledDeltaTimeNs = 0;
    uint64_t m_DeltaTimeNs = 0;
    uint64_t m_SmoothDeltaTimeNs = 0;
    int32_t m_TargetFrameRate = 0;
};
static_assert(offsetof(PresentParams, m_TargetFrameRate) + sizeof(int32_t) == 60, "the present copies 60 bytes");

// The process-wide record, filled by the player loop each frame.
PresentParams& GetPresentParams();

// The record the graphics device hands to the host's present callback: the
// present parameters, then what the frame cost the device. The host does not
// read it; its layout is the host's.
struct OrvexFrameStats
{
    // The present parameters' seven 64-bit values.
    uint64_t m_FrameCount;
    uint64_t m_RenderFrameCount;
    uint64_t m_RealtimeNs;
    uint64_t m_TimeNs;
    uint64_t m_UnscaledDeltaTimeNs;
    uint64_t m_DeltaTimeNs;
    uint64_t m_SmoothDeltaTimeNs;
    // The device's frame statistics.
    uint64_t m_ScreenBytes;
    uint64_t m_RenderTextureBytes;
    // The present parameters' 32-bit value.
    int32_t m_TargetFrameRate;
    int32_t m_DrawCalls;
    uint64_t m_DynamicBatchingTimeNs;
    int32_t m_Batches;
    int32_t m_Primitives;
    int32_t m_Vertices;
    uint64_t m_FrameStartTimeNs;
    int32_t m_SetPassCalls;
    int32_t m_RenderTargetSwitches;
    int32_t m_VertexUploads;
    int32_t m_VertexUploadBytes;
    int32_t m_IndexUploads;
    int32_t m_IndexUploadBytes;
    int32_t m_SkinnedMeshes;
    int32_t m_ShadowCasters;
};
static_assert(sizeof(OrvexFrameStats) == 9 * 8 + 2 * 4 + 8 + 3 * 4 + 4 + 8 + 8 * 4, "the host's layout");

// The record's part that the present parameters give.
void CopyPresentParams(const PresentParams& params, OrvexFrameStats& stats);
