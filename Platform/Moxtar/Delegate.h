#pragma once

#include "Platform/Moxtar/Array.h"
#include "Platform/Moxtar/Exception.h"
#include "Platform/Moxtar/Metadata.h"
#include "Platform/Moxtar/NativeString.h"

#include <tuple>

namespace System
{
class AsyncCallback;

// The state of an asynchronous delegate call, as BeginInvoke answers it.
class IAsyncResult
{
public:
    virtual bool get_IsCompleted() = 0;
    virtual Object* get_AsyncState() = 0;
};

// Raised where a call through a native function pointer meets an argument
// or result of a type that has no native form.
class MarshalDirectiveException : public SystemException
{
};

// A callable reference to a method and its target. A delegate made by
// combining others keeps their invocation list; Target and Method are those
// of the last entry.
class Delegate : public Object
{
public:
    bool Equals(Object* other) override;
    int32_t GetHashCode() override;

    Object* get_Target() const { return m_Target; }
    const Moxtar::Method* get_Method() const { return m_Method; }
    // The single delegates this one calls, in order.
    Moxtar::Array<Delegate*>* GetInvocationList();
    // Runs every entry with boxed arguments; returns the last result.
    Object* DynamicInvoke(Moxtar::Array<Object*>* arguments);

    // .NET rules: null operands give the other; the result calls a's list,
    // then b's. Delegates of different classes raise ArgumentException.
    static Delegate* Combine(Delegate* a, Delegate* b);
    // Removes the last occurrence of value's invocation list as a contiguous
    // run of source's list; an empty result is null, a result of one entry is
    // that entry itself.
    static Delegate* Remove(Delegate* source, Delegate* value);
    static Delegate* RemoveAll(Delegate* source, Delegate* value);
    // Made by the runtime for (target, method) as a delegate of
    // `delegateClass`. Raises ArgumentException unless the method can be
    // called as the class's Invoke: an instance method needs a target of its
    // class (a static one none), the same number of parameters, each of the
    // delegate's value types exactly, each reference type one the method's
    // parameter accepts, and a matching result.
    static Delegate* CreateDelegate(Moxtar::Class* delegateClass, Object* target, const Moxtar::Method* method);

    bool IsSingle() const { return m_InvocationList == nullptr; }
    // Same target and same method (single delegates).
    bool SameCall(const Delegate* other) const;

    Object* m_Target;
    const Moxtar::Method* m_Method;
    // Typed entry point (R (*)(Object* target, A...)), set for delegates made in
    // C++; null for delegates made from metadata, which run the invoker, and
    // for those over a native function.
    void* m_Thunk;
    Moxtar::Array<Delegate*>* m_InvocationList;
    // The native function a delegate made from a function pointer calls.
    void* m_NativeFunction;
};

class MulticastDelegate : public Delegate
{
};
} // namespace System

namespace Moxtar
{
// Runs a metadata method for a delegate; a script exception propagates.
System::Object* InvokeMethodRethrowing(const Method* method, System::Object* target, void** arguments);

// The runtime's asynchronous delegate call. BeginAsyncCall starts `run` with
// the delegate and its packed arguments on a worker thread attached to the
// runtime and answers the call's result object at once; when the call has
// ended, the worker invokes `callback` (when given) with it. EndAsyncCall
// waits for the call to end and answers its boxed result (null for none),
// or rethrows the exception it raised. It refuses a null result, one begun by
// another delegate and a second end of the same call.
using PackedCall = System::Object* (*)(System::Delegate* self, Array<System::Object*>* arguments);
System::IAsyncResult* BeginAsyncCall(System::Delegate* self, PackedCall run, Array<System::Object*>* arguments,
                                     System::AsyncCallback* callback, System::Object* state);
System::Object* EndAsyncCall(System::Delegate* self, System::IAsyncResult* result);

// The add and remove accessors of an event field: the result of combining
// or removing must be of the event's delegate type, else InvalidCastException
// is raised and the event keeps its value.
template<class D>
void AddHandler(D*& event, D* handler)
{
    event = CastTo<D>(System::Delegate::Combine(event, handler));
}
template<class D>
void RemoveHandler(D*& event, D* handler)
{
    event = CastTo<D>(System::Delegate::Remove(event, handler));
}

// Raises MarshalDirectiveException "Cannot marshal type '<class>'.".
[[noreturn]] void ThrowCannotMarshal(Class* klass);

namespace Detail
{
template<class P>
void* ArgumentSlot(P& value)
{
    if constexpr (std::is_pointer_v<P>)
        return ToObject(value);
    else
        return &value;
}

template<class P>
System::Object* PackArgument(P& value)
{
    if constexpr (std::is_pointer_v<P>)
        return ToObject(value);
    else
        return Box(value);
}

template<class P>
P UnpackArgument(Array<System::Object*>* arguments, int32_t index)
{
    System::Object* element = (*arguments)[index];
    if constexpr (std::is_pointer_v<P>)
        return ObjectCast<P>(element);
    else
        return Unbox<P>(NotNull(element));
}

// The form a value takes in a call through a native function pointer:
// numbers, enums and plain value records as they are, strings as UTF-8
// text for the call; any other reference has none.
template<class P>
struct NativeForm
{
    using Type = P;
    static P To(P value) { return value; }
    static void Release(P) {}
};
template<class P>
requires std::is_pointer_v<P>
struct NativeForm<P>
{
    using Type = char*;
    static char* To(P value)
    {
        if constexpr (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<P>>, System::String>)
            return AllocateNativeString(value);
        else
            ThrowCannotMarshal(TypeOf<P>());
    }
    static void Release(char* text)
    {
        if constexpr (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<P>>, System::String>)
            FreeNativeString(text);
    }
};
} // namespace Detail

// Base of the typed delegate classes: Self is the delegate class (for
// example Action<int32_t>), Signature its R(A...).
template<class Self, class Signature>
class TypedDelegate;

template<class Self, class R, class... A>
class TypedDelegate<Self, R(A...)> : public System::MulticastDelegate
{
public:
    typedef R (*Thunk)(System::Object* target, A... arguments);

