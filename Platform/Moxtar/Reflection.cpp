/*
 * Answers script reflection calls by searching class metadata, and turns boxed arguments into the
 * raw argument slots a compiled method's invoker takes. Method lookup goes through FirstCandidate,
 * which walks the class chain and filters by name, flags and parameter count, while a callback
 * judges the parameters. GetMethod and InvokeMember both run it twice, first for exact parameter
 * types and then for acceptable ones, so an exact match wins even from a base class. Type lookup
 * by name splits the text into class and assembly parts before asking an image. The Type members
 * at the end unwrap script objects and pass the work to these functions.
 */
#include "Platform/Moxtar/Reflection.h"

#include "Platform/Moxtar/Array.h"
#include "Platform/Moxtar/Exception.h"
#include "Platform/Moxtar/Runtime.h"
#include "Platform/Moxtar/String.h"

#include <algorithm>
#include <vector>

namespace Moxtar
{
namespace
{
using System::Reflection::BindingFlags;

// Boolean, IntPtr and UIntPtr count as primitive in IsPrimitive but fall outside this range, so
// they never widen to anything.
bool IsNumericCode(TypeCode code)
{
    return code >= kTypeChar && code <= kTypeDouble;
}

// The primitive conversions the default binder makes without loss: each
// integer type widens to the larger integer types that hold all its values and
// to the floating-point types; Char and Byte widen like UInt16.
bool Widens(TypeCode from, TypeCode to)
{
    if (from == to || !IsNumericCode(from) || !IsNumericCode(to))
        return false;
    // The `>=` tests depend on the order of the TypeCode enumerators, with Single and Double at
    // the top of the numeric range. Reordering the enumerators would change which overloads match.
    // For example, Int32 to Double passes through `to >= kTypeSingle`, while Int32 to UInt32 meets
    // neither test and is refused.
    switch (from)
    {
    case kTypeChar: return to == kTypeUInt16 || to >= kTypeInt32;
    case kTypeSByte: return to == kTypeInt16 || to == kTypeInt32 || to == kTypeInt64 || to >= kTypeSingle;
    // Identical and non-numeric codes are already gone, so this one exclusion leaves every other
    // numeric type, Char included.
    case kTypeByte: return to != kTypeSByte;
    case kTypeInt16: return to == kTypeInt32 || to == kTypeInt64 || to >= kTypeSingle;
    case kTypeUInt16: return to >= kTypeInt32;
    case kTypeInt32: return to == kTypeInt64 || to >= kTypeSingle;
    case kTypeUInt32: return to >= kTypeInt64;
    case kTypeInt64:
    case kTypeUInt64: return to >= kTypeSingle;
    case kTypeSingle: return to == kTypeDouble;
    default: return false;
    }
}

bool Widens(const Class* from, const Class* to)
{
    return IsPrimitive(from) && IsPrimitive(to) && Widens(from->GetTypeCode(), to->GetTypeCode());
}

// Writes the value of primitive code `from` at `in` as primitive code `to`.
void ConvertPrimitive(TypeCode from, const void* in, TypeCode to, void* out)
{
    // The value is read into `whole` or `real` according to its source type, then stored from
    // whichever the target needs. An SByte of -5 going to Single becomes whole = -5, then real =
    // -5.0, then a float. The pair of codes must be one that Widens accepts: a real source leaves
    // `whole` at 0, so an integer target would receive 0.
    int64_t whole = 0;
    double real = 0;
    bool isReal = false;
    switch (from)
    {
    case kTypeChar:
    case kTypeUInt16: whole = *static_cast<const uint16_t*>(in); break;
    case kTypeSByte: whole = *static_cast<const int8_t*>(in); break;
    case kTypeByte: whole = *static_cast<const uint8_t*>(in); break;
    case kTypeInt16: whole = *static_cast<const int16_t*>(in); break;
    case kTypeInt32: whole = *static_cast<const int32_t*>(in); break;
    case kTypeUInt32: whole = *static_cast<const uint32_t*>(in); break;
    case kTypeInt64: whole = *static_cast<const int64_t*>(in); break;
    // Values above the Int64 maximum would not survive in `whole`, so this type goes straight to
    // `real`.
    case kTypeUInt64:
        // Widens only to the floating-point types.
        real = static_cast<double>(*static_cast<const uint64_t*>(in));
        isReal = true;
        break;
    case kTypeSingle:
        real = *static_cast<const float*>(in);
        isReal = true;
        break;
    default:
        real = *static_cast<const double*>(in);
        isReal = true;
        break;
    }
    if (!isReal)
        real = static_cast<double>(whole);
    switch (to)
    {
    case kTypeChar:
    case kTypeUInt16: *static_cast<uint16_t*>(out) = static_cast<uint16_t>(whole); break;
    case kTypeInt16: *static_cast<int16_t*>(out) = static_cast<int16_t>(whole); break;
    case kTypeInt32: *static_cast<int32_t*>(out) = static_cast<int32_t>(whole); break;
    case kTypeUInt32: *static_cast<uint32_t*>(out) = static_cast<uint32_t>(whole); break;
    case kTypeInt64: *static_cast<int64_t*>(out) = whole; break;
    case kTypeUInt64: *static_cast<uint64_t*>(out) = static_cast<uint64_t>(whole); break;
    case kTypeSingle: *static_cast<float*>(out) = static_cast<float>(real); break;
    // Stands for Double alone, because no widening leads to SByte. It writes eight bytes, so `out`
    // needs room for them.
    default: *static_cast<double*>(out) = real; break;
    }
}

// A value of `from` may be passed where `to` is declared: the same class, a
// base class or an interface (boxing a value), or a wider primitive type.
bool BinderAccepts(const Class* to, Class* from)
{
    // The null test comes first because the other tests use `to`; a parameter without a resolved
    // class accepts nothing.
    return to != nullptr && (to == from || to->IsAssignableFrom(from) || Widens(from, to));
}

// Constructors are listed among the methods as ".ctor"; lookups by name never
// find them.
bool IsCandidate(const Method& method, std::string_view name, int32_t bindingFlags, int count, bool declaredHere)
{
    if (method.m_IsGenericDefinition || method.GetParameterCount() != count || name != method.m_Name || name == ".ctor")
        return false;
    // Static methods count only on the class the search started from, whereas instance methods are
    // also found on its bases.
    if (method.m_IsStatic)
        return (bindingFlags & BindingFlags::Static) != 0 && declaredHere;
    return (bindingFlags & BindingFlags::Instance) != 0;
}

// Returns the first method that passes both the filter and `matches`, or null. Levels run from
// `klass` up to the root and methods in the order GetMethods lists them, so a derived method hides
// a base method that fits equally well.
template<class Visit>
const Method* FirstCandidate(Class* klass, std::string_view name, int32_t bindingFlags, int count, Visit&& matches)
{
    // Instance with InvokeMethod alone (4 + 256 = 260) stops here; adding Public (276) lets the
    // search go on.
    if ((bindingFlags & (BindingFlags::Public | BindingFlags::NonPublic)) == 0)
        return nullptr;
    for (Class* level = klass; level != nullptr; level = level->GetParent())
    {
        for (const Method& method : level->GetMethods())
            if (IsCandidate(method, name, bindingFlags, count, level == klass) && matches(method))
                return &method;
    }
    return nullptr;
}

// Both lookups pass over such methods, since their matching compares classes only and has no way
// to ask for a by-reference parameter.
bool HasByRefParameter(const Method& method)
{
    for (const Parameter& parameter : method.m_Parameters)
        if (parameter.m_ByRef)
            return true;
    return false;
}

// An argument of InvokeMember may be passed to the parameter: null to any
// parameter (a value parameter then receives its zero value), an enum
// parameter also takes its underlying type.
bool ArgumentFits(const Class* parameter, System::Object* argument, bool exactly)
{
    if (parameter == nullptr)
        return false;
    // Null has no class to compare, so it fits only in the second pass. A call with a null
    // argument therefore takes the first acceptable method, even when several overloads could take
    // null.
    if (argument == nullptr)
        return !exactly;
    Class* given = argument->GetClass();
    if (exactly)
        return parameter == given;
    if (BinderAccepts(parameter, given))
        return true;
    // An enum over Int32 thus takes a boxed Int32, and also a boxed Int16, which ArgumentAddress
    // then widens.
    const Class* underlying = parameter->GetEnumUnderlyingClass();
    return underlying != nullptr && (underlying == given || Widens(given, underlying));
}

// Storage for converted value arguments while the call runs.
struct ValueSlot
{
    // Eight bytes hold the widest primitives, and the alignment suits ConvertPrimitive's typed
    // stores.
    alignas(8) char bytes[8];
};

// Gives the address of the raw value for a value parameter. It points into `zero`, into the boxed
// argument or into `converted`, so all three must outlive the call that uses it. The argument must
// already have passed ArgumentFits.
const char* ArgumentAddress(const Class* parameter, System::Object* argument, std::vector<char>& zero,
                            ValueSlot& converted)
{
    if (argument == nullptr)
    {
        zero.assign(static_cast<size_t>(parameter->GetValueSize()), 0);
        return zero.data();
    }
    Class* given = argument->GetClass();
    // An enum parameter is converted through its underlying type, whose code tells
    // ConvertPrimitive how wide a value to write.
    const Class* target = parameter->IsValueType() && parameter->GetEnumUnderlyingClass() != nullptr
                              ? parameter->GetEnumUnderlyingClass()
                              : parameter;
    // No conversion is needed for the same class, or for an enum given its underlying type, so the
    // value inside the box is used directly.
    if (given == target || given == parameter)
        return static_cast<const char*>(UnboxValue(argument));
    ConvertPrimitive(given->GetTypeCode(), UnboxValue(argument), target->GetTypeCode(), converted.bytes);
    return converted.bytes;
}

// Removes spaces only; the result is a view into the caller's text.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// Splits at the last dot: "A.B.C" becomes namespace "A.B" and name "C", and a name without a dot
// gets an empty namespace. The copies are made because FindClass takes NUL-terminated strings,
// which a view does not guarantee.
Class* FindInImage(const Image* image, std::string_view typeName)
{
    if (image == nullptr || typeName.empty())
        return nullptr;
    const size_t dot = typeName.rfind('.');
    const std::string nameSpace(dot == std::string_view::npos ? std::string_view() : typeName.substr(0, dot));
    const std::string name(dot == std::string_view::npos ? typeName : typeName.substr(dot + 1));
    return image->FindClass(nameSpace.c_str(), name.c_str());
}

// Strips the suffix that FindClassByTypeName adds when it looks up an image.
std::string_view AssemblyNameOf(const Image* image)
{
    std::string_view name = image->GetName();
    if (name.ends_with(".dll"))
        name.remove_suffix(4);
    return name;
}
} // namespace

// The type code is consulted only after null, reference classes and enums have been turned away,
// so an enum is not primitive whatever its underlying type.
bool IsPrimitive(const Class* klass)
{
    if (klass == nullptr || !klass->IsValueType() || klass->HasFlag(kClassEnum))
        return false;
    const TypeCode code = klass->GetTypeCode();
    return (code >= kTypeBoolean && code <= kTypeDouble) || code == kTypeIntPtr || code == kTypeUIntPtr;
}

// `types` must hold `count` entries; with a count of 0 it is never read.
const Method* FindMethod(Class* klass, std::string_view name, int32_t bindingFlags, Class* const* types, int count)
{
    auto parameters = [&](const Method& method, bool exactly) {
        if (HasByRefParameter(method))
            return false;
        for (int i = 0; i < count; ++i)
        {
            const Class* parameter = method.GetParameterType(i);
            if (exactly ? parameter != types[i] : !BinderAccepts(parameter, types[i]))
                return false;
        }
        return true;
    };
    // With an Int32 argument type, F(Int32) on a base class is chosen over F(Int64) on `klass`,
    // because this pass covers the whole chain before any widening is considered.
    if (const Method* exact =
            FirstCandidate(klass, name, bindingFlags, count, [&](const Method& m) { return parameters(m, true); }))
        return exact;
    return FirstCandidate(klass, name, bindingFlags, count, [&](const Method& m) { return parameters(m, false); });
}

Class* FindClassByTypeName(std::string_view typeName)
{
    size_t comma = std::string_view::npos;
    int depth = 0;
    // Looks for the first comma outside square brackets. In "N.Box[A, B], Lib" the comma after A
    // is at depth 1 and is skipped, so the split falls before Lib.
    for (size_t i = 0; i < typeName.size() && comma == std::string_view::npos; ++i)
    {
        if (typeName[i] == '[')
            ++depth;
        else if (typeName[i] == ']')
            --depth;
        else if (typeName[i] == ',' && depth == 0)
            comma = i;
    }
    if (comma == std::string_view::npos)
        return FindInImage(GetCoreLibrary(), Trim(typeName));
    std::string_view assembly = typeName.substr(comma + 1);
    // Anything after a second comma is dropped: " Lib, Version=1.0" gives "Lib".
    assembly = Trim(assembly.substr(0, assembly.find(',')));
    if (assembly.empty())
        return nullptr;
    return FindInImage(Image::Find((std::string(assembly) + ".dll").c_str()), Trim(typeName.substr(0, comma)));
}

Class* FindClassInAnyImage(std::string_view typeName)
{
    struct Search
    {
        std::string_view name;
        Class* found;
    } search{typeName, nullptr};
    // The callback is a plain function with a user pointer, so the name and the result travel in
    // `search`. The walk visits the remaining images after a hit, and the null test keeps the
    // first match.
    Image::ForEach(
        [](Image* image, void* userData) {
            auto& state = *static_cast<Search*>(userData);
            if (state.found == nullptr)
                state.found = FindInImage(image, state.name);
        },
        &search);
    return search.found;
}

std::string GetAssemblyQualifiedName(const Class* klass)
{
    return klass->GetFullName() + ", " + std::string(AssemblyNameOf(klass->GetImage())) +
           ", Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
}
} // namespace Moxtar

