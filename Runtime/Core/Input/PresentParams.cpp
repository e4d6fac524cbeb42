#include "Runtime/Core/Input/PresentParams.h"

PresentParams& GetPresentParams()
{
    static PresentParams s_PresentParams;
    return s_PresentParams;
}

void CopyPresentParams(const PresentParams& params, OrvexFrameStats& stats)
{
    stats.m_FrameCount = params.m_FrameCount;
    stats.m_RenderFrameCount = params.m_RenderFrameCount;
    stats.m_RealtimeNs = params.m_RealtimeNs;
    stats.m_TimeNs = params.m_TimeNs;
    stats.m_UnscaledDeltaTimeNs = params.m_UnscaledDeltaTimeNs;
    stats.m_DeltaTimeNs = params.m_DeltaTimeNs;
    stats.m_SmoothDeltaTimeNs = params.m_SmoothDeltaTimeNs;
    stats.m_TargetFrameRate = params.m_TargetFrameRate;
}
