/*
 * Runs script enumerators step by step as coroutines. StartCoroutine makes a record and runs its
 * first step; Run calls MoveNext, ProcessYield sets up a wait that suits the yielded object, and
 * the end of that wait leads back to Run. Each wait takes a reference on the record, and Release
 * gives it back, so the count tells whether anything will still resume it. m_ContinueWhenFinished
 * and m_WaitingFor are the two ends of one link and must be set and cleared together. Stopping
 * clears m_Behaviour, which is tested before a step goes on.
 */
#include "Runtime/Moxtar/Coroutine.h"

#include "Runtime/Core/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Core/Scripting/AsyncOperation.h"
#include "Runtime/Core/Scripting/WWW.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/ScriptingManager.h"

namespace
{
constexpr uint32_t kNextFrameAfterUpdate =
    DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame;

// The native pointer of a script Coroutine, WWW or AsyncOperation object: its
// first field, after the runtime's header.
template<class T>
T*& NativePointerOf(ScriptObject* scriptObject)
{
    // Returned as a reference into the object's memory, so that CreateScriptCoroutine can also
    // store the pointer through it.
    return *reinterpret_cast<T**>(reinterpret_cast<char*>(scriptObject) + Moxtar::kObjectHeaderSize);
}

// A stopped record has no behaviour and yields 0.
InstanceID BehaviourInstanceID(const Coroutine* coroutine)
{
    return coroutine->m_Behaviour != nullptr ? coroutine->m_Behaviour->GetInstanceID() : 0;
}

void WaitForDelayedCall(Coroutine* coroutine, uint32_t mode, float delay)
{
    // Taken for the pending call. Release is passed along as its clean-up, and the behaviour's ID
    // is the key by which the Stop methods find the call to cancel.
    ++coroutine->m_RefCount;
    GetDelayedCallManager().ScheduleDelayedCall(&Coroutine::ContinueCallback, BehaviourInstanceID(coroutine), coroutine,
                                                &Coroutine::Release, mode, delay, 0.0f);
}

// Pick the behaviour's delayed coroutine waits to cancel; each cancelled
// wait gives back its reference. A wait on a web request is not one of them:
// stopping one coroutine leaves the request's poll, which finds the record
// stopped when the request is done and then gives back its reference.
int CompareRecord(void* callUserData, void* record)
{
    return callUserData == record;
}

// The call's user data is the record, so this finds a wait for callers that know only the
// enumerator.
int CompareEnumerator(void* callUserData, void* enumerator)
{
    return static_cast<Coroutine*>(callUserData)->m_Enumerator == enumerator;
}

void WaitForAsyncOperation(Coroutine* coroutine, AsyncOperation* operation)
{
    // A finished operation would have no completion left to wait for, so the coroutine goes on in
    // the next frame.
    if (operation->IsDone())
    {
        WaitForDelayedCall(coroutine, kNextFrameAfterUpdate, 0.0f);
        return;
    }
    // The operation has one callback slot. Filling it again would drop the first coroutine's wait,
    // so the second one is resumed next frame instead.
    if (operation->HasCoroutineCallback())
    {
        ReportMessage("This asynchronous operation is already being yielded from another coroutine. An asynchronous "
                      "operation can only be yielded once.",
                      0, __FILE__, __LINE__, kLogModeError);
        WaitForDelayedCall(coroutine, kNextFrameAfterUpdate, 0.0f);
        return;
    }
    ++coroutine->m_RefCount;
    operation->SetCoroutineCallback(&Coroutine::ContinueCallback, coroutine->m_Behaviour, coroutine,
                                    &Coroutine::Release);
    // Retained before the old one is released: if the same operation is yielded twice, the other
    // order could drop its last reference.
    operation->Retain();
    if (coroutine->m_AsyncOperation != nullptr)
        coroutine->m_AsyncOperation->Release();
    coroutine->m_AsyncOperation = operation;
}

// Whether the record's wait is the operation's coroutine slot, which is
// emptied before the operation resumes it.
bool IsWaitingForAsyncOperation(const Coroutine* coroutine)
{
    // The pointer is kept after the wait has ended, so it alone does not show that one is pending.
    return coroutine->m_AsyncOperation != nullptr && coroutine->m_AsyncOperation->HasCoroutineCallback();
}

// Compares addresses only and reads the record just when it is found, because the pointer may
// belong to a record already freed. It returns at once after Stop, which unlinks the node and may
// delete it.
void StopIfListed(ListHead& list, Coroutine* coroutine)
{
    for (ListElement* node = list.First(); node != &list; node = node->m_Next)
    {
        if (node == coroutine)
        {
            Coroutine::Stop(coroutine);
            return;
        }
    }
}
} // namespace

