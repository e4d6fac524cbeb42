#pragma once

// The registration facility: a C++ class of script code describes itself to
// the runtime once, at static initialisation, with a ClassBuilder. The
// description (fields in declaration order with their attributes, methods with
// an invoker that unboxes arguments and boxes the result) is what the bridge's
// lookups, field serialization and message calls read.

#include "Platform/Moxtar/Class.h"
#include "Platform/Moxtar/GarbageCollector.h"

#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

namespace System
{
// Stand-in C++ types for the value types that have no distinct C++ type.
struct IntPtr
{
    intptr_t m_Value;
};
struct Void
{
};
} // namespace System

namespace Moxtar
{
// Where the registration of a C++ type leaves its class.
template<class T>
struct ClassSlot
{
    static inline Class* s_Class = nullptr;
};

template<class T>
concept BuildsOwnClass = requires
{
    T::BuildClass();
};

namespace Detail
{
// One class per type, built on first use: keyed on the bare type, so that
// asking with a pointer or a reference finds the same class.
template<class U>
Class* BuiltClass()
{
    static Class* klass = U::BuildClass();
    return klass;
}
} // namespace Detail

// The class of a C++ type: pointers and references name their pointee, void is
// System.Void, void* is System.IntPtr, generic instances build their class on first use.
template<class T>
Class* TypeOf()
{
    using U = std::remove_cv_t<std::remove_pointer_t<std::remove_cvref_t<T>>>;
    if constexpr (std::is_void_v<U> && std::is_pointer_v<std::remove_cvref_t<T>>)
        return ClassSlot<System::IntPtr>::s_Class;
    else if constexpr (std::is_void_v<U>)
        return ClassSlot<System::Void>::s_Class;
    else if constexpr (BuildsOwnClass<U>)
    {
        // A class derived from a generic instance inherits its BuildClass but
        // registers itself with a ClassBuilder.
        if (Class* registered = ClassSlot<U>::s_Class)
            return registered;
        return Detail::BuiltClass<U>();
    }
    else
        return ClassSlot<U>::s_Class;
}

template<class T>
constexpr bool kIsReferenceType = std::is_base_of_v<System::Object, T> || std::is_polymorphic_v<T>;

// Script references to classes are Object pointers; references to interfaces
// are pointers to the interface's C++ base and need a cross cast.
template<class P>
P ObjectCast(System::Object* object)
{
    using U = std::remove_pointer_t<P>;
    if constexpr (std::is_base_of_v<System::Object, U>)
        return static_cast<P>(object);
    else
        return dynamic_cast<P>(object);
}

template<class U>
System::Object* ToObject(U* pointer)
{
    if constexpr (std::is_base_of_v<System::Object, U>)
        return const_cast<std::remove_cv_t<U>*>(pointer);
    else
        return pointer ? dynamic_cast<System::Object*>(pointer) : nullptr;
}

// A boxed value: the header, then the value.
System::Object* BoxValue(Class* valueClass, const void* value);
inline void* UnboxValue(System::Object* boxed)
{
    return reinterpret_cast<char*>(boxed) + kObjectHeaderSize;
}

template<class T>
System::Object* Box(const T& value)
{
    return BoxValue(TypeOf<T>(), &value);
}

template<class T>
T Unbox(System::Object* boxed)
{
    T value;
    std::memcpy(&value, UnboxValue(boxed), sizeof(T));
    return value;
}

// `new T(arguments...)` of script code: a zeroed instance, then the script
// constructor `_ctor` that takes the arguments, when the class has one.
template<class T, class... A>
T* New(A&&... arguments)
{
    T* object = static_cast<T*>(TypeOf<T>()->CreateInstance());
    if constexpr (requires { object->_ctor(std::forward<A>(arguments)...); })
        if (object != nullptr)
            object->_ctor(std::forward<A>(arguments)...);
    return object;
}

// `value as T` of script code: null when the object is not a T.
template<class T>
T* As(System::Object* object)
{
    return dynamic_cast<T*>(object);
}

namespace Detail
{
template<class P>
decltype(auto) ArgumentFrom(void* argument)
{
    if constexpr (std::is_lvalue_reference_v<P>)
        return *static_cast<std::remove_reference_t<P>*>(argument);
    else if constexpr (std::is_pointer_v<P>)
        return ObjectCast<P>(static_cast<System::Object*>(argument));
    else
        return *static_cast<std::remove_cv_t<P>*>(argument);
}

template<class R, class Call>
System::Object* ResultToObject(Call&& call, void* unboxedResult)
{
    using Value = std::remove_cvref_t<R>;
    if constexpr (std::is_void_v<R>)
    {
        call();
        return nullptr;
    }
    else if constexpr (std::is_pointer_v<R>)
        return ToObject(call());
    else if constexpr (sizeof(Value) <= kUnboxedResultSize)
    {
        if (unboxedResult == nullptr)
            return Box<Value>(call());
        const Value value = call();
        std::memcpy(unboxedResult, &value, sizeof(Value));
        return nullptr;
    }
    else
        return Box<Value>(call());
}

template<class F>
struct FunctionTraits;

template<class C, class R, class... A>
struct FunctionTraits<R (C::*)(A...)>
{
    using Return = R;
    using Arguments = std::tuple<A...>;
    static constexpr bool kIsStatic = false;

