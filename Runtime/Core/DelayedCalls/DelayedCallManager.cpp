#include "Runtime/Core/DelayedCalls/DelayedCallManager.h"

#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Time/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <new>
#include <vector>

namespace
{
// Bytes per bubble of the call pool: some 170 calls.
constexpr int kCallPoolBubbleSize = 16 * 1024;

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

DelayedCallManager::DelayedCallManager(MemoryLabel label)
    : GlobalGameManager(label),
      m_CallPool(false, "DelayedCallManager", sizeof(DelayedCall), kCallPoolBubbleSize, label, alignof(DelayedCall))
{
}

DelayedCall* DelayedCallManager::ScheduleDelayedCall(DelayedCallFunction* call, InstanceID objectInstanceID,
                                                     void* userData, CleanupUserData* cleanup, uint32_t mode,
                                                     float delay, float repeatRate)
{
    const TimeManager& time = GetTimeManager();
    // Filled in place: copying a call just built on the stack cost a
    // measurable share of every coroutine wait.
    DelayedCall* entry = new (m_CallPool.Allocate()) DelayedCall;
    entry->m_Time = BaseTimeForMode(time, mode) + delay;
    entry->m_Frame = (mode & kWaitForNextFrame) != 0 ? time.GetFrameCount() + 1 : -1;
    entry->m_RepeatRate = repeatRate;
    entry->m_Repeat = repeatRate != 0.0f;
    entry->m_UserData = userData;
    entry->m_Call = call;
    entry->m_Cleanup = cleanup;
    entry->m_ObjectInstanceID = objectInstanceID;
    entry->m_Mode = mode;
    entry->m_TimeStamp = m_RunCounter;
    InsertCall(entry);
    return entry;
}

void DelayedCallManager::InsertCall(DelayedCall* call)
{
    // A time that is not a number compares with nothing: it goes last and never comes due.
    call->m_OrderTime = std::isnan(call->m_Time) ? std::numeric_limits<double>::infinity() : call->m_Time;
    call->m_LastOfItsTime = true;
    const double time = call->m_OrderTime;
    // Waits are scheduled from the current time, so most calls are due no
    // earlier than every waiting one and go to the back without a search.
    LastCallByTime::iterator later = m_LastCallByTime.end();
    if (m_Last != nullptr && time < m_Last->m_OrderTime)
        later = m_LastCallByTime.upper_bound(time);
    if (later == m_LastCallByTime.begin())
    {
        AddTime(later, time, call);
        LinkAfter(nullptr, call);
        return;
    }
    const LastCallByTime::iterator before = std::prev(later);
    DelayedCall* previous = before->second;
    if (before->first == time)
    {
        previous->m_LastOfItsTime = false;
        before->second = call;
    }
    else
    {
        AddTime(later, time, call);
    }
    LinkAfter(previous, call);
}

void DelayedCallManager::AddTime(LastCallByTime::iterator hint, double time, DelayedCall* call)
{
    if (m_FreeTimeNodes.empty())
    {
        m_LastCallByTime.emplace_hint(hint, time, call);
        return;
    }
    LastCallByTime::node_type node = std::move(m_FreeTimeNodes.back());
    m_FreeTimeNodes.pop_back();
    node.key() = time;
    node.mapped() = call;
    m_LastCallByTime.insert(hint, std::move(node));
}

void DelayedCallManager::LinkAfter(DelayedCall* previous, DelayedCall* call)
{
    DelayedCall*& next = previous != nullptr ? previous->m_Next : m_First;
    call->m_Previous = previous;
    call->m_Next = next;
    (next != nullptr ? next->m_Previous : m_Last) = call;
    next = call;
    ++m_CallCount;
}

void DelayedCallManager::RemoveCall(DelayedCall* call)
{
    if (call == m_NextEntry)
        m_NextEntry = call->m_Next;
    if (call->m_LastOfItsTime)
    {
        // The last call of the latest time is the index's last entry.
        const LastCallByTime::iterator time =
            call == m_Last ? std::prev(m_LastCallByTime.end()) : m_LastCallByTime.find(call->m_OrderTime);
        DelayedCall* previous = call->m_Previous;
        if (previous != nullptr && previous->m_OrderTime == call->m_OrderTime)
        {
            previous->m_LastOfItsTime = true;
            time->second = previous;
        }
        else
        {
            m_FreeTimeNodes.push_back(m_LastCallByTime.extract(time));
        }
    }
    (call->m_Previous != nullptr ? call->m_Previous->m_Next : m_First) = call->m_Next;
    (call->m_Next != nullptr ? call->m_Next->m_Previous : m_Last) = call->m_Previous;
    --m_CallCount;
    m_CallPool.Deallocate(call);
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
    for (DelayedCall* call = m_First; call != nullptr;)
    {
        DelayedCall* current = call;
        call = call->m_Next;
        if (!matches(*current))
            continue;
        removed.push_back(*current);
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

    DelayedCall* call = m_First;
    while (call != nullptr && call->m_OrderTime <= now)
    {
        m_NextEntry = call->m_Next;
        // Calls scheduled during this run wait for the next one.
        if ((call->m_Mode & mask) != 0 && call->m_TimeStamp != m_RunCounter && call->m_Frame <= frame)
            RunDueCall(call, frame);
        call = m_NextEntry;
    }
    m_NextEntry = nullptr;
}

void DelayedCallManager::RunDueCall(DelayedCall* due, int frame)
{
    DelayedCall call = *due;
    Object* object = FindLiveObject(call.m_ObjectInstanceID);
    if (object != nullptr && call.m_Repeat)
    {
        // The copy keeps its old stamp, so it is met again in this run only
        // behind another call that is due no later than its new time.
        call.m_Time += call.m_RepeatRate;
        if ((call.m_Mode & kWaitForNextFrame) != 0)
            call.m_Frame = frame + 1;
        InsertCall(new (m_CallPool.Allocate()) DelayedCall(call));
        RemoveCall(due);
        call.m_Call(object, call.m_UserData);
        return;
    }
    RemoveCall(due);
    if (object != nullptr)
        call.m_Call(object, call.m_UserData);
    if (call.m_Cleanup != nullptr)
        call.m_Cleanup(call.m_UserData);
}

void DelayedCallManager::ClearAll()
{
    // Taken out first so that calls made here cannot disturb the walk.
    DelayedCall* call = m_First;
    m_First = m_Last = m_NextEntry = nullptr;
    m_CallCount = 0;
    m_LastCallByTime.clear();
    while (call != nullptr)
    {
        if ((call->m_Mode & kRunOnClearAll) != 0)
        {
            if (Object* object = FindLiveObject(call->m_ObjectInstanceID))
                call->m_Call(object, call->m_UserData);
        }
        if (call->m_Cleanup != nullptr)
            call->m_Cleanup(call->m_UserData);
        DelayedCall* next = call->m_Next;
        m_CallPool.Deallocate(call);
        call = next;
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
