#pragma once

// The runtime's reflection as script code uses it: method lookup by name and
// parameter types under the default binder's rules, invocation by name and
// type lookup by name. System::Type's reflection members (Class.h) are
// written over these.

#include "Platform/Moxtar/Class.h"

#include <string>
#include <string_view>

namespace System::Reflection
{
enum BindingFlags : int32_t
{
    Instance = 4,
    Static = 8,
    Public = 16,
    NonPublic = 32,
    InvokeMethod = 256,
};
} // namespace System::Reflection

namespace Moxtar
{
// System.Type's IsPrimitive: Boolean, Char, the integer and floating-point
// types and IntPtr.
bool IsPrimitive(const Class* klass);

// The method named `name` among the instance methods of `klass` and its bases
// and the static methods of `klass`, as the flags choose, whose `count`
// parameters take `types`: one whose parameter types are exactly these wins;
// failing that, the first whose parameters accept them (a base class or an
// interface of the type, a wider primitive type, object for a value), the
// most derived class first. Metadata records no visibility, so public and
// non-public methods are alike; flags naming neither find nothing.
const Method* FindMethod(Class* klass, std::string_view name, int32_t bindingFlags, Class* const* types, int count);

// Type.GetType: "Namespace.Name" in the core library, "Namespace.Name,
// Assembly[, Version=...]" in the image "Assembly.dll". Null when there is no
// such class; never raises.
Class* FindClassByTypeName(std::string_view typeName);
// A bare "Namespace.Name" in whichever loaded image has it.
Class* FindClassInAnyImage(std::string_view typeName);

std::string GetAssemblyQualifiedName(const Class* klass);
} // namespace Moxtar
