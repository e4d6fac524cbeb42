/*
 * Holds the process-wide frame record, created on first use, and lists its 64-bit values in the
 * order they are declared.
 */
#include "Runtime/Core/Input/PresentParams.h"

PresentParams& GetPresentParams()
{
    static PresentParams s_PresentParams;
    return s_PresentParams;
}

void PresentParams::GetCounters(uint64_t (&counters)[7]) const
{
    counters[0] = m_FrameCount;
    counters[1] = m_RenderFrameCount;
    counters[2] = m_RealtimeNs;
    counters[3] = m_TimeNs;
    counters[4] = m_UnscaledDeltaTimeNs;
    counters[5] = m_DeltaTimeNs;
    counters[6] = m_SmoothDeltaTimeNs;
}