    template<auto Fn, size_t... I>
    static System::Object* Call(System::Object* target, void** arguments, void* unboxedResult,
                                std::index_sequence<I...>)
    {
        C* self = ObjectCast<C*>(target);
        return ResultToObject<R>([&]() -> R { return (self->*Fn)(ArgumentFrom<A>(arguments[I])...); }, unboxedResult);
    }
};

template<class C, class R, class... A>
struct FunctionTraits<R (C::*)(A...) const> : FunctionTraits<R (C::*)(A...)>
{
    template<auto Fn, size_t... I>
    static System::Object* Call(System::Object* target, void** arguments, void* unboxedResult,
                                std::index_sequence<I...>)
    {
        const C* self = ObjectCast<C*>(target);
        return ResultToObject<R>([&]() -> R { return (self->*Fn)(ArgumentFrom<A>(arguments[I])...); }, unboxedResult);
    }
};

template<class R, class... A>
struct FunctionTraits<R (*)(A...)>
{
    using Return = R;
    using Arguments = std::tuple<A...>;
    static constexpr bool kIsStatic = true;

    template<auto Fn, size_t... I>
    static System::Object* Call(System::Object*, void** arguments, void* unboxedResult, std::index_sequence<I...>)
    {
        return ResultToObject<R>([&]() -> R { return Fn(ArgumentFrom<A>(arguments[I])...); }, unboxedResult);
    }
};

template<auto Fn>
System::Object* InvokeThunk(System::Object* target, void** arguments, void* unboxedResult)
{
    using Traits = FunctionTraits<decltype(Fn)>;
    constexpr size_t count = std::tuple_size_v<typename Traits::Arguments>;
    return Traits::template Call<Fn>(target, arguments, unboxedResult, std::make_index_sequence<count>());
}

template<class Tuple, size_t... I>
std::vector<Parameter> ParametersOf(std::index_sequence<I...>)
{
    return {Parameter{&TypeOf<std::tuple_element_t<I, Tuple>>,
                      std::is_lvalue_reference_v<std::tuple_element_t<I, Tuple>>}...};
}

template<class M, class T>
int32_t MemberOffset(M T::*member)
{
    alignas(T) static char probe[sizeof(T)];
    const T* object = reinterpret_cast<const T*>(probe);
    return static_cast<int32_t>(reinterpret_cast<const char*>(&(object->*member)) - probe);
}

Class* CreateClass(const char* image, const char* nameSpace, const char* name, bool registerByName);

// An attribute placed without constructor arguments.
template<class A>
System::Object* NewAttribute()
{
    return New<A>();
}
} // namespace Detail

// Describes the C++ type T to the runtime. A class derived from System::Object
// is a reference class, a polymorphic class without that base is an interface,
// any other struct a value type, a C++ enum an enum.
template<class T>
class ClassBuilder
{
public:
    // `registerByName` false for generic instances, which are reached through
    // their C++ type and not looked up by name.
    ClassBuilder(const char* image, const char* nameSpace, const char* name, bool registerByName = true)
        : m_Class(Detail::CreateClass(image, nameSpace, name, registerByName))
    {
        ClassSlot<T>::s_Class = m_Class;
        if constexpr (std::is_base_of_v<System::Object, T>)
        {
            m_Class->m_InstanceSize = sizeof(T);
            m_Class->m_Parent = &TypeOf<System::Object>;
            if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
                m_Class->m_Construct = [](void* memory) -> System::Object* { return new (memory) T; };
            else
                m_Class->m_Flags |= kClassAbstract;
            m_Class->m_HasFinalizer = !std::is_same_v<decltype(&T::Finalize), void (System::Object::*)()>;
        }
        else if constexpr (std::is_polymorphic_v<T>)
            m_Class->m_Flags |= kClassInterface | kClassAbstract;
        else
        {
            m_Class->m_Flags |= kClassValueType;
            m_Class->m_TypeCode = kTypeValueType;
            m_Class->m_PointerFree = std::is_enum_v<T> || std::is_arithmetic_v<T>;
            m_Class->m_InstanceSize = kObjectHeaderSize + (std::is_empty_v<T> ? 0 : sizeof(T));
            if constexpr (std::is_enum_v<T>)
            {
                m_Class->m_Flags |= kClassEnum;
                m_Class->m_EnumUnderlying = &TypeOf<std::underlying_type_t<T>>;
            }
            m_Class->m_Parent = ValueParent();
        }
    }

