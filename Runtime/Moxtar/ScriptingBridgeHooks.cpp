// Fills the engine core's table of bridge hooks with what the access layer
// offers, so that the core reaches the runtime without linking the bridge.

#include "Runtime/Moxtar/ScriptingBridgeHooks.h"

#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingBridgeInterface.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"

namespace
{
// Converts between the core's opaque handles and the runtime's pointers by plain casts, so a
// handle and its pointer are the same address and null stays null. Installing writes captureless
// lambdas and local functions into the global hook table, and each unwraps its arguments, calls
// the access layer and wraps the result. A liveness walk also passes through one shared record:
// begin fills it, the trampoline reads it during reports, and end empties it. Begin and end must
// therefore pair up, and walks cannot overlap.
ScriptObject* FromBridge(ScriptingObjectPtr object)
{
    return reinterpret_cast<ScriptObject*>(object);
}

ScriptingObjectPtr ToBridge(ScriptObject* object)
{
    return reinterpret_cast<ScriptingObjectPtr>(object);
}

ScriptClass* FromBridge(ScriptingClassPtr klass)
{
    return reinterpret_cast<ScriptClass*>(klass);
}

ScriptingClassPtr ToBridge(ScriptClass* klass)
{
    return reinterpret_cast<ScriptingClassPtr>(klass);
}

// The collector runs one liveness walk at a time, on the main thread: the
// core's report callback is kept here and reached through a trampoline that
// hands the runtime's objects over in the core's opaque type.
struct LivenessReport
{
    ScriptLivenessReportCallback callback = nullptr;
    void* userData = nullptr;
};
LivenessReport s_LivenessReport;

// Reinterprets the array in place, with no copy and the same count. The ignored last parameter is
// the runtime's user data; the core's own comes from the stored record. The callback is called
// without a null test, so reports may arrive only between begin and end.
void ForwardLivenessReport(ScriptObject** objects, int count, void*)
{
    s_LivenessReport.callback(reinterpret_cast<ScriptingObjectPtr*>(objects), count, s_LivenessReport.userData);
}

ScriptLivenessState* BeginLivenessWalk(ScriptingClassPtr filter, int maxCount, ScriptLivenessReportCallback report,
                                       void* userData, ScriptLivenessWorldCallback worldStopped,
                                       ScriptLivenessWorldCallback worldStarted)
{
    // Stored before the walk begins, so that a report made during the begin call already finds its
    // callback.
    s_LivenessReport = {report, userData};
    return ScriptLivenessBegin(FromBridge(filter), maxCount, &ForwardLivenessReport, nullptr, worldStopped,
                               worldStarted);
}

void EndLivenessWalk(ScriptLivenessState* state)
{
    // The walk ends before the record is cleared, so a report made while ending still reaches the
    // core.
    ScriptLivenessEnd(state);
    s_LivenessReport = {};
}

// Script code that does not define the method has nothing to run.
void InvokeStaticMethodWithObject(const char* assemblyName, const char* nameSpace, const char* className,
                                  const char* methodName, Object* argument)
{
    // The lookup takes the first method of that name whatever its parameter count, searching
    // parent classes too.
    ScriptMethodRef method = FindScriptMethod(assemblyName, nameSpace, className, methodName);
    if (method)
        RunScriptMethodWithObjectArgument(method, argument);
}
} // namespace

void InstallScriptingBridgeHooks()
{
    ScriptingBridgeHooks& hooks = gScriptingBridge;
    // The core hands over a typeless function pointer, while the registry takes an untyped
    // address, hence the cast.
    hooks.RegisterInternalCall = [](const char* name, InternalCallFunction function) {
        RegisterInternalCall(name, reinterpret_cast<const void*>(function));
    };
    hooks.ScriptGCHandleNew = [](ScriptingObjectPtr object) { return ScriptGCHandleNew(FromBridge(object)); };
    hooks.ScriptGCHandleFree = [](uint32_t handle) { ScriptGCHandleFree(handle); };
    hooks.ScriptObjectNew = [](ScriptingClassPtr klass) { return ToBridge(ScriptObjectNew(FromBridge(klass))); };
    hooks.ScriptObjectClass = [](ScriptingObjectPtr object) { return ToBridge(ScriptObjectClass(FromBridge(object))); };
    hooks.InvokeStaticMethodWithObject = &InvokeStaticMethodWithObject;
    hooks.ScriptClassIsSubclassOf = [](ScriptingClassPtr a, ScriptingClassPtr b) {
        return ScriptClassIsSubclassOf(FromBridge(a), FromBridge(b));
    };
    hooks.ScriptClassName = [](ScriptingClassPtr klass) { return ScriptClassName(FromBridge(klass)); };
    hooks.ScriptClassNamespace = [](ScriptingClassPtr klass) { return ScriptClassNamespace(FromBridge(klass)); };
    hooks.ScriptClassInstanceSize = [](ScriptingClassPtr klass) {
        return static_cast<int>(ScriptClassInstanceSize(FromBridge(klass)));
    };
    // The core's begin and end go through the local wrappers, since the report callback needs the
    // stored record; the two walking steps between them only convert handles.
    hooks.ScriptLivenessBegin = &BeginLivenessWalk;
    hooks.ScriptLivenessFromStatics = [](ScriptLivenessState* state) { ScriptLivenessFromStatics(state); };
    hooks.ScriptLivenessFromRoot = [](ScriptingObjectPtr root, ScriptLivenessState* state) {
        ScriptLivenessFromRoot(FromBridge(root), state);
    };
    hooks.ScriptLivenessEnd = &EndLivenessWalk;
}

// Clears exactly the entries that installing fills. A hook added there needs its line here too, or
// the core would still find it set after the runtime has stopped.
void RemoveScriptingBridgeHooks()
{
    ScriptingBridgeHooks& hooks = gScriptingBridge;
    hooks.RegisterInternalCall = nullptr;
    hooks.ScriptGCHandleNew = nullptr;
    hooks.ScriptGCHandleFree = nullptr;
    hooks.ScriptObjectNew = nullptr;
    hooks.ScriptObjectClass = nullptr;
    hooks.InvokeStaticMethodWithObject = nullptr;
    hooks.ScriptClassIsSubclassOf = nullptr;
    hooks.ScriptClassName = nullptr;
    hooks.ScriptClassNamespace = nullptr;
    hooks.ScriptClassInstanceSize = nullptr;
    hooks.ScriptLivenessBegin = nullptr;
    hooks.ScriptLivenessFromStatics = nullptr;
    hooks.ScriptLivenessFromRoot = nullptr;
    hooks.ScriptLivenessEnd = nullptr;
}