namespace System
{
Type* Type::get_BaseType()
{
    Moxtar::Class* parent = m_TypeHandle->GetParent();
    return parent != nullptr ? parent->GetTypeObject() : nullptr;
}

bool Type::get_IsPrimitive()
{
    return Moxtar::IsPrimitive(m_TypeHandle);
}

bool Type::IsAssignableFrom(Type* other)
{
    return other != nullptr && m_TypeHandle->IsAssignableFrom(other->m_TypeHandle);
}

String* Type::get_AssemblyQualifiedName()
{
    return Moxtar::NewString(Moxtar::GetAssemblyQualifiedName(m_TypeHandle).c_str());
}

Moxtar::Array<Object*>* Type::GetCustomAttributes(Type* attributeType, bool inherit)
{
    Moxtar::Class* attributeClass = Moxtar::NotNull(attributeType)->m_TypeHandle;
    Moxtar::Array<Object*>* attributes = m_TypeHandle->CreateCustomAttributes(attributeClass);
    if (!inherit)
        return attributes;
    // Attributes are gathered nearest base first, after the class's own, and duplicates are kept.
    // With 2 on the class, none on its parent and 3 on its grandparent, the result has 5 elements,
    // the grandparent's at indexes 2 to 4.
    for (Moxtar::Class* base = m_TypeHandle->GetParent(); base != nullptr; base = base->GetParent())
    {
        Moxtar::Array<Object*>* inherited = base->CreateCustomAttributes(attributeClass);
        if (inherited->get_Length() == 0)
            continue;
        // Arrays have a fixed length, so each base that contributes needs a new one holding
        // everything gathered so far.
        auto* all = Moxtar::Array<Object*>::New(attributes->get_Length() + inherited->get_Length());
        std::copy(attributes->begin(), attributes->end(), all->begin());
        std::copy(inherited->begin(), inherited->end(), all->begin() + attributes->get_Length());
        attributes = all;
    }
    return attributes;
}

const Moxtar::Method* Type::GetMethod(String* name, int32_t bindingAttr, Object* binder, Moxtar::Array<Type*>* types,
                                      Object* modifiers)
{
    if (binder != nullptr || modifiers != nullptr)
        Moxtar::ThrowArgument("Only the default binder without parameter modifiers is supported.");
    Moxtar::NotNull(types);
    std::vector<Moxtar::Class*> classes;
    // Keeps the order of `types`, because FindMethod compares by position.
    for (Type* type : *types)
        classes.push_back(Moxtar::NotNull(type)->m_TypeHandle);
    return Moxtar::FindMethod(m_TypeHandle, Moxtar::ToUTF8(Moxtar::NotNull(name)), bindingAttr, classes.data(),
                              static_cast<int>(classes.size()));
}

// Picks the method from this type's metadata and the classes of the arguments, not from the class
// of `target`, then invokes it and returns its result. A script exception from the method reaches
// the caller as it was raised.
Object* Type::InvokeMember(String* name, int32_t invokeAttr, Object* binder, Object* target,
                           Moxtar::Array<Object*>* args)
{
    using Reflection::BindingFlags;
    if (binder != nullptr)
        Moxtar::ThrowArgument("Only the default binder is supported.");
    if ((invokeAttr & BindingFlags::InvokeMethod) == 0)
        Moxtar::ThrowArgument("InvokeMember calls methods only: the binding flags must ask for InvokeMethod.");
    const std::string methodName = Moxtar::ToUTF8(Moxtar::NotNull(name));
    // A null array means no arguments; the loops below then never touch `args`.
    const int count = args != nullptr ? args->get_Length() : 0;
    auto fits = [&](const Moxtar::Method& method, bool exactly) {
        if (Moxtar::HasByRefParameter(method))
            return false;
        for (int i = 0; i < count; ++i)
            if (!Moxtar::ArgumentFits(method.GetParameterType(i), (*args)[i], exactly))
                return false;
        return true;
    };
    const Moxtar::Method* method = Moxtar::FirstCandidate(m_TypeHandle, methodName, invokeAttr, count,
                                                          [&](const Moxtar::Method& m) { return fits(m, true); });
    if (method == nullptr)
        method = Moxtar::FirstCandidate(m_TypeHandle, methodName, invokeAttr, count,
                                        [&](const Moxtar::Method& m) { return fits(m, false); });
    if (method == nullptr)
        Moxtar::Throw<MissingMethodException>(
            Moxtar::NewString(("Method not found: " + m_TypeHandle->GetFullName() + "." + methodName).c_str()));

    // All three vectors get their full size before the loop, because `slots` keeps addresses into
    // the other two and growth would move the ValueSlots. They stay alive until the invocation
    // returns.
    std::vector<void*> slots(static_cast<size_t>(count));
    std::vector<std::vector<char>> zeros(static_cast<size_t>(count));
    std::vector<Moxtar::ValueSlot> converted(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const Moxtar::Class* parameter = method->GetParameterType(i);
        Object* argument = (*args)[i];
        // The invoker expects values by address and objects as themselves. A boxed Int16 of 7 for
        // an Int64 parameter is written to converted[i] as an eight-byte 7, and the slot points
        // there.
        slots[i] = parameter->IsValueType()
                       ? const_cast<char*>(Moxtar::ArgumentAddress(parameter, argument, zeros[i], converted[i]))
                       : static_cast<void*>(argument);
    }
    return Moxtar::InvokeMethodRethrowing(method, method->m_IsStatic ? nullptr : target, slots.data());
}

// An unknown name gives null, not an exception.
Type* Type::GetType(String* typeName)
{
    Moxtar::Class* klass = Moxtar::FindClassByTypeName(Moxtar::ToUTF8(Moxtar::NotNull(typeName)));
    return klass != nullptr ? klass->GetTypeObject() : nullptr;
}
} // namespace System
