#pragma once

// The runtime's embedding interface: start-up, the root domain, method
// invocation, internal calls and unhandled exceptions.

#include "Platform/Moxtar/Class.h"
#include "Platform/Moxtar/Exception.h"
#include "Platform/Moxtar/GarbageCollector.h"

#include "Platform/Moxtar/Delegate.h"

namespace Moxtar
{
struct Domain
{
    std::string m_Name;
};

// Starts the collector on the calling thread (the main thread), registers the
// base class library and creates the root domain. Later calls do nothing.
void InitializeRuntime(const char* rootDomainName);
bool IsRuntimeInitialized();
// The root domain; null before InitializeRuntime.
Domain* GetRootDomain();

void SetCommandLine(int argumentCount, const char* const* arguments);
void SetConfigFolder(const char* folder);
void SetDataFolder(const char* folder);
const std::string& GetDataFolder();

namespace Detail
{
// Reports the refusal of a call from a thread that is not attached; null.
[[gnu::cold]] System::Object* RefuseUnattachedCall();
// InvokeMethod with every check made in turn, for the calls its first test
// sends away: a thread that is not attached, an open generic method, an
// instance method without a target. Out of line, so that the common path
// stays small enough to inline where the engine calls its messages.
[[gnu::cold, gnu::noinline]] System::Object* InvokeMethodChecked(const Method* method, System::Object* target,
                                                                 void** arguments, System::Exception** exception,
                                                                 void* unboxedResult);

} // namespace Detail

// Runs `method` on `target` (null for a static method). Arguments follow the
// invoker's convention: value arguments by address, objects as themselves.
// A script exception is caught and returned in `exception`, and the result is
// null. A thread that is not attached is refused with an error. With
// `unboxedResult`, a small value result is stored there (see MethodInvoker).
// Inline: the engine calls its script messages through here every frame, and
// a call into a separate function costs more than the rest of the path
// together. The checks before the call share one test, and what fails them
// leaves the path.
inline System::Object* InvokeMethod(const Method* method, System::Object* target, void** arguments,
                                    System::Exception** exception, void* unboxedResult = nullptr)
{
    *exception = nullptr;
    const MethodInvoker invoker = method->m_Invoker;
    if (__builtin_expect(CurrentThread() == nullptr || invoker == nullptr || (target == nullptr && !method->m_IsStatic),
                         0))
        return Detail::InvokeMethodChecked(method, target, arguments, exception, unboxedResult);
    try
    {
        ShadowFrame frame(method);
        return invoker(target, arguments, unboxedResult);
    }
    catch (const ManagedException& thrown)
    {
        *exception = thrown.Get();
        return nullptr;
    }
}
// Runs the parameterless script constructor, if the class has one; a script
// exception propagates.
void RunConstructor(System::Object* object);

// Internal calls: native functions that compiled script code resolves by name.
void AddInternalCall(const char* name, const void* function);
// The whole name first, then the part before the first "(", else null.
const void* ResolveInternalCall(const char* name);

// 0: an unhandled exception on a runtime thread is reported to the
// subscribers and the embedder decides what happens next.
void SetUnhandledExceptionPolicy(int policy);
// Subscribers of the domain's unhandled-exception event, called with
// (sender, exception); the sender is null.
using UnhandledExceptionHandler = System::Action<System::Object*, System::Exception*>;
void AddUnhandledExceptionHandler(UnhandledExceptionHandler* handler);
// Raises the unhandled-exception event, except for a thread abort.
void HandleUnhandledException(System::Exception* exception);
} // namespace Moxtar
