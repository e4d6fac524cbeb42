/*
 * Turns readings of the platform clock into game time. Update moves the dynamic clock once per
 * frame; StepFixedTime, called until it returns false, then brings the fixed clock up behind it in
 * equal steps. Both copy their record into m_ActiveTime, so the loop has to be drained before
 * per-frame code reads the time. m_ZeroTime ties game time to the platform clock and is rebased
 * after each advance.
 */
#include "Runtime/Core/Time/TimeManager.h"

#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Time/TimeSource.h"
#include "Runtime/Serialize/TransferFunctions.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kResetFrameStep = 0.02f;
constexpr float kMinimumFrameStep = 1e-5f;

float InverseDelta(float delta)
{
    // A zero time scale gives a delta of 0, which yields 1 here instead of infinity; 0.04 yields
    // 25.
    return delta > kMinimumFrameStep ? 1.0f / delta : 1.0f;
}
} // namespace

void TimeManager::Reset()
{
    m_FixedTime.m_DeltaTime = kDefaultFixedTimestep;
    m_TimeScale = 1.0f;
    m_MaximumTimestep = kDefaultMaximumTimestep;
}

void TimeManager::AwakeAfterLoad(int mode)
{
    GlobalGameManager::AwakeAfterLoad(mode);
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;
    m_FixedTime.m_SmoothDeltaTime = m_FixedTime.m_DeltaTime;
}

void TimeManager::CheckConsistency()
{
    m_FixedTime.m_DeltaTime = std::clamp(m_FixedTime.m_DeltaTime, kMinimumFixedTimestep, kMaximumFixedTimestep);
    // Uses the step clamped just above, so the longest frame still has room for one fixed step.
    m_MaximumTimestep = std::max(m_MaximumTimestep, m_FixedTime.m_DeltaTime);
}

void TimeManager::ResetTime(bool running)
{
    m_FixedTime.m_CurFrameTime = 0.0;
    m_FixedTime.m_LastFrameTime = 0.0;
    // The fixed step is a setting and survives the reset; it must be nonzero by now, which is why
    // the constructor assigns it first.
    m_FixedTime.m_InvDeltaTime = 1.0f / m_FixedTime.m_DeltaTime;

    m_DynamicTime = TimeRecord();
    m_DynamicTime.m_DeltaTime = running ? kResetFrameStep : 0.0f;
    m_DynamicTime.m_InvDeltaTime = running ? 1.0f / kResetFrameStep : 0.0f;
    m_ActiveTime = m_DynamicTime;

    m_FirstFrame = true;
    m_ResetOnNextFrame = true;
    m_FirstFixedFrame = true;
    m_FrameCount = 0;
    m_RenderFrameCount = 0;
    m_CaptureFramerate = 0;

    m_ZeroTime = GetTimeSinceStartup();
    m_RealtimeStartup = m_ZeroTime;
    m_LevelLoadOffset = 0.0;
    m_RealtimeSinceStartup = 0.0;
    m_UnscaledDeltaTime = 0.0;
}

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_RenderFrameCount;
    // The frame counters still run while time is frozen, but m_ZeroTime and the real-time fields
    // stay put, so the first update afterwards measures the whole frozen span.
    if (m_TimeFrozen)
        return;

    const double now = GetTimeSinceStartup();
    const double realtime = now - m_RealtimeStartup;
    m_UnscaledDeltaTime = realtime - m_RealtimeSinceStartup;
    m_RealtimeSinceStartup = realtime;

    if (m_CaptureFramerate < 1 && m_FirstFrame)
    {
        // The first frame only starts the clocks.
        m_FirstFrame = false;
        return;
    }
    const double time = NextDynamicTime(now);
    AdvanceDynamicTime(time);
    // Rebasing drops whatever real time the clock did not take. If a stall ends at now = 103 with
    // time = 1.5, the zero becomes 101.5, and a frame at 103.1 measures just 0.1.
    m_ZeroTime = now - time;
    if (m_ResetOnNextFrame)
    {
        m_ResetOnNextFrame = false;
        // Cleared after the advance, so that the artificial reset step carries no weight in the
        // next smoothed delta.
        m_DynamicTime.m_SmoothingWeight = 0.0f;
    }
}

