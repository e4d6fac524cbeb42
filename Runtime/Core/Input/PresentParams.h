#pragma once

#include <cstdint>

// The player loop's per-frame record of a presented frame. The graphics
// device copies its first 60 bytes, together with its own frame statistics,
// into the record it hands to the host's present callback; the meaning of the
// values is the player loop's.
struct PresentParams
{
    uint64_t m_Counters[7] = {};
    int32_t m_Value = 0;
};
static_assert(sizeof(PresentParams::m_Counters) + sizeof(int32_t) == 60, "the host's copy takes 60 bytes");

// The process-wide record, filled by the player loop each frame.
PresentParams& GetPresentParams();