void Coroutine::Run(Coroutine* coroutine)
{
    // Keeps the record alive while script code runs, since the step may stop its own coroutine.
    ++coroutine->m_RefCount;
    // Without arguments: each step of every coroutine passes here.
    ScriptingInvocationNoArgs moveNext(ScriptMethodRef{coroutine->m_MoveNext, 0});
    moveNext.m_Object = coroutine->m_Enumerator;
    moveNext.m_ContextInstanceID = BehaviourInstanceID(coroutine);
    ScriptException* exception = nullptr;
    const bool more = moveNext.InvokeReturningBool(&exception);

    // Read before Release, which may delete the record. A count of 1 means that only this step
    // still held it, so the record must not be touched afterwards. After an exception no new wait
    // is set up, and the record goes with its remaining references.
    const int32_t count = coroutine->m_RefCount;
    Release(coroutine);
    if (count == 1 || exception != nullptr)
        return;
    if (more)
    {
        // Null if the step stopped its own coroutine; then nothing more is scheduled.
        if (coroutine->m_Behaviour != nullptr)
            ProcessYield(coroutine);
        return;
    }
    // The enumerator has ended, so the waiting coroutine runs its next step right here. Both ends
    // of the link are cleared first, or a later Release of either record would follow it again.
    if (Coroutine* waiter = coroutine->m_ContinueWhenFinished)
    {
        coroutine->m_ContinueWhenFinished = nullptr;
        waiter->m_WaitingFor = nullptr;
        if (waiter->m_Behaviour != nullptr)
            Run(waiter);
        // Gives back the reference taken when the wait began. A waiter at 1 goes to 2 in Run and
        // back to 1, to 2 if it yields a new timed wait, and to 1 here; without a new wait it
        // drops to 0 and is cleaned up.
        Release(waiter);
    }
}

// Reads Current and sets up at most one wait. Where none is set, as after an exception, nothing
// takes a new reference and the coroutine does not go on.
void Coroutine::ProcessYield(Coroutine* coroutine)
{
    ScriptingInvocationNoArgs current(ScriptMethodRef{coroutine->m_Current, 0});
    current.m_Object = coroutine->m_Enumerator;
    current.m_ContextInstanceID = BehaviourInstanceID(coroutine);
    ScriptException* exception = nullptr;
    ScriptObject* yielded = current.Invoke(&exception);
    if (exception != nullptr)
        return;

    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    ScriptClass* klass = yielded != nullptr ? ScriptObjectClass(yielded) : nullptr;
    if (klass == nullptr || common == nullptr)
    {
        WaitForDelayedCall(coroutine, kNextFrameAfterUpdate, 0.0f);
    }
    else if (ScriptClassIsSubclassOf(klass, common->waitForSeconds))
    {
        // Reads the object's first field as a float, so the script class must keep its seconds
        // there. A value of 0 makes the same call as yielding null.
        const float seconds = *reinterpret_cast<float*>(reinterpret_cast<char*>(yielded) + Moxtar::kObjectHeaderSize);
        WaitForDelayedCall(coroutine, kNextFrameAfterUpdate, seconds);
    }
    else if (ScriptClassIsSubclassOf(klass, common->waitForFixedUpdate))
    {
        WaitForDelayedCall(coroutine, DelayedCallManager::kRunFixedFrameRate, 0.0f);
    }
    else if (ScriptClassIsSubclassOf(klass, common->waitForEndOfFrame))
    {
        WaitForDelayedCall(coroutine, DelayedCallManager::kEndOfFrame, -1.0f);
    }
    else if (ScriptClassIsSubclassOf(klass, common->coroutine))
    {
        Coroutine* other = NativePointerOf<Coroutine>(yielded);
        // A Coroutine object without a record (made by script code, not by
        // StartCoroutine) has nothing to wait for: it counts as finished.
        if (other == nullptr || other->m_DoneRunning)
        {
            // Resumes at once, nested in this call, without waiting for a frame.
            ContinueCallback(coroutine->m_Behaviour, coroutine);
        }
        else if (other->m_ContinueWhenFinished != nullptr)
        {
            ReportMessage("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can "
                          "wait for another coroutine!",
                          0, __FILE__, __LINE__, kLogModeLog, BehaviourInstanceID(coroutine));
        }
        else
        {
            // Given back by Run when the other coroutine finishes, by Release when it ends early,
            // or by Stop when this one is stopped.
            ++coroutine->m_RefCount;
            other->m_ContinueWhenFinished = coroutine;
            coroutine->m_WaitingFor = other;
        }
    }
    else if (common->www != nullptr && ScriptClassIsSubclassOf(klass, common->www))
    {
        // A disposed request sets up no wait: the coroutine ends.
        if (WWW* request = NativePointerOf<WWW>(yielded))
        {
            ++coroutine->m_RefCount;
            WWW::CallWhenDone(request, &Coroutine::ContinueCallback, coroutine->m_Behaviour, coroutine,
                              &Coroutine::Release);
        }
    }
    else if (AsyncOperation* operation = ScriptClassIsSubclassOf(klass, common->asyncOperation)
                                             ? NativePointerOf<AsyncOperation>(yielded)
                                             : nullptr)
    {
        WaitForAsyncOperation(coroutine, operation);
    }
    else
    {
        // An object of any other class, such as a string, counts as a null yield.
        WaitForDelayedCall(coroutine, kNextFrameAfterUpdate, 0.0f);
    }
}

