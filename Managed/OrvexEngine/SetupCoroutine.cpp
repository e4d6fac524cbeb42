/*
 * Calls a method by name through reflection, on an object or on a class. Both entry points wrap
 * the optional argument with ArgumentsOf and differ in their binding flags and in whether a target
 * is passed.
 */
#include "Managed/OrvexEngine/SetupCoroutine.h"

#include "Platform/Moxtar/Array.h"
#include "Platform/Moxtar/Exception.h"
#include "Platform/Moxtar/Reflection.h"
#include "Platform/Moxtar/String.h"

namespace OrvexEngine
{
namespace
{
using System::Reflection::BindingFlags;

// Reflection needs both a visibility flag and Instance or Static to find a method at all; having
// Public and NonPublic together lets scripts keep their methods private.
constexpr int32_t kInstanceInvoke =
    BindingFlags::InvokeMethod | BindingFlags::NonPublic | BindingFlags::Public | BindingFlags::Instance;
constexpr int32_t kStaticInvoke =
    BindingFlags::InvokeMethod | BindingFlags::NonPublic | BindingFlags::Public | BindingFlags::Static;

Moxtar::Array<System::Object*>* ArgumentsOf(System::Object* variable)
{
    // Null stands for "no argument", so a method with one parameter cannot be handed a null
    // through here.
    if (variable == nullptr)
        return nullptr;
    auto* args = Moxtar::Array<System::Object*>::New(1);
    (*args)[0] = variable;
    return args;
}
} // namespace

System::Object* SetupCoroutine::InvokeMember(System::Object* behaviour, System::String* name, System::Object* variable)
{
    // The search starts from the object's runtime type, and the null before the target selects the
    // default binder.
    return Moxtar::NotNull(behaviour)->GetType()->InvokeMember(name, kInstanceInvoke, nullptr, behaviour,
                                                               ArgumentsOf(variable));
}

System::Object* SetupCoroutine::InvokeStatic(System::Type* klass, System::String* name, System::Object* variable)
{
    // A static method has no target, so null takes its place.
    return Moxtar::NotNull(klass)->InvokeMember(name, kStaticInvoke, nullptr, nullptr, ArgumentsOf(variable));
}

namespace
{
const auto s_SetupCoroutine = Moxtar::ClassBuilder<SetupCoroutine>("OrvexEngine.dll", "OrvexEngine", "SetupCoroutine")
                                  .Method<&SetupCoroutine::InvokeMember>("InvokeMember")
                                  .Method<&SetupCoroutine::InvokeStatic>("InvokeStatic");
} // namespace
} // namespace OrvexEngine