    template<class P>
    ClassBuilder& Parent()
    {
        static_assert(std::is_base_of_v<P, T>, "the parent must be a C++ base of the class");
        m_Class->m_Parent = &TypeOf<P>;
        return *this;
    }
    ClassBuilder& NoParent()
    {
        m_Class->m_Parent = nullptr;
        return *this;
    }
    template<class I>
    ClassBuilder& Implements()
    {
        m_Class->m_Interfaces.push_back(&TypeOf<I>);
        return *this;
    }
    // The type arguments of a generic instance.
    template<class... A>
    ClassBuilder& GenericArguments()
    {
        m_Class->m_GenericArguments = {&TypeOf<A>...};
        return *this;
    }
    ClassBuilder& Flags(uint32_t flags)
    {
        m_Class->m_Flags |= flags;
        return *this;
    }
    ClassBuilder& TypeCode(Moxtar::TypeCode code)
    {
        m_Class->m_TypeCode = code;
        return *this;
    }
    template<class D>
    ClassBuilder& DeclaredIn()
    {
        m_Class->m_DeclaringType = &TypeOf<D>;
        return *this;
    }
    template<class A>
    ClassBuilder& Attribute()
    {
        return Attribute<A>(&Detail::NewAttribute<A>);
    }
    // An attribute placed with constructor arguments: `create` makes it with
    // them, as `[A(arguments)]` does.
    template<class A>
    ClassBuilder& Attribute(AttributeFactory create)
    {
        m_Class->m_CustomAttributes.push_back({&TypeOf<A>, create});
        return *this;
    }

    // Fields are listed in declaration order; the order is what serialization sees.
    template<class F, class Owner>
    ClassBuilder& Field(const char* name, F Owner::*member, uint32_t attributes = kFieldPublic)
    {
        static_assert(std::is_same_v<Owner, T>, "register a field on the class that declares it");
        int32_t offset = Detail::MemberOffset(member) + (kIsReferenceType<T> ? 0 : kObjectHeaderSize);
        m_Class->m_Fields.push_back({name, m_Class, &TypeOf<F>, offset, nullptr, attributes, {}});
        return *this;
    }
    template<class F>
    ClassBuilder& StaticField(const char* name, F* address, uint32_t attributes = kFieldPublic)
    {
        m_Class->m_Fields.push_back({name, m_Class, &TypeOf<F>, -1, address, attributes | kFieldStatic, {}});
        return *this;
    }
    // Adds an attribute to the field registered last.
    template<class A>
    ClassBuilder& FieldAttribute()
    {
        return FieldAttribute<A>(&Detail::NewAttribute<A>);
    }
    // The same with constructor arguments: `create` makes it with them.
    template<class A>
    ClassBuilder& FieldAttribute(AttributeFactory create)
    {
        m_Class->m_Fields.back().m_CustomAttributes.push_back({&TypeOf<A>, create});
        return *this;
    }

    template<auto Fn>
    ClassBuilder& Method(const char* name)
    {
        using Traits = Detail::FunctionTraits<decltype(Fn)>;
        using Arguments = typename Traits::Arguments;
        m_Class->m_Methods.push_back(
            {name,
             m_Class,
             &TypeOf<typename Traits::Return>,
             Detail::ParametersOf<Arguments>(std::make_index_sequence<std::tuple_size_v<Arguments>>()),
             Traits::kIsStatic,
             false,
             {},
             &Detail::InvokeThunk<Fn>});
        return *this;
    }
    // The script constructor without parameters, run by RunConstructor.
    template<auto Fn>
    ClassBuilder& Constructor()
    {
        return Method<Fn>(".ctor");
    }
    // An open generic method: listed, never run.
    ClassBuilder& GenericMethodDefinition(const char* name, int parameterCount)
    {
        std::vector<Parameter> parameters(parameterCount, Parameter{&TypeOf<System::Object>, false});
        m_Class->m_Methods.push_back({name, m_Class, &TypeOf<System::Object>, parameters, false, true, {}, nullptr});
        return *this;
    }
    // Adds an attribute to the method registered last.
    template<class A>
    ClassBuilder& MethodAttribute()
    {
        m_Class->m_Methods.back().m_CustomAttributes.push_back({&TypeOf<A>, &Detail::NewAttribute<A>});
        return *this;
    }

    Class* Get() const { return m_Class; }

private:
    static ClassGetter ValueParent()
    {
        if constexpr (std::is_enum_v<T>)
            return &TypeOf<System::Enum>;
        else
            return &TypeOf<System::ValueType>;
    }

    Class* m_Class;
};

} // namespace Moxtar
