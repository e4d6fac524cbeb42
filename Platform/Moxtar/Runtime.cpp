/*
 * Keeps the script runtime's process-wide state and carries native calls into compiled script
 * methods. The root domain pointer doubles as the sign that start-up is complete.
 * InvokeMethodChecked and InvokeMethodRethrowing share RunMethod and differ in what happens to a
 * script exception: the first hands it back through a pointer, the second lets it propagate. The
 * internal-call table has its own mutex, held for each registration and lookup.
 */
#include "Platform/Moxtar/Runtime.h"

#include "Platform/Moxtar/Delegate.h"
#include "Runtime/Core/Log/LogAssert.h"

#include <cstring>
#include <map>
#include <mutex>

namespace Moxtar
{
void RegisterCoreLibrary();

namespace
{
Domain* s_RootDomain = nullptr;
std::vector<std::string> s_CommandLine;
std::string s_ConfigFolder;
std::string s_DataFolder;
int s_UnhandledExceptionPolicy = 0;
// A static the collector scans: the subscribers stay alive.
System::Delegate* s_UnhandledExceptionHandlers = nullptr;

// Runs the method's invoker inside its shadow frame; a script exception propagates.
System::Object* RunMethod(const Method* method, System::Object* target, void** arguments, void* unboxedResult)
{
    if (method->m_Invoker == nullptr)
        ThrowInvalidOperation("An open generic method cannot be invoked");
    if (!method->m_IsStatic)
        NotNull(target);
    // Stays in scope across the invoker call, so the frame is also left when an exception unwinds.
    ShadowFrame frame(method);
    return method->m_Invoker(target, arguments, unboxedResult);
}

// Built on first use, so a registration made during static initialization in another source file
// still finds a constructed map.
std::map<std::string, const void*>& GetInternalCalls()
{
    static std::map<std::string, const void*> calls;
    return calls;
}

std::mutex& GetInternalCallMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

void InitializeRuntime(const char* rootDomainName)
{
    if (s_RootDomain != nullptr)
        return;
    InitializeGarbageCollector();
    RegisterCoreLibrary();
    // Assigned last, so IsRuntimeInitialized turns true only after the collector and the core
    // library are set up.
    s_RootDomain = new Domain{rootDomainName};
}

bool IsRuntimeInitialized()
{
    return s_RootDomain != nullptr;
}

Domain* GetRootDomain()
{
    return s_RootDomain;
}

void SetCommandLine(int argumentCount, const char* const* arguments)
{
    s_CommandLine.assign(arguments, arguments + argumentCount);
}

void SetConfigFolder(const char* folder)
{
    s_ConfigFolder = folder;
}

void SetDataFolder(const char* folder)
{
    s_DataFolder = folder;
}

const std::string& GetDataFolder()
{
    return s_DataFolder;
}

System::Object* Detail::RefuseUnattachedCall()
{
    ReportMessage("Script call refused: the calling thread is not attached to the script runtime", 0, __FILE__,
                  __LINE__, kLogModeError);
    return nullptr;
}

System::Object* Detail::InvokeMethodChecked(const Method* method, System::Object* target, void** arguments,
                                            System::Exception** exception, void* unboxedResult)
{
    *exception = nullptr;
    // A refused call leaves `*exception` null, so a null exception alone does not prove that the
    // method ran.
    if (CurrentThread() == nullptr)
        return RefuseUnattachedCall();
    try
    {
        // RunMethod makes its checks inside the try, so a script exception they raise is returned
        // like one from the method itself.
        return RunMethod(method, target, arguments, unboxedResult);
    }
    catch (const ManagedException& thrown)
    {
        *exception = thrown.Get();
        return nullptr;
    }
}

System::Object* InvokeMethodRethrowing(const Method* method, System::Object* target, void** arguments)
{
    return RunMethod(method, target, arguments, nullptr);
}

void RunConstructor(System::Object* object)
{
    // Searches from the object's own class upwards and runs only the nearest parameterless
    // constructor; without one, nothing happens.
    for (Class* klass = object->GetClass(); klass; klass = klass->GetParent())
    {
        if (const Method* constructor = klass->FindOwnMethod(".ctor", 0))
        {
            InvokeMethodRethrowing(constructor, object, nullptr);
            return;
        }
    }
}

void AddInternalCall(const char* name, const void* function)
{
    std::lock_guard<std::mutex> lock(GetInternalCallMutex());
    // Registering a name again replaces its function.
    GetInternalCalls()[name] = function;
}

const void* ResolveInternalCall(const char* name)
{
    std::lock_guard<std::mutex> lock(GetInternalCallMutex());
    auto& calls = GetInternalCalls();
    auto it = calls.find(name);
    if (it != calls.end())
        return it->second;
    // "N.C::F(int)" falls back to "N.C::F", so one entry can serve every signature, while a
    // full-name entry takes precedence for its own overload.
    const char* parenthesis = std::strchr(name, '(');
    if (parenthesis == nullptr)
        return nullptr;
    it = calls.find(std::string(name, parenthesis));
    return it == calls.end() ? nullptr : it->second;
}

void SetUnhandledExceptionPolicy(int policy)
{
    s_UnhandledExceptionPolicy = policy;
}

void AddUnhandledExceptionHandler(UnhandledExceptionHandler* handler)
{
    // Combine returns the joined delegate, so its result has to be stored back.
    s_UnhandledExceptionHandlers = System::Delegate::Combine(s_UnhandledExceptionHandlers, handler);
}

void HandleUnhandledException(System::Exception* exception)
{
    if (exception == nullptr || s_UnhandledExceptionHandlers == nullptr ||
        exception->GetClass()->IsSubclassOf(TypeOf<System::Threading::ThreadAbortException>()))
        return;
    try
    {
        static_cast<UnhandledExceptionHandler*>(s_UnhandledExceptionHandlers)->Invoke(nullptr, exception);
    }
    catch (const ManagedException&)
    {
        // A failing subscriber must not hide the original exception, which the
        // caller reports next.
    }
}
} // namespace Moxtar
