#pragma once

#include "Runtime/Core/Behaviour/BehaviourManager.h"
#include "Runtime/Core/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Time/TimeManager.h"
#include "TestSupport/MatchingReaderTestSupport.h"
#include "TestSupport/VirtualClock.h"

#include <optional>

// Frames as the player loop runs them for tests of script behaviours: the
// behaviour managers, a time manager on a virtual clock and a delayed-call
// manager, in the manager context between Start and Stop. The clock is the
// time source for the whole life of the object.
class BehaviourFrames
{
public:
    void Start()
    {
        CreateBehaviourManagers();
        m_Time.emplace();
        m_DelayedCalls.emplace();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time->object);
        SetManagerPtrInContext(ManagerContext::kDelayedCallManager, m_DelayedCalls->object);
    }

    void Stop()
    {
        m_DelayedCalls.reset();
        m_Time.reset();
        SetManagerPtrInContext(ManagerContext::kDelayedCallManager, nullptr);
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        DestroyBehaviourManagers();
    }

    // One frame: the clock moves, the fixed steps due run, then the update
    // and late-update passes, each followed by its delayed calls.
    void Run(double seconds)
    {
        m_Clock.Advance(seconds);
        (*m_Time)->Update();
        DelayedCallManager& delayedCalls = DelayedCalls();
        delayedCalls.Update(DelayedCallManager::kRunStartupFrame);
        while ((*m_Time)->StepFixedTime())
        {
            GetFixedBehaviourManager().Run();
            delayedCalls.Update(DelayedCallManager::kRunFixedFrameRate);
        }
        GetBehaviourManager().Run();
        delayedCalls.Update(DelayedCallManager::kRunDynamicFrameRate);
        GetLateBehaviourManager().Run();
        delayedCalls.Update(DelayedCallManager::kRunDynamicFrameRate);
        delayedCalls.Update(DelayedCallManager::kEndOfFrame);
    }

    DelayedCallManager& DelayedCalls() { return **m_DelayedCalls; }

private:
    VirtualClock m_Clock{10.0};
    std::optional<ScopedObject<TimeManager>> m_Time;
    std::optional<ScopedObject<DelayedCallManager>> m_DelayedCalls;
};