// The products are single precision, added to the double clock.
double TimeManager::NextDynamicTime(double now)
{
    const double current = m_DynamicTime.m_CurFrameTime;
    const float scale = m_TimeScale;
    if (m_CaptureFramerate >= 1)
        return current + (1.0f / float(m_CaptureFramerate)) * scale;
    if (m_ResetOnNextFrame)
        return current + scale * kResetFrameStep;

    const double elapsed = now - m_ZeroTime;
    const double difference = elapsed - current;
    // The limit applies to unscaled time and the result is scaled: at scale 2 a stall advances 2/3
    // s with the default maximum.
    if (difference > m_MaximumTimestep)
        return current + m_MaximumTimestep * scale;
    if (difference < kMinimumFrameStep)
        return current + scale * kMinimumFrameStep;
    // An unscaled clock follows the platform clock exactly, without rounding drift.
    if (std::fabs(scale - 1.0f) <= 1e-6f)
        return elapsed;
    return current + double(scale * float(difference));
}

void TimeManager::AdvanceDynamicTime(double time)
{
    TimeRecord& record = m_DynamicTime;
    record.m_LastFrameTime = record.m_CurFrameTime;
    record.m_CurFrameTime = time;
    record.m_DeltaTime = float(time - record.m_LastFrameTime);
    record.m_InvDeltaTime = InverseDelta(record.m_DeltaTime);

    // The weight runs 0.2, 0.36, 0.488 and on towards 1, so k runs 1, 0.56, 0.41 and on towards
    // 0.2. The first delta is thus taken whole, and later ones blend in without a pull towards the
    // old value.
    record.m_SmoothingWeight = record.m_SmoothingWeight * 0.8f + 0.2f;
    const float k = 0.2f / record.m_SmoothingWeight;
    record.m_SmoothDeltaTime = (1.0f - k) * record.m_SmoothDeltaTime + k * record.m_DeltaTime;

    m_ActiveTime = record;
}

bool TimeManager::StepFixedTime()
{
    const double next = m_FixedTime.m_CurFrameTime + m_FixedTime.m_DeltaTime;
    // With the fixed clock at 0.10, a step of 0.02 and dynamic time 0.15, steps run at 0.12 and
    // 0.14; 0.16 would overtake, so the loop ends.
    if (next > m_DynamicTime.m_CurFrameTime)
    {
        if (!m_FirstFixedFrame)
        {
            m_ActiveTime = m_DynamicTime;
            m_InFixedStep = false;
            return false;
        }
        // The very first step runs at the current fixed time without advancing it.
        m_FixedTime.m_LastFrameTime = m_FixedTime.m_CurFrameTime;
    }
    else
    {
        m_FixedTime.m_LastFrameTime = m_FixedTime.m_CurFrameTime;
        if (!m_FirstFixedFrame)
            m_FixedTime.m_CurFrameTime = next;
    }
    m_ActiveTime = m_FixedTime;
    m_InFixedStep = true;
    m_FirstFixedFrame = false;
    return true;
}

void TimeManager::DidLoadScene()
{
    // Added to the current time by GetTimeSinceSceneLoad, this makes the count start from 0.
    m_LevelLoadOffset = -m_DynamicTime.m_CurFrameTime;
    m_FirstFrame = true;
    m_ResetOnNextFrame = true;
}

double TimeManager::GetRealtimeSinceStartup() const
{
    return GetTimeSinceStartup() - m_RealtimeStartup;
}

TimeManager* GetTimeManagerPtr()
{
    return static_cast<TimeManager*>(GetManagerPtrFromContext(ManagerContext::kTimeManager));
}

TimeManager& GetTimeManager()
{
    return *GetTimeManagerPtr();
}

IMPLEMENT_OBJECT_SERIALIZE(TimeManager)
