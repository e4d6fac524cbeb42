#pragma once

#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <cstdint>

// One clock: the current and previous time of a frame or fixed step.
struct TimeRecord
{
    double m_CurFrameTime = 0.0;
    double m_LastFrameTime = 0.0;
    float m_DeltaTime = 0.0f;
    float m_SmoothDeltaTime = 0.0f;
    float m_SmoothingWeight = 0.0f;
    float m_InvDeltaTime = 0.0f;
};

// The engine's clocks: the game time scripts see (dynamic, per frame), the
// fixed-step time of physics and fixed updates, and whichever of the two is
// current (active). Every reader's time and delta come from the active record.
class TimeManager : public GlobalGameManager
{
public:
    DECLARE_CLASS_CONSTANTS(TimeManager)

    static constexpr float kDefaultFixedTimestep = 0.02f;
    static constexpr float kDefaultMaximumTimestep = 1.0f / 3.0f;
    static constexpr float kMinimumFixedTimestep = 0.0001f;
    static constexpr float kMaximumFixedTimestep = 10.0f;

    DECLARE_OBJECT_SERIALIZE()

    explicit TimeManager(MemoryLabel label) : GlobalGameManager(label)
    {
        m_FixedTime.m_DeltaTime = kDefaultFixedTimestep;
        ResetTime(true);
    }

    int GetClassID() const override { return kClassID; }
    void Reset() override;
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;

    // Once per frame, before the fixed steps.
    virtual void Update();

    void ResetTime(bool running);
    // Called in a loop by the frame; true while a fixed step is to run, the
    // fixed record then being the active one.
    bool StepFixedTime();
    void DidLoadScene();
    void SetSmoothingReset() { m_ResetOnNextFrame = true; }
    // Live, not the value taken at the last Update.
    double GetRealtimeSinceStartup() const;

    double GetCurTime() const { return m_ActiveTime.m_CurFrameTime; }
    float GetDeltaTime() const { return m_ActiveTime.m_DeltaTime; }
    float GetInvDeltaTime() const { return m_ActiveTime.m_InvDeltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.m_SmoothDeltaTime; }
    float GetFixedDeltaTime() const { return m_FixedTime.m_DeltaTime; }
    double GetFixedTime() const { return m_FixedTime.m_CurFrameTime; }
    double GetDynamicTime() const { return m_DynamicTime.m_CurFrameTime; }
    double GetTimeSinceSceneLoad() const { return m_ActiveTime.m_CurFrameTime + m_LevelLoadOffset; }
    double GetRealtime() const { return m_RealtimeSinceStartup; }
    double GetUnscaledDeltaTime() const { return m_UnscaledDeltaTime; }
    int GetFrameCount() const { return m_FrameCount; }
    int GetRenderFrameCount() const { return m_RenderFrameCount; }
    float GetTimeScale() const { return m_TimeScale; }
    float GetMaximumTimestep() const { return m_MaximumTimestep; }
    bool IsUsingFixedTimeStep() const { return m_InFixedStep; }
    int GetCaptureFramerate() const { return m_CaptureFramerate; }
    int GetTargetFrameRate() const { return m_TargetFrameRate; }

    void SetTimeScale(float scale) { m_TimeScale = scale; }
    void SetCaptureFramerate(int rate) { m_CaptureFramerate = rate; }
    void SetTargetFrameRate(int rate) { m_TargetFrameRate = rate; }
    void SetTimeFrozen(bool frozen) { m_TimeFrozen = frozen; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer)
    {
        GlobalGameManager::Serialize(transfer);
        transfer.Transfer(m_FixedTime.m_DeltaTime, "Fixed Timestep", kSettingMetaFlags);
        transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep", kSettingMetaFlags);
        transfer.Transfer(m_TimeScale, "m_TimeScale", kSettingMetaFlags);
    }

private:
    static constexpr uint32_t kSettingMetaFlags = 0x800;

    double NextDynamicTime(double now);
    void AdvanceDynamicTime(double time);

    TimeRecord m_FixedTime;
    TimeRecord m_DynamicTime;
    TimeRecord m_ActiveTime;
    bool m_FirstFrame = true;
    bool m_ResetOnNextFrame = true;
    bool m_FirstFixedFrame = true;
    int32_t m_FrameCount = 0;
    int32_t m_RenderFrameCount = 0;
    int32_t m_CaptureFramerate = 0;
    double m_ZeroTime = 0.0;
    double m_RealtimeStartup = 0.0;
    double m_LevelLoadOffset = 0.0;
    double m_RealtimeSinceStartup = 0.0;
    double m_UnscaledDeltaTime = 0.0;
    bool m_TimeFrozen = false;
    bool m_InFixedStep = false;
    float m_TimeScale = 1.0f;
    float m_MaximumTimestep = kDefaultMaximumTimestep;
    int32_t m_TargetFrameRate = -1;
};

// The manager in manager-context slot 7, or null.
TimeManager* GetTimeManagerPtr();
// The manager in manager-context slot 7; it must exist.
TimeManager& GetTimeManager();
