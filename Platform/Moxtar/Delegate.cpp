/*
 * Implements delegates as immutable lists of calls, and runs them asynchronously on worker
 * threads. Combine and Remove flatten their operands into single entries and build a new delegate
 * from the result, so existing delegates do not change. BeginAsyncCall starts a thread that fills
 * in an AsyncResult, and EndAsyncCall waits for it and hands over the result or the exception. The
 * last part builds delegate classes, including one for each reference type argument of a shared
 * generic delegate.
 */
#include "Platform/Moxtar/Delegate.h"

#include "Platform/Moxtar/Runtime.h"

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace System
{
namespace
{
void AppendEntries(Delegate* source, std::vector<Delegate*>& entries)
{
    // One level of flattening is enough: FromEntries stores only flattened entries, so a list
    // never holds another combined delegate.
    if (source->IsSingle())
        entries.push_back(source);
    else
        entries.insert(entries.end(), source->m_InvocationList->begin(), source->m_InvocationList->end());
}

// A delegate of `prototype`'s class calling `entries`. The caller keeps the
// entries reachable: the vector lives in memory the collector does not scan.
Delegate* FromEntries(Delegate* prototype, const std::vector<Delegate*>& entries, size_t skipBegin, size_t skipCount)
{
    size_t count = entries.size() - skipCount;
    // An empty call list is represented by null, never by a delegate without entries.
    if (count == 0)
        return nullptr;
    // A single survivor is returned as it is, without a new object. If the skipped run starts at
    // 0, the survivor follows it: from A, B, C, skipping two at 0 gives index 2, C, while skipping
    // two at 1 gives index 0, A.
    if (count == 1)
        return entries[skipBegin == 0 && skipCount > 0 ? skipCount : 0];
    auto* list = Moxtar::Array<Delegate*>::New(static_cast<int32_t>(count));
    size_t target = 0;
    for (size_t i = 0; i < entries.size(); ++i)
        if (i < skipBegin || i >= skipBegin + skipCount)
            (*list)[static_cast<int32_t>(target++)] = entries[i];
    auto* combined = static_cast<Delegate*>(prototype->GetClass()->CreateInstance());
    // The combined delegate copies the target, method and thunk of its last entry, which
    // GetHashCode relies on.
    Delegate* last = (*list)[static_cast<int32_t>(count - 1)];
    combined->m_Target = last->m_Target;
    combined->m_Method = last->m_Method;
    combined->m_Thunk = last->m_Thunk;
    combined->m_InvocationList = list;
    return combined;
}

// A value of class `from` may be used where `to` is expected: the same class,
// or reference classes where `to` is a base or an interface of `from`.
bool Accepts(Moxtar::Class* to, Moxtar::Class* from)
{
    if (to == nullptr || from == nullptr)
        return false;
    // A value type must match exactly, because an int and an Object reference are represented
    // differently and nothing here would box the value.
    return to == from || (!to->IsValueType() && !from->IsValueType() && to->IsAssignableFrom(from));
}

bool CanBind(const Moxtar::Method& invoke, Object* target, const Moxtar::Method& method)
{
    if (method.m_IsGenericDefinition || method.GetParameterCount() != invoke.GetParameterCount())
        return false;
    // A static method must come without a target, and an instance method needs one of its own
    // class.
    if (method.m_IsStatic ? target != nullptr : target == nullptr || !target->GetClass()->IsSubclassOf(method.m_Class))
        return false;
    for (int i = 0; i < method.GetParameterCount(); ++i)
    {
        // Parameters are checked from the delegate to the method: a delegate passing a String can
        // call a method that takes an Object, but not the reverse.
        if (method.m_Parameters[i].m_ByRef != invoke.m_Parameters[i].m_ByRef ||
            !Accepts(method.GetParameterType(i), invoke.GetParameterType(i)))
            return false;
    }
    // The return value flows the other way, so the arguments swap: a method returning String
    // serves a delegate that returns Object.
    return Accepts(invoke.GetReturnType(), method.GetReturnType());
}
} // namespace

bool Delegate::SameCall(const Delegate* other) const
{
    return m_Target == other->m_Target && m_Method == other->m_Method && m_Thunk == other->m_Thunk;
}

bool Delegate::Equals(Object* other)
{
    // The cast of a null pointer yields null, so comparing with null answers false.
    auto* delegate = dynamic_cast<Delegate*>(other);
    if (delegate == nullptr || delegate->GetClass() != GetClass())
        return false;
    std::vector<Delegate*> mine, theirs;
    AppendEntries(this, mine);
    AppendEntries(delegate, theirs);
    if (mine.size() != theirs.size())
        return false;
    // Order counts: A then B is not equal to B then A.
    for (size_t i = 0; i < mine.size(); ++i)
        if (!mine[i]->SameCall(theirs[i]))
            return false;
    return true;
}

int32_t Delegate::GetHashCode()
{
    // Uses the thunk when there is no method. Equal delegates end in the same call, so they hash
    // alike; the target is left out, so one method bound to two objects gives the same hash.
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(m_Method ? static_cast<const void*>(m_Method) : m_Thunk) >>
                                3);
}

