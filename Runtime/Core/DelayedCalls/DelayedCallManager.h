#pragma once

#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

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

private:
    friend class DelayedCallManager;
    // The manager's own: m_Time as the call was inserted (a time that is not
    // a number as never due), and the neighbours in the manager's time order.
    double m_OrderTime = 0.0;
    DelayedCall* m_Previous = nullptr;
    DelayedCall* m_Next = nullptr;
    // Whether the manager's index of due times points at this call: it is the
    // last one scheduled of its time.
    bool m_LastOfItsTime = false;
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

    explicit DelayedCallManager(MemoryLabel label);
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

    size_t GetCallCount() const { return m_CallCount; }

private:
    // The last call of each due time, by time.
    typedef std::map<double, DelayedCall*> LastCallByTime;

    // Links a call from the pool behind every call due no later.
    void InsertCall(DelayedCall* call);
    void AddTime(LastCallByTime::iterator hint, double time, DelayedCall* call);
    void LinkAfter(DelayedCall* previous, DelayedCall* call);
    // Unlinks and frees the call, moving the run's next entry past it.
    void RemoveCall(DelayedCall* call);
    // Removes every call for which matches(call) is true and runs their clean-ups.
    template<class Matches>
    void CancelMatchingCalls(Matches matches);
    void RunDueCall(DelayedCall* call, int frame);
    void ClearAll();

    // The calls form one list ordered by due time, equal times in the order
    // of insertion, with an index of the distinct due times to find where a
    // call goes. Calls come from a pool and removed index nodes are kept for
    // reuse, so scheduling allocates nothing while the manager holds no more
    // calls and due times than it has held before.
    MemoryPool m_CallPool;
    DelayedCall* m_First = nullptr;
    DelayedCall* m_Last = nullptr;
    size_t m_CallCount = 0;
    LastCallByTime m_LastCallByTime;
    std::vector<LastCallByTime::node_type> m_FreeTimeNodes;
    int32_t m_RunCounter = 0;
    // The successor of the call being run (null: none), moved on when a
    // removal reaches it.
    DelayedCall* m_NextEntry = nullptr;
};

// The call of a script's delayed destruction (mode 0x43): destroys the object at once.
void DestroyCallback(Object* object, void* userData);

// The manager in manager-context slot 8, or null.
DelayedCallManager* GetDelayedCallManagerPtr();
DelayedCallManager& GetDelayedCallManager();
