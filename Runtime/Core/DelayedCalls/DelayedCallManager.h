#pragma once

#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <cstdint>
#include <map>

typedef void DelayedCallFunction(Object* object, void* userData);
typedef void CleanupUserData(void* userData);
// Non-zero when the call's user data matches the comparison data.
typedef int CompareDelayedCallFunction(void* callUserData, void* compareData);

// One scheduled call on behalf of an object.
struct DelayedCall
{
    double m_Time = 0.0;
    int32_t m_Frame = -1;
    float m_RepeatRate = 0.0f;
    bool m_Repeat = false;
    void* m_UserData = nullptr;
    DelayedCallFunction* m_Call = nullptr;
    CleanupUserData* m_Cleanup = nullptr;
    InstanceID m_ObjectInstanceID = 0;
    uint32_t m_Mode = 0;
    int32_t m_TimeStamp = 0;
};

// Runs native functions later on behalf of objects: coroutines, invoked and
// repeating methods, delayed destruction. The frame runs the manager at fixed
// points with a mask of the calls allowed there; a call whose object is gone
// is dropped when it comes due.
class DelayedCallManager : public GlobalGameManager
{
public:
    DECLARE_CLASS_CONSTANTS(DelayedCallManager)

    enum Mode : uint32_t
    {
        kRunFixedFrameRate = 0x01,
        kRunDynamicFrameRate = 0x02,
        kRunStartupFrame = 0x04,
        kWaitForNextFrame = 0x08,
        kAfterLoadingCompleted = 0x10,
        kEndOfFrame = 0x20,
        kRunOnClearAll = 0x40,
    };

    explicit DelayedCallManager(MemoryLabel label) : GlobalGameManager(label) {}
    // Frees the entries without running their clean-ups.
    ~DelayedCallManager() override = default;

    // Runs the calls marked kRunOnClearAll and every clean-up, then empties the manager.
    void CleanupBeforeDelete() override;
    int GetClassID() const override { return kClassID; }

    // Runs the due calls whose mode shares a bit with `mask`.
    virtual void Update(uint32_t mask);

    DelayedCall* ScheduleDelayedCall(DelayedCallFunction* call, InstanceID objectInstanceID, void* userData,
                                     CleanupUserData* cleanup, uint32_t mode, float delay, float repeatRate);
    // Every call of the object with that function (and matching user data,
    // when a comparison is given); each removed call's clean-up runs.
    void CancelDelayedCall(InstanceID objectInstanceID, DelayedCallFunction* call,
                           CompareDelayedCallFunction* compare = nullptr, void* compareData = nullptr);
    void CancelDelayedCallEither(InstanceID objectInstanceID, DelayedCallFunction* callA, DelayedCallFunction* callB);

    size_t GetCallCount() const { return m_Calls.size(); }

private:
    // Ordered by due time; equal times keep the order of insertion.
    typedef std::multimap<double, DelayedCall> Calls;

    void RemoveCall(Calls::iterator it);
    // Removes every call for which matches(call) is true and runs their clean-ups.
    template<class Matches>
    void CancelMatchingCalls(Matches matches);
    void RunDueCall(Calls::iterator it, int frame);
    void ClearAll();

    Calls m_Calls;
    int32_t m_RunCounter = 0;
    // The successor of the call being run, moved on when a removal reaches it.
    Calls::iterator m_NextEntry = m_Calls.end();
};

// The call of a script's delayed destruction (mode 0x43): destroys the object at once.
void DestroyCallback(Object* object, void* userData);

// The manager in manager-context slot 8, or null.
DelayedCallManager* GetDelayedCallManagerPtr();
DelayedCallManager& GetDelayedCallManager();