Moxtar::Array<Delegate*>* Delegate::GetInvocationList()
{
    std::vector<Delegate*> entries;
    AppendEntries(this, entries);
    // Builds a fresh array, so a caller that changes it does not alter the delegate.
    auto* list = Moxtar::Array<Delegate*>::New(static_cast<int32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
        (*list)[static_cast<int32_t>(i)] = entries[i];
    return list;
}

Object* Delegate::DynamicInvoke(Moxtar::Array<Object*>* arguments)
{
    std::vector<Delegate*> entries;
    AppendEntries(this, entries);
    // Each entry overwrites the result, so the caller gets that of the last one.
    Object* result = nullptr;
    for (Delegate* entry : entries)
    {
        const Moxtar::Method* method = entry->m_Method;
        // An entry that has only a thunk cannot describe its parameters. The test is made per
        // entry, after those before it have run.
        if (method == nullptr)
            Moxtar::ThrowInvalidOperation("This delegate has no method information to invoke it dynamically");
        std::vector<void*> slots;
        for (int32_t i = 0; i < method->GetParameterCount(); ++i)
        {
            Object* argument = arguments ? (*arguments)[i] : nullptr;
            bool byValue = method->GetParameterType(i)->IsValueType();
            // A value parameter is passed as a pointer to the data inside its box, a reference
            // parameter as the object pointer itself.
            slots.push_back(byValue ? Moxtar::UnboxValue(Moxtar::NotNull(argument)) : argument);
        }
        result = Moxtar::InvokeMethodRethrowing(method, entry->m_Target, slots.data());
    }
    return result;
}

Delegate* Delegate::Combine(Delegate* a, Delegate* b)
{
    if (a == nullptr)
        return b;
    if (b == nullptr)
        return a;
    // The result is created from a's class, so both operands must share it.
    if (a->GetClass() != b->GetClass())
        Moxtar::ThrowArgument("Delegates must be of the same type.");
    std::vector<Delegate*> entries;
    AppendEntries(a, entries);
    AppendEntries(b, entries);
    return FromEntries(a, entries, 0, 0);
}

Delegate* Delegate::Remove(Delegate* source, Delegate* value)
{
    if (source == nullptr || value == nullptr)
        return source;
    std::vector<Delegate*> entries, removed;
    AppendEntries(source, entries);
    AppendEntries(value, removed);
    // Also keeps the unsigned subtraction below from wrapping.
    if (removed.size() > entries.size())
        return source;
    // Searches backwards, so the last matching run is removed: A, B, A minus A leaves A, B. The
    // decrement sits in the condition so that position 0 is still tried before the unsigned
    // counter would wrap.
    for (size_t start = entries.size() - removed.size() + 1; start-- > 0;)
    {
        bool match = true;
        for (size_t i = 0; i < removed.size() && match; ++i)
            match = entries[start + i]->SameCall(removed[i]);
        if (match)
            return FromEntries(source, entries, start, removed.size());
    }
    // Returning the same pointer when nothing matched is what lets RemoveAll stop.
    return source;
}

Delegate* Delegate::RemoveAll(Delegate* source, Delegate* value)
{
    // Repeats until a pass changes nothing. A null source equals the initial previous, so the loop
    // is skipped.
    for (Delegate* previous = nullptr; source != previous;)
    {
        previous = source;
        source = Remove(source, value);
    }
    return source;
}

Delegate* Delegate::CreateDelegate(Moxtar::Class* delegateClass, Object* target, const Moxtar::Method* method)
{
    if (method == nullptr)
        Moxtar::ThrowArgumentNull("method");
    const Moxtar::Method* invoke = delegateClass->FindOwnMethod("Invoke", -1);
    if (invoke == nullptr || !CanBind(*invoke, target, *method))
        Moxtar::ThrowArgument(
            "The method cannot be bound to a delegate of this type: its target or signature differs.");
    auto* delegate = static_cast<Delegate*>(delegateClass->CreateInstance());
    delegate->m_Target = target;
    delegate->m_Method = method;
    return delegate;
}
} // namespace System

