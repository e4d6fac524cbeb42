#pragma once

// The invokable calls of listener events: the callback delegate types, the
// calls that wrap a delegate (or bind one to a target's method found by
// reflection), the calls that always pass one stored argument, and the list of
// calls one event invokes.

#include "Managed/OrvexEngine/Object.h"
#include "Platform/Moxtar/Collections.h"
#include "Platform/Moxtar/Delegate.h"

#include <string>
#include <utility>

namespace OrvexEngine::Events
{
inline constexpr char kEventsNamespace[] = "OrvexEngine.Events";
inline constexpr char kEngineImage[] = "OrvexEngine.dll";

// Callbacks without a result and with zero to four typed arguments.
// ListenerAction<> is the argument-less ListenerAction.
template<class... T>
class ListenerAction : public Moxtar::TypedDelegate<ListenerAction<T...>, void(T...)>
{
public:
    static Moxtar::Class* BuildClass()
    {
        return Moxtar::FinishDelegateClass<ListenerAction>(
            Moxtar::BuildDelegateClass(kEngineImage, kEventsNamespace, "ListenerAction", sizeof...(T)));
    }
};

// What identifies the method a delegate runs, as listener calls compare
// them: the method's metadata for a delegate made from metadata, else the
// C++ entry point the delegate was made with.
using MethodIdentity = const void*;

class DelegateHelper : public System::Object
{
public:
    // A delegate of `delegateType` bound to `target` and `method` by the
    // runtime, which raises ArgumentException when they do not fit the type.
    static System::Delegate* CreateDelegate(const Moxtar::Method* method, System::Type* delegateType,
                                            System::Object* target);
    static MethodIdentity GetMethod(System::Delegate* functionDelegate);
};

// The base of every invokable call.
class ListenerCallBase : public System::Object
{
public:
    void _ctor() {}
    // Raises ArgumentNullException naming the target when it is null, else
    // the one naming the method when that is null.
    void _ctor(System::Object* target, const Moxtar::Method* function);

    virtual void Invoke(Moxtar::Array<System::Object*>* args) = 0;
    // True when the call wraps exactly that target and method.
    virtual bool Matches(System::Object* targetObj, MethodIdentity method) = 0;

    // False while the delegate's target is a destroyed engine object.
    static bool CanInvoke(System::Delegate* functionDelegate);
    // Null and instances of T pass; anything else raises ArgumentException
    // naming both types.
    template<class T>
    static void CheckArgument(System::Object* arg)
    {
        if (arg != nullptr && !Moxtar::TypeOf<T>()->IsAssignableFrom(arg->GetClass()))
            ThrowWrongArgumentType(arg, OrvexEngine::TypeOf<T>());
    }

protected:
    [[noreturn]] static void ThrowWrongArgumentCount();

private:
    [[noreturn]] static void ThrowWrongArgumentType(System::Object* arg, System::Type* expected);
};

namespace Detail
{
template<class T>
T ArgumentAs(System::Object* argument)
{
    if constexpr (std::is_pointer_v<T>)
        return Moxtar::ObjectCast<T>(argument);
    else
        return Moxtar::Unbox<T>(Moxtar::NotNull(argument));
}

template<class T>
System::Object* BoxArgument(T argument)
{
    if constexpr (std::is_pointer_v<T>)
        return Moxtar::ToObject(argument);
    else
        return Moxtar::Box(argument);
}

// The description of a class of the events namespace: a generic instance
// "Name`N" for N type arguments, else a class found by its name.
template<class C, class Parent>
Moxtar::ClassBuilder<C> EventsClass(const char* name, int typeArgumentCount)
{
    const std::string fullName =
        typeArgumentCount == 0 ? std::string(name) : std::string(name) + "`" + std::to_string(typeArgumentCount);
    Moxtar::ClassBuilder<C> builder(kEngineImage, kEventsNamespace, fullName.c_str(), typeArgumentCount == 0);
    builder.template Parent<Parent>();
    if (typeArgumentCount != 0)
        builder.Flags(Moxtar::kClassGenericInstance);
    return builder;
}
} // namespace Detail

// A call of a delegate taking the call's argument types; ListenerCall<> is
// the argument-less ListenerCall.
template<class... T>
class ListenerCall : public ListenerCallBase
{
public:
    void _ctor(System::Object* target, const Moxtar::Method* theFunction)
    {
        _ctor(target, theFunction, OrvexEngine::TypeOf<ListenerAction<T...>>());
    }
    // Bound as a delegate of `delegateType`, a class of ListenerAction<T...>:
    // the one of a reference type named only at run time.
    void _ctor(System::Object* target, const Moxtar::Method* theFunction, System::Type* delegateType)
    {
        ListenerCallBase::_ctor(target, theFunction);
        m_Delegate = static_cast<ListenerAction<T...>*>(
            System::Delegate::Combine(m_Delegate, DelegateHelper::CreateDelegate(theFunction, delegateType, target)));
    }
    void _ctor(ListenerAction<T...>* action)
    {
        ListenerCallBase::_ctor();
        m_Delegate = static_cast<ListenerAction<T...>*>(System::Delegate::Combine(m_Delegate, action));
    }