void Coroutine::ContinueCallback(Object* object, void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    // Stop clears m_Behaviour, so a late call made for the old behaviour is dropped here instead
    // of running a step.
    if (coroutine->m_Behaviour != object)
    {
        ReportMessage("Coroutine continue failure", 0, __FILE__, __LINE__, kLogModeError);
        return;
    }
    Run(coroutine);
}

void Coroutine::Release(void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (--coroutine->m_RefCount > 0)
        return;
    // A script Coroutine object may still point here, and yielding it later must find the record
    // finished.
    coroutine->m_DoneRunning = true;
    // Run clears this link when the enumerator ends normally, so a waiter found here was waiting
    // for a coroutine that ended early. It loses its reference and is not resumed.
    if (Coroutine* waiter = coroutine->m_ContinueWhenFinished)
    {
        coroutine->m_ContinueWhenFinished = nullptr;
        waiter->m_WaitingFor = nullptr;
        Release(waiter);
    }
    // Otherwise the other coroutine would later resume a record that may be gone.
    if (Coroutine* waitedFor = coroutine->m_WaitingFor)
    {
        waitedFor->m_ContinueWhenFinished = nullptr;
        coroutine->m_WaitingFor = nullptr;
    }
    coroutine->RemoveFromList();
    if (AsyncOperation* operation = coroutine->m_AsyncOperation)
    {
        operation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
        operation->Release();
        coroutine->m_AsyncOperation = nullptr;
    }
    // The handle kept the enumerator from being collected; once it is freed, the raw pointer must
    // not be used and is cleared as well.
    ScriptGCHandleFree(coroutine->m_Handle);
    coroutine->m_Handle = 0;
    coroutine->m_Enumerator = nullptr;
    // If a script object points here, deletion is left to ReleaseFromScript.
    if (coroutine->m_IsReferencedByScript == 0)
        delete coroutine;
}

void Coroutine::ReleaseFromScript(Coroutine* coroutine)
{
    if (coroutine->m_IsReferencedByScript == 0)
        return;
    // References remain, so clearing the flag leaves the deletion to the last Release. At 0,
    // Release has already cleaned up and kept the record only for the script object.
    if (coroutine->m_RefCount != 0)
    {
        coroutine->m_IsReferencedByScript = 0;
        return;
    }
    if (coroutine->IsInList())
        ReportMessage("coroutine->IsInList()", 0, __FILE__, __LINE__, kLogModeError);
    delete coroutine;
}

// Does not cancel delayed calls: its callers do that first. The record is unlinked before any
// Release because that may delete it, and nothing reads it afterwards.
void Coroutine::Stop(Coroutine* coroutine)
{
    coroutine->RemoveFromList();
    coroutine->m_Behaviour = nullptr;
    if (Coroutine* waitedFor = coroutine->m_WaitingFor)
    {
        waitedFor->m_ContinueWhenFinished = nullptr;
        coroutine->m_WaitingFor = nullptr;
        Release(coroutine);
    }
    else if (IsWaitingForAsyncOperation(coroutine))
    {
        // The slot goes with the reference it held, so that a completion
        // after this cannot release the record a second time.
        coroutine->m_AsyncOperation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
        Release(coroutine);
    }
}

ScriptObject* CreateScriptCoroutine(Coroutine* coroutine)
{
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    if (coroutine == nullptr || common == nullptr || common->coroutine == nullptr)
        return nullptr;
    ScriptObject* scriptCoroutine = ScriptObjectNew(common->coroutine);
    NativePointerOf<Coroutine>(scriptCoroutine) = coroutine;
    // Set together with the pointer, so that Release does not delete a record the script object
    // still points to.
    coroutine->m_IsReferencedByScript = 1;
    return scriptCoroutine;
}