namespace Moxtar
{
namespace
{
// The engine-heap half of an asynchronous call: whether it has ended, for
// the thread that waits in EndInvoke.
struct AsyncCallState
{
    // Guards completed. The worker stores the result or exception before setting the flag under
    // this lock, so a waiter that sees it true may read them.
    std::mutex mutex;
    std::condition_variable ended;
    bool completed = false;
};

// The record BeginInvoke answers ("AsyncResult" of the class library).
class AsyncResult : public System::Object, public System::IAsyncResult
{
public:
    bool get_IsCompleted() override
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        return m_State->completed;
    }
    System::Object* get_AsyncState() override { return m_AsyncState; }
    // Unreachable, so no worker and no waiter uses the state any more.
    void Finalize() override { delete m_State; }

    System::Delegate* m_Delegate;
    Array<System::Object*>* m_Arguments;
    System::AsyncCallback* m_Callback;
    System::Object* m_AsyncState;
    // Stays unset when the call threw; m_Exception is filled instead.
    System::Object* m_Result;
    System::Exception* m_Exception;
    bool m_EndInvokeCalled;
    // Owned by this record and deleted in Finalize.
    AsyncCallState* m_State;
};

// The worker's part: runs the call, records how it ended, wakes the waiter,
// then tells the callback. The handle keeps the record alive meanwhile: the
// thread's closure lives where the collector does not look.
void RunAsyncCall(uint32_t handle, PackedCall run)
{
    // The thread must be attached before it touches managed objects, even to resolve the handle.
    RuntimeThread* thread = AttachCurrentThread();
    auto* call = static_cast<AsyncResult*>(GetHandleTarget(handle));
    try
    {
        call->m_Result = run(call->m_Delegate, call->m_Arguments);
    }
    catch (const ManagedException& thrown)
    {
        call->m_Exception = thrown.Get();
    }
    {
        // The inner block releases the lock before notify_all, so the woken thread does not
        // immediately block on it.
        std::lock_guard<std::mutex> lock(call->m_State->mutex);
        call->m_State->completed = true;
    }
    call->m_State->ended.notify_all();
    // Runs after completion is published, so a callback may itself call EndAsyncCall without
    // waiting for its own thread.
    if (call->m_Callback != nullptr)
    {
        try
        {
            call->m_Callback->Invoke(call);
        }
        catch (const ManagedException& thrown)
        {
            HandleUnhandledException(thrown.Get());
        }
    }
    // From here the record may be collected, so call must not be used below this line.
    FreeHandle(handle);
    DetachThread(thread);
}
} // namespace

System::IAsyncResult* BeginAsyncCall(System::Delegate* self, PackedCall run, Array<System::Object*>* arguments,
                                     System::AsyncCallback* callback, System::Object* state)
{
    auto* call = New<AsyncResult>();
    call->m_Delegate = self;
    call->m_Arguments = arguments;
    call->m_Callback = callback;
    call->m_AsyncState = state;
    call->m_State = new AsyncCallState;
    // Everything the worker reads is set before this point. The strong handle is created on the
    // calling thread, so the record is already held when the new thread starts.
    std::thread(&RunAsyncCall, NewStrongHandle(call), run).detach();
    return call;
}

System::Object* EndAsyncCall(System::Delegate* self, System::IAsyncResult* result)
{
    if (result == nullptr)
        ThrowArgumentNull("result");
    auto* call = dynamic_cast<AsyncResult*>(result);
    // Compares delegate pointers: an equal delegate that is a different object is refused.
    if (call == nullptr || call->m_Delegate != self)
        ThrowArgument("The IAsyncResult object provided does not match this delegate.");
    if (call->m_EndInvokeCalled)
        ThrowInvalidOperation("EndInvoke can only be called once for each asynchronous operation.");
    // Set before the wait, so a call that ends by rethrowing the exception counts as the one
    // allowed.
    call->m_EndInvokeCalled = true;
    {
        std::unique_lock<std::mutex> lock(call->m_State->mutex);
        // The predicate returns at once if the worker has already finished, and it absorbs
        // spurious wakeups.
        call->m_State->ended.wait(lock, [call] { return call->m_State->completed; });
    }
    // An exception caught on the worker surfaces here, on the thread that asks for the result.
    if (call->m_Exception != nullptr)
        Throw(call->m_Exception);
    return call->m_Result;
}