    // The argument-less call ignores the arguments; the others check their
    // count and types before the delegate runs.
    void Invoke(Moxtar::Array<System::Object*>* args) override
    {
        if constexpr (sizeof...(T) == 0)
        {
            if (CanInvoke(m_Delegate))
                m_Delegate->Invoke();
        }
        else
            InvokeWith(Moxtar::NotNull(args), std::index_sequence_for<T...>());
    }

    bool Matches(System::Object* targetObj, MethodIdentity method) override
    {
        return Moxtar::NotNull(m_Delegate)->get_Target() == targetObj &&
               DelegateHelper::GetMethod(m_Delegate) == method;
    }

    static Moxtar::Class* BuildClass()
    {
        return Detail::EventsClass<ListenerCall, ListenerCallBase>("ListenerCall", sizeof...(T))
            .Field("m_Delegate", &ListenerCall::m_Delegate, Moxtar::kFieldPrivate)
            .Get();
    }

    ListenerAction<T...>* m_Delegate;

private:
    template<size_t... I>
    void InvokeWith(Moxtar::Array<System::Object*>* args, std::index_sequence<I...>)
    {
        if (args->get_Length() != static_cast<int32_t>(sizeof...(T)))
            ThrowWrongArgumentCount();
        (CheckArgument<T>((*args)[I]), ...);
        if (CanInvoke(m_Delegate))
            m_Delegate->Invoke(Detail::ArgumentAs<T>((*args)[I])...);
    }
};

// Ignores the arguments of an invocation and always passes its stored one.
template<class T>
class FixedArgumentCall : public ListenerCall<T>
{
public:
    void _ctor(OrvexEngine::Object* target, const Moxtar::Method* theFunction, T argument)
    {
        m_StoredArgument = Moxtar::Array<System::Object*>::New(1);
        ListenerCall<T>::_ctor(target, theFunction);
        (*m_StoredArgument)[0] = Detail::BoxArgument(argument);
    }
    // The shared body of reference types, for an argument type named only at
    // run time: bound as ListenerAction of `argumentType`. The argument is an
    // instance of that type or null.
    void _ctor(OrvexEngine::Object* target, const Moxtar::Method* theFunction, System::Type* argumentType,
               System::Object* argument) requires std::is_same_v<T, System::Object*>
    {
        m_StoredArgument = Moxtar::Array<System::Object*>::New(1);
        Moxtar::Class* delegateClass = Moxtar::InstantiateDelegateClass(
            Moxtar::TypeOf<ListenerAction<System::Object*>>(), Moxtar::NotNull(argumentType)->m_TypeHandle);
        ListenerCall<T>::_ctor(target, theFunction, Moxtar::NotNull(delegateClass)->GetTypeObject());
        (*m_StoredArgument)[0] = argument;
    }

    void Invoke(Moxtar::Array<System::Object*>*) override { ListenerCall<T>::Invoke(m_StoredArgument); }

    static Moxtar::Class* BuildClass()
    {
        return Detail::EventsClass<FixedArgumentCall, ListenerCall<T>>("FixedArgumentCall", 1)
            .Field("m_StoredArgument", &FixedArgumentCall::m_StoredArgument, Moxtar::kFieldPrivate)
            .Get();
    }

    Moxtar::Array<System::Object*>* m_StoredArgument;
};

// The calls of one event: those bound from its persistent listeners, those
// added at run time, and the snapshot of both that an invocation walks.
class ListenerCallList : public System::Object
{
public:
    void _ctor();

    void AddStoredCall(ListenerCallBase* call);
    void AddListener(ListenerCallBase* call);
    // Removes every added call that matches; stored calls stay.
    void RemoveListener(System::Object* targetObj, MethodIdentity method);
    void Clear();
    void ClearStored();
    // Stored calls, then added calls, each in the order they came; a change
    // of the lists shows from the next invocation on.
    void Invoke(Moxtar::Array<System::Object*>* parameters);

    System::Collections::Generic::List<ListenerCallBase*>* m_StoredCalls;
    System::Collections::Generic::List<ListenerCallBase*>* m_AddedCalls;
    System::Collections::Generic::List<ListenerCallBase*>* m_ExecutionList;
    bool m_ExecutionListDirty;
};
} // namespace OrvexEngine::Events