    // Lists Invoke and the asynchronous pair in the delegate class's
    // metadata: Invoke's parameters are what CreateDelegate binds methods
    // against; the pair is there for code that finds the members by name.
    static void DescribeInvoke(Class* klass)
    {
        using Arguments = std::tuple<A...>;
        using BeginArguments = std::tuple<A..., System::AsyncCallback*, System::Object*>;
        klass->m_Methods.push_back({"Invoke",
                                    klass,
                                    &TypeOf<R>,
                                    Detail::ParametersOf<Arguments>(std::make_index_sequence<sizeof...(A)>()),
                                    false,
                                    false,
                                    {},
                                    &Detail::InvokeThunk<&TypedDelegate::Invoke>});
        klass->m_Methods.push_back({"BeginInvoke",
                                    klass,
                                    &TypeOf<System::IAsyncResult*>,
                                    Detail::ParametersOf<BeginArguments>(std::make_index_sequence<sizeof...(A) + 2>()),
                                    false,
                                    false,
                                    {},
                                    &Detail::InvokeThunk<&TypedDelegate::BeginInvoke>});
        klass->m_Methods.push_back(
            {"EndInvoke",
             klass,
             &TypeOf<R>,
             Detail::ParametersOf<std::tuple<System::IAsyncResult*>>(std::make_index_sequence<1>()),
             false,
             false,
             {},
             &Detail::InvokeThunk<&TypedDelegate::EndInvoke>});
    }

    // A delegate of a member function of `target`.
    template<auto Fn, class C>
    static Self* Create(C* target)
    {
        return New(ToObject(target),
                   [](System::Object* self, A... arguments) -> R { return (ObjectCast<C*>(self)->*Fn)(arguments...); });
    }
    // A delegate of a static function.
    template<auto Fn>
    static Self* Create()
    {
        return New(nullptr, [](System::Object*, A... arguments) -> R { return Fn(arguments...); });
    }
    // A delegate of a plain function that receives the target: the form of
    // closures, whose captured state is a small script object.
    static Self* New(System::Object* target, Thunk thunk)
    {
        Self* self = static_cast<Self*>(TypeOf<Self>()->CreateInstance());
        self->m_Target = target;
        self->m_Thunk = reinterpret_cast<void*>(thunk);
        return self;
    }

    // A delegate that calls the native function, its arguments in their
    // native form; a call with one that has none raises
    // MarshalDirectiveException.
    static Self* FromFunctionPointer(void* function)
    {
        if (function == nullptr)
            ThrowArgumentNull("ptr");
        Self* self = static_cast<Self*>(TypeOf<Self>()->CreateInstance());
        self->m_NativeFunction = function;
        return self;
    }

    // The call on a worker thread: the arguments are packed (value types
    // boxed) into the call's record, which the end member completes.
    System::IAsyncResult* BeginInvoke(A... arguments, System::AsyncCallback* callback, System::Object* state)
    {
        auto* packed = Array<System::Object*>::New(int32_t(sizeof...(A)));
        int32_t index = 0;
        ((void)((*packed)[index++] = Detail::PackArgument(arguments)), ...);
        return BeginAsyncCall(this, &RunPacked, packed, callback, state);
    }
    // Waits for the call BeginInvoke started; its exception is raised here.
    R EndInvoke(System::IAsyncResult* result)
    {
        System::Object* boxed = EndAsyncCall(this, result);
        if constexpr (std::is_void_v<R>)
            return;
        else if constexpr (std::is_pointer_v<R>)
            return ObjectCast<R>(boxed);
        else
            return Unbox<R>(boxed);
    }

