#pragma once

#include <cstddef>
#include <cstdint>

// The player loop's record of the frame it presents, filled right before the
// present: the frame's numbers and times (times in nanoseconds). The device's
// present copies its first 60 bytes, the seven 64-bit values and the 32-bit
// value after them, into the frame statistics record it hands to the host.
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

    // The seven 64-bit values in their order.
    void GetCounters(uint64_t (&counters)[7]) const;
};
static_assert(offsetof(PresentParams, m_TargetFrameRate) + sizeof(int32_t) == 60, "the present copies 60 bytes");

// The process-wide record, filled by the player loop each frame.
PresentParams& GetPresentParams();
