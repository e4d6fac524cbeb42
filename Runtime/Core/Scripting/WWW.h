#pragma once

// The engine's web request: one download of one URL, shared by reference
// counting among its users. A coroutine that yields it is resumed by a
// delayed call that polls the request once per frame. The host's web
// requests derive from it; the script bridge resumes coroutines on it.

#include "Runtime/Core/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Threads/Thread.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Request header fields by name; a name given twice keeps its last value.
using WWWHeaders = std::map<std::string, std::string>;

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
    // The downloaded bytes; complete once done.
    virtual const uint8_t* GetData() const = 0;
    virtual size_t GetSize() const = 0;
    // Null when there is none.
    virtual const char* GetError() const = 0;
    // Stops the transfer unless it is done.
    virtual void Cancel() = 0;
    // The bytes received so far, read between LockPartialData and
    // UnlockPartialData. A request that shows its bytes only once it is done
    // keeps these as they are.
    virtual void LockPartialData() {}
    virtual void UnlockPartialData() {}
    virtual const uint8_t* GetPartialData() const { return IsDone() ? GetData() : nullptr; }
    virtual size_t GetPartialSize() const { return IsDone() ? GetSize() : 0; }
    // What a request tells of its course; a request that knows nothing of it
    // keeps these answers.
    // The share of the body received: 0 until the expected length is known,
    // 1 once done.
    virtual float GetProgress() const { return IsDone() ? 1.0f : 0.0f; }
    // The share of the body sent; 1 once the answer has come.
    virtual float GetUploadProgress() const { return IsDone() ? 1.0f : 0.0f; }
    // Seconds the download is estimated to take still; 0 once done.
    virtual double GetETA() const { return 0.0; }
    virtual std::string GetUrl() const { return std::string(); }
    // The answer's status line and header lines, one per line.
    virtual std::string GetResponseHeaders() const { return std::string(); }
    // The body's expected length, 0 while unknown.
    virtual uint64_t GetExpectedSize() const { return 0; }

    // An ordinary download hands out its bytes; a download into the asset
    // bundle cache keeps them in the cache, reachable only as a bundle.
    enum Type
    {
        kOrdinaryDownload = 1,
        kCachedDownload = 2,
    };
    virtual Type GetType() const { return kOrdinaryDownload; }

    // The priority of the thread that decodes a streamed web file downloaded
    // by this request (a Thread priority), followed by that thread.
    int GetThreadPriority() const { return m_ThreadPriority; }
    virtual void SetThreadPriority(int priority) { m_ThreadPriority = priority; }
    // Waits until a streamed web file downloaded by this request is decoded
    // as far as its bytes go; nothing for other downloads.
    virtual void StopWebStreamDecoding() {}

    // A new request with one reference, its caller's, made by the installed
    // factory. No post data makes a GET request.
    static WWW* Create(const std::string& url, const std::vector<uint8_t>* postData, const WWWHeaders& headers);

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
    int m_ThreadPriority = Thread::kNormalPriority;
};

// Makes the engine's web requests. The host installs its own at start-up;
// until then every request fails at once.
class WWWFactory
{
public:
    virtual ~WWWFactory() = default;
    virtual WWW* Create(const std::string& url, const std::vector<uint8_t>* postData, const WWWHeaders& headers) = 0;
};

class NullWWWFactory final : public WWWFactory
{
public:
    WWW* Create(const std::string&, const std::vector<uint8_t>*, const WWWHeaders&) override
    {
        return new UnavailableRequest();
    }

private:
    class UnavailableRequest final : public WWW
    {
    public:
        bool IsDone() const override { return true; }
        const uint8_t* GetData() const override { return nullptr; }
        size_t GetSize() const override { return 0; }
        const char* GetError() const override { return "Web requests are not available"; }
        void Cancel() override {}
    };
};

inline NullWWWFactory gNullWWWFactory;
inline WWWFactory* gWWWFactory = &gNullWWWFactory;

// Null installs the null factory again.
inline void SetWWWFactory(WWWFactory* factory)
{
    gWWWFactory = factory != nullptr ? factory : &gNullWWWFactory;
}

inline WWW* WWW::Create(const std::string& url, const std::vector<uint8_t>* postData, const WWWHeaders& headers)
{
    return gWWWFactory->Create(url, postData, headers);
}
