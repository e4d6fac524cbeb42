#include "Runtime/Core/DelayedCalls/DelayedCallManager.h"

#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Time/TimeManager.h"

#include <algorithm>
#include <vector>

namespace
{
double BaseTimeForMode(const TimeManager& time, uint32_t mode)
{
    const bool fixed = (mode & DelayedCallManager::kRunFixedFrameRate) != 0;
    const bool dynamic = (mode & DelayedCallManager::kRunDynamicFrameRate) != 0;
    if (fixed && dynamic)
        return std::min(time.GetFixedTime(), time.GetDynamicTime());
    if (fixed)
        return time.GetFixedTime();
    if (dynamic)
        return time.GetDynamicTime();
    return time.GetCurTime();
}
} // namespace

DelayedCall* DelayedCallManager::ScheduleDelayedCall(DelayedCallFunction* call, InstanceID objectInstanceID,
                                                     void* userData, CleanupUserData* cleanup, uint32_t mode,
                                                     float delay, float repeatRate)
{
    const TimeManager& time = GetTimeManager();
    DelayedCall entry;
    entry.m_Time = BaseTimeForMode(time, mode) + delay;
    entry.m_Frame = (mode & kWaitForNextFrame) != 0 ? time.GetFrameCount() + 1 : -1;
    entry.m_RepeatRate = repeatRate;
    entry.m_Repeat = repeatRate != 0.0f;
    entry.m_UserData = userData;
    entry.m_Call = call;
    entry.m_Cleanup = cleanup;
    entry.m_ObjectInstanceID = objectInstanceID;
    entry.m_Mode = mode;
    entry.m_TimeStamp = m_RunCounter;
    return &m_Calls.emplace(entry.m_Time, entry)->second;
}

void DelayedCallManager::RemoveCall(Calls::iterator it)
{
    if (it == m_NextEntry)
        ++m_NextEntry;
    m_Calls.erase(it);
}

void DelayedCallManager::CancelDelayedCall(InstanceID objectInstanceID, DelayedCallFunction* call,
                                           CompareDelayedCallFunction* compare, void* compareData)
{
    CancelMatchingCalls([&](const DelayedCall& entry) {
        return entry.m_ObjectInstanceID == objectInstanceID && entry.m_Call == call &&
               (compare == nullptr || compare(entry.m_UserData, compareData) != 0);
    });
}

void DelayedCallManager::CancelDelayedCallEither(InstanceID objectInstanceID, DelayedCallFunction* callA,
                                                 DelayedCallFunction* callB)
{
    CancelMatchingCalls([&](const DelayedCall& entry) {
        return entry.m_ObjectInstanceID == objectInstanceID && (entry.m_Call == callA || entry.m_Call == callB);
    });
}

template<class Matches>
void DelayedCallManager::CancelMatchingCalls(Matches matches)
{
    // Removed in time order; the clean-ups run after the walk, so that one
    // that cancels further calls cannot pull an entry from under it.
    std::vector<DelayedCall> removed;
    for (Calls::iterator it = m_Calls.begin(); it != m_Calls.end();)
    {
        Calls::iterator current = it++;
        if (!matches(current->second))
            continue;
        removed.push_back(current->second);
        RemoveCall(current);
    }
    for (const DelayedCall& entry : removed)
    {
        if (entry.m_Cleanup != nullptr)
            entry.m_Cleanup(entry.m_UserData);
    }
}

void DelayedCallManager::Update(uint32_t mask)
{
    const TimeManager& time = GetTimeManager();
    const double now = time.GetCurTime();
    const int frame = time.GetFrameCount();
    ++m_RunCounter;

    Calls::iterator it = m_Calls.begin();
    while (it != m_Calls.end() && it->first <= now)
    {
        m_NextEntry = std::next(it);
        const DelayedCall& call = it->second;
        // Calls scheduled during this run wait for the next one.
        if ((call.m_Mode & mask) != 0 && call.m_TimeStamp != m_RunCounter && call.m_Frame <= frame)
            RunDueCall(it, frame);
        it = m_NextEntry;
    }
    m_NextEntry = m_Calls.end();
}

void DelayedCallManager::RunDueCall(Calls::iterator it, int frame)
{
    DelayedCall call = it->second;
    Object* object = FindLiveObject(call.m_ObjectInstanceID);
    if (object != nullptr && call.m_Repeat)
    {
        // The copy keeps its old stamp, so it is met again in this run only
        // behind another call that is due no later than its new time.
        call.m_Time += call.m_RepeatRate;
        if ((call.m_Mode & kWaitForNextFrame) != 0)
            call.m_Frame = frame + 1;
        m_Calls.emplace(call.m_Time, call);
        RemoveCall(it);
        call.m_Call(object, call.m_UserData);
        return;
    }
    RemoveCall(it);
    if (object != nullptr)
        call.m_Call(object, call.m_UserData);
    if (call.m_Cleanup != nullptr)
        call.m_Cleanup(call.m_UserData);
}

void DelayedCallManager::ClearAll()
{
    // Taken out first so that calls made here cannot disturb the walk.
    Calls calls;
    calls.swap(m_Calls);
    m_NextEntry = m_Calls.end();
    for (auto& [time, call] : calls)
    {
        if ((call.m_Mode & kRunOnClearAll) != 0)
        {
            if (Object* object = FindLiveObject(call.m_ObjectInstanceID))
                call.m_Call(object, call.m_UserData);
        }
        if (call.m_Cleanup != nullptr)
            call.m_Cleanup(call.m_UserData);
    }
}

void DelayedCallManager::CleanupBeforeDelete()
{
    ClearAll();
    GlobalGameManager::CleanupBeforeDelete();
}

void DestroyCallback(Object* object, void* /*userData*/)
{
    ImmediateDestroyObject(object, 0);
}

DelayedCallManager* GetDelayedCallManagerPtr()
{
    return static_cast<DelayedCallManager*>(GetManagerPtrFromContext(ManagerContext::kDelayedCallManager));
}

DelayedCallManager& GetDelayedCallManager()
{
    return *GetDelayedCallManagerPtr();
}
