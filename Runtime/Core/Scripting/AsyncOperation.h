#pragma once

// An operation that finishes in the background (a scene load, a resource
// load) and is integrated on the main thread. A coroutine that yields it
// waits in its one coroutine slot. The player's load operations
// derive from it; the script bridge below the player resumes coroutines on it.

#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/Object.h"

#include <atomic>

class AsyncOperation
{
public:
    typedef void (*CoroutineCallback)(Object* object, void* userData);
    typedef void (*CoroutineCleanup)(void* userData);

    AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    // Starts with one reference, its creator's; the last release deletes it.
    // Any thread may retain and release.
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_acq_rel); }
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    virtual bool IsDone() const = 0;
    // From 0 to 1.
    virtual float GetProgress() const = 0;
    // Higher runs first; operations that are not queued have none.
    virtual int GetPriority() const { return 0; }
    virtual void SetPriority(int) {}
    // A finished scene load waits for this before it replaces the scene.
    virtual bool GetAllowSceneActivation() const { return true; }
    virtual void SetAllowSceneActivation(bool) {}

    // The object is kept by its instance ID, so that one destroyed meanwhile
    // is not called. All null clears the slot.
    void SetCoroutineCallback(CoroutineCallback callback, Object* object, void* userData, CoroutineCleanup cleanup)
    {
        m_Callback = callback;
        m_CallbackObject = object != nullptr ? object->GetInstanceID() : 0;
        m_CallbackUserData = userData;
        m_Cleanup = cleanup;
    }
    bool HasCoroutineCallback() const { return m_Callback != nullptr; }

    // The loading system's step when it integrates the finished operation on
    // the main thread. The slot is emptied first, so that what the callback
    // runs sees no wait left on the operation.
    void InvokeCoroutine()
    {
        const CoroutineCallback callback = m_Callback;
        const InstanceID objectID = m_CallbackObject;
        void* userData = m_CallbackUserData;
        const CoroutineCleanup cleanup = m_Cleanup;
        SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
        if (callback == nullptr)
            return;
        if (Object* object = FindLiveObject(objectID))
            callback(object, userData);
        if (cleanup != nullptr)
            cleanup(userData);
    }

    // Ends a wait without resuming it: the operation will never finish.
    void CleanupCoroutine()
    {
        const CoroutineCleanup cleanup = m_Cleanup;
        void* userData = m_CallbackUserData;
        const bool waiting = m_Callback != nullptr;
        SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
        if (waiting && cleanup != nullptr)
            cleanup(userData);
    }

protected:
    virtual ~AsyncOperation() = default;

private:
    std::atomic<int> m_RefCount{1};
    CoroutineCallback m_Callback = nullptr;
    InstanceID m_CallbackObject = 0;
    void* m_CallbackUserData = nullptr;
    CoroutineCleanup m_Cleanup = nullptr;
};