void ThrowCannotMarshal(Class* klass)
{
    const std::string name = klass != nullptr ? klass->GetFullName() : std::string("?");
    Throw<System::MarshalDirectiveException>(NewString(("Cannot marshal type '" + name + "'.").c_str()));
}

void RegisterAsyncCallClasses()
{
    ClassBuilder<System::IAsyncResult>(kCoreLibraryName, "System", "IAsyncResult")
        .Method<&System::IAsyncResult::get_IsCompleted>("get_IsCompleted")
        .Method<&System::IAsyncResult::get_AsyncState>("get_AsyncState");
    // The references and the flag are described as fields, but m_State is not: it points to the
    // engine heap, not to a managed object.
    ClassBuilder<AsyncResult>(kCoreLibraryName, "System.Runtime.Remoting.Messaging", "AsyncResult")
        .Implements<System::IAsyncResult>()
        .Field("async_delegate", &AsyncResult::m_Delegate, kFieldPrivate)
        .Field("arguments", &AsyncResult::m_Arguments, kFieldPrivate)
        .Field("async_callback", &AsyncResult::m_Callback, kFieldPrivate)
        .Field("async_state", &AsyncResult::m_AsyncState, kFieldPrivate)
        .Field("result", &AsyncResult::m_Result, kFieldPrivate)
        .Field("exception", &AsyncResult::m_Exception, kFieldPrivate)
        .Field("endinvoke_called", &AsyncResult::m_EndInvokeCalled, kFieldPrivate);
}

Class* BuildDelegateClass(const char* image, const char* nameSpace, const char* name, int typeArgumentCount)
{
    // Generic names carry their argument count after a backtick: "Action" with one argument
    // becomes "Action`1".
    std::string fullName = typeArgumentCount ? std::string(name) + "`" + std::to_string(typeArgumentCount) : name;
    Class* klass = Detail::CreateClass(image, nameSpace, fullName.c_str(), false);
    // Stores the address of the lookup function rather than its result, so the parent is not
    // resolved while this class is being built.
    klass->m_Parent = &TypeOf<System::MulticastDelegate>;
    if (typeArgumentCount)
        klass->m_Flags |= kClassGenericInstance;
    return klass;
}

Class* InstantiateDelegateClass(Class* shared, Class* argument)
{
    // Reference arguments are all pointers and can share one compiled delegate; a value type
    // cannot, and gets null.
    if (argument == nullptr || argument->IsValueType())
        return nullptr;
    static std::mutex mutex;
    // Classes live as long as the process, like every class.
    static auto* instances = new std::map<std::pair<Class*, Class*>, Class*>;
    std::lock_guard<std::mutex> lock(mutex);
    // The subscript inserts a null entry on the first request, and the reference fills it in
    // place. With the lock held throughout, each pair gets exactly one class, as comparisons by
    // class pointer require.
    Class*& instance = (*instances)[{shared, argument}];
    if (instance == nullptr)
    {
        instance = Detail::CreateClass(shared->GetImage()->GetName(), shared->GetNamespace(), shared->GetName(), false);
        instance->m_Parent = shared->m_Parent;
        instance->m_DeclaringType = shared->m_DeclaringType;
        instance->m_Flags = shared->m_Flags;
        instance->m_InstanceSize = shared->m_InstanceSize;
        instance->m_Construct = shared->m_Construct;
        // Copies each method by value, so the changes below leave the shared class untouched.
        for (Method method : shared->m_Methods)
        {
            method.m_Class = instance;
            // The delegate's one parameter leads both Invoke and BeginInvoke.
            const bool leadsWithIt =
                std::strcmp(method.m_Name, "Invoke") == 0 || std::strcmp(method.m_Name, "BeginInvoke") == 0;
            // Puts the real argument type into the signature, which CanBind then checks through
            // Invoke. Other methods keep the shared parameters.
            if (leadsWithIt && !method.m_Parameters.empty())
                method.m_Parameters[0].m_Class = argument;
            instance->m_Methods.push_back(method);
        }
    }
    return instance;
}
} // namespace Moxtar

// Builds the class in two steps, creation by name and then completion for this C++ type; the 0
// means no type arguments and so no suffix.
Moxtar::Class* System::AsyncCallback::BuildClass()
{
    return Moxtar::FinishDelegateClass<AsyncCallback>(
        Moxtar::BuildDelegateClass(Moxtar::kCoreLibraryName, "System", "AsyncCallback", 0));
}
