#pragma once

// The engine's web request: one download of one URL, shared by reference
// counting among its users. A coroutine that yields it is resumed by a
// delayed call that polls the request once per frame. Header-only, so that
// the script bridge resumes coroutines on it without linking the host layer.

#include "Runtime/Core/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Core/Objects/Object.h"

#include <atomic>

class WWW
{
public:
    typedef void (*Continuation)(Object* owner, void* userData);
    typedef void (*Cleanup)(void* userData);

    WWW() = default;
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    // Starts with one reference, its creator's; the last release deletes it.
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    virtual bool IsDone() const = 0;

    // Holds a reference on the request until the wait ends: calls the
    // continuation with the owner in the first frame after this one in which
    // the request is done. Cancelling the owner's `PollWhenDone` calls ends
    // the wait without the continuation; either way the clean-up then runs.
    static void CallWhenDone(WWW* request, Continuation continuation, Object* owner, void* userData, Cleanup cleanup)
    {
        request->Retain();
        GetDelayedCallManager().ScheduleDelayedCall(
            &PollWhenDone, owner != nullptr ? owner->GetInstanceID() : 0,
            new DoneCall{request, continuation, userData, cleanup}, &FreeDoneCall,
            DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame, 0.0f, -1.0f);
    }

    // The repeating delayed call that `CallWhenDone` schedules.
    static void PollWhenDone(Object* owner, void* userData)
    {
        const DoneCall* call = static_cast<const DoneCall*>(userData);
        if (!call->request->IsDone())
            return;
        // The continuation may cancel this call or destroy its owner, so
        // neither is read after it; the record is only compared by address.
        const InstanceID ownerID = owner->GetInstanceID();
        call->continuation(owner, call->userData);
        GetDelayedCallManager().CancelDelayedCall(ownerID, &PollWhenDone, &IsDoneCall, userData);
    }

protected:
    virtual ~WWW() = default;

private:
    struct DoneCall
    {
        WWW* request;
        Continuation continuation;
        void* userData;
        Cleanup cleanup;
    };

    static int IsDoneCall(void* callUserData, void* record) { return callUserData == record; }

    static void FreeDoneCall(void* userData)
    {
        const DoneCall* call = static_cast<const DoneCall*>(userData);
        call->request->Release();
        if (call->cleanup != nullptr)
            call->cleanup(call->userData);
        delete call;
    }

    std::atomic<int> m_RefCount{1};
};