    R Invoke(A... arguments)
    {
        if (IsSingle())
            return InvokeSingle(this, arguments...);
        Array<System::Delegate*>* list = m_InvocationList;
        for (int32_t i = 0; i + 1 < list->get_Length(); ++i)
            InvokeSingle((*list)[i], arguments...);
        return InvokeSingle((*list)[list->get_Length() - 1], arguments...);
    }

private:
    static System::Object* RunPacked(System::Delegate* self, Array<System::Object*>* arguments)
    {
        return RunUnpacked(static_cast<TypedDelegate*>(self), arguments, std::make_index_sequence<sizeof...(A)>());
    }
    template<size_t... I>
    static System::Object* RunUnpacked(TypedDelegate* self, Array<System::Object*>* arguments,
                                       std::index_sequence<I...>)
    {
        if constexpr (std::is_void_v<R>)
        {
            self->Invoke(Detail::UnpackArgument<A>(arguments, int32_t(I))...);
            return nullptr;
        }
        else
        {
            R result = self->Invoke(Detail::UnpackArgument<A>(arguments, int32_t(I))...);
            return Detail::PackArgument(result);
        }
    }

    static R InvokeNative(void* function, A... arguments)
    {
        if constexpr (std::is_pointer_v<R>)
            ThrowCannotMarshal(TypeOf<R>());
        else
        {
            using Native = R (*)(typename Detail::NativeForm<A>::Type...);
            std::tuple<typename Detail::NativeForm<A>::Type...> native{Detail::NativeForm<A>::To(arguments)...};
            struct Release
            {
                decltype(native)& values;
                ~Release()
                {
                    std::apply([](auto&... value) { (Detail::NativeForm<A>::Release(value), ...); }, values);
                }
            } release{native};
            return std::apply(reinterpret_cast<Native>(function), native);
        }
    }

    static R InvokeSingle(System::Delegate* entry, A... arguments)
    {
        if (entry->m_Thunk != nullptr)
            return reinterpret_cast<Thunk>(entry->m_Thunk)(entry->m_Target, arguments...);
        if (entry->m_NativeFunction != nullptr)
            return InvokeNative(entry->m_NativeFunction, arguments...);
        void* slots[sizeof...(A) + 1] = {Detail::ArgumentSlot(arguments)...};
        System::Object* result = InvokeMethodRethrowing(entry->m_Method, entry->m_Target, slots);
        if constexpr (std::is_void_v<R>)
            return;
        else if constexpr (std::is_pointer_v<R>)
            return ObjectCast<R>(result);
        else
            return Unbox<R>(result);
    }
};
} // namespace Moxtar

namespace System
{
template<class... A>
class Action : public Moxtar::TypedDelegate<Action<A...>, void(A...)>
{
public:
    static Moxtar::Class* BuildClass();
};

template<class R, class... A>
class Func : public Moxtar::TypedDelegate<Func<R, A...>, R(A...)>
{
public:
    static Moxtar::Class* BuildClass();
};

// Called on the worker when an asynchronous delegate call has ended.
class AsyncCallback : public Moxtar::TypedDelegate<AsyncCallback, void(IAsyncResult*)>
{
public:
    static Moxtar::Class* BuildClass();
};
} // namespace System

namespace Moxtar
{
// The class of a delegate type; generic instances pass their arity and are
// named with it ("Action`1").
Class* BuildDelegateClass(const char* image, const char* nameSpace, const char* name, int typeArgumentCount);
template<class D>
Class* FinishDelegateClass(Class* klass)
{
    klass->m_InstanceSize = sizeof(D);
    klass->m_Construct = [](void* memory) -> System::Object* { return new (memory) D; };
    D::DescribeInvoke(klass);
    return klass;
}
// The class of a one-parameter delegate type for a reference type that script
// code names only at run time: `shared` is the delegate class built over
// System::Object*, whose body serves every reference type; the result runs
// that body and declares Invoke and BeginInvoke with `argument`. One class per pair; null
// when `argument` is a value type.
Class* InstantiateDelegateClass(Class* shared, Class* argument);
} // namespace Moxtar

template<class... A>
Moxtar::Class* System::Action<A...>::BuildClass()
{
    return Moxtar::FinishDelegateClass<Action>(
        Moxtar::BuildDelegateClass(Moxtar::kCoreLibraryName, "System", "Action", sizeof...(A)));
}

template<class R, class... A>
Moxtar::Class* System::Func<R, A...>::BuildClass()
{
    return Moxtar::FinishDelegateClass<Func>(
        Moxtar::BuildDelegateClass(Moxtar::kCoreLibraryName, "System", "Func", sizeof...(A) + 1));
}