Coroutine* MoxtarBehaviour::StartCoroutine(ScriptObject* enumerator, ScriptMethodRef method)
{
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    const ScriptMethod* moveNext = nullptr;
    const ScriptMethod* current = nullptr;
    if (common != nullptr && common->iEnumeratorMoveNext && common->iEnumeratorGetCurrent)
    {
        // Resolved once against the enumerator's own class and stored, so that the steps need no
        // lookup.
        moveNext = ScriptObjectVirtualMethod(enumerator, common->iEnumeratorMoveNext.method);
        current = ScriptObjectVirtualMethod(enumerator, common->iEnumeratorGetCurrent.method);
    }
    if (moveNext == nullptr || current == nullptr)
    {
        const EngineString message =
            method ? Format("Coroutine '%s' couldn't be started!", ScriptMethodName(method.method))
                   : EngineString("Coroutine couldn't be started!");
        ReportMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
        return nullptr;
    }
    Coroutine* coroutine = new Coroutine;
    coroutine->m_Enumerator = enumerator;
    coroutine->m_Handle = ScriptGCHandleNew(enumerator);
    coroutine->m_Method = method;
    coroutine->m_MoveNext = moveNext;
    coroutine->m_Current = current;
    coroutine->m_Behaviour = this;
    // This function's own reference, which keeps the record valid across the first step.
    coroutine->m_RefCount = 1;
    // Listed before the first step, so that script code run by it can already find and stop the
    // coroutine.
    m_ActiveCoroutines.PushBack(*coroutine);

    Coroutine::Run(coroutine);
    // Read before Release may delete the record. An enumerator that ends in its first step leaves
    // 1, and null is returned; one that yields null has a delayed call pending, which makes it 2,
    // and the record is returned.
    const int32_t count = coroutine->m_RefCount;
    Coroutine::Release(coroutine);
    return count < 2 ? nullptr : coroutine;
}

ScriptObject* MoxtarBehaviour::StartCoroutineIfActive(ScriptObject* enumerator)
{
    // Script code also gets null when the coroutine already ended in its first step.
    if (IsGameObjectActive())
        return CreateScriptCoroutine(StartCoroutine(enumerator, ScriptMethodRef{}));
    const EngineString message =
        Format("Coroutine couldn't be started because the the game object '%s' is inactive!", GetName());
    ReportMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
    return nullptr;
}

Coroutine* MoxtarBehaviour::StartCoroutineFromResult(ScriptMethodRef method, ScriptObject* result)
{
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    // The declared return type must be IEnumerator itself; a method declared to return a class
    // that implements it starts nothing.
    if (common == nullptr || ScriptTypeToClass(ScriptMethodReturnType(method.method)) != common->iEnumerator)
        return nullptr;
    return StartCoroutine(result, method);
}

void MoxtarBehaviour::StopCoroutineByEnumerator(ScriptObject* enumerator)
{
    if (enumerator == nullptr)
        return;
    // Cancelling comes first and may free the record: a coroutine in a timed wait drops from 1 to
    // 0 and leaves the list. The walk below then finds only records held by something else, such
    // as another coroutine's end.
    GetDelayedCallManager().CancelDelayedCall(GetInstanceID(), &Coroutine::ContinueCallback, &CompareEnumerator,
                                              enumerator);
    for (ListElement* node = m_ActiveCoroutines.First(); node != &m_ActiveCoroutines; node = node->m_Next)
    {
        Coroutine* coroutine = static_cast<Coroutine*>(node);
        if (coroutine->m_Enumerator == enumerator)
        {
            Coroutine::Stop(coroutine);
            return;
        }
    }
}

// Cancelling the record's wait may free it: it is stopped only while it is
// still one of this behaviour's.
void MoxtarBehaviour::StopCoroutine(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    GetDelayedCallManager().CancelDelayedCall(GetInstanceID(), &Coroutine::ContinueCallback, &CompareRecord, coroutine);
    StopIfListed(m_ActiveCoroutines, coroutine);
}

void MoxtarBehaviour::StopAllCoroutines()
{
    if (m_ActiveCoroutines.IsEmpty())
        return;
    // Unlike the methods that stop one coroutine, this also cancels the polls of web requests.
    GetDelayedCallManager().CancelDelayedCallEither(GetInstanceID(), &Coroutine::ContinueCallback, &WWW::PollWhenDone);
    // The head is fetched anew each time, since Stop unlinks it and may delete it, along with a
    // coroutine that waited for it.
    while (!m_ActiveCoroutines.IsEmpty())
        Coroutine::Stop(static_cast<Coroutine*>(m_ActiveCoroutines.First()));
}
