#include "Runtime/Moxtar/ScriptingRuntimeBridge.h"

#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/ScriptingManager.h"

namespace
{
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

void ForwardLivenessReport(ScriptObject** objects, int count, void*)
{
    s_LivenessReport.callback(reinterpret_cast<ScriptingObjectPtr*>(objects), count, s_LivenessReport.userData);
}

ScriptingRuntimeBridge s_Bridge;
} // namespace

uint32_t ScriptingRuntimeBridge::ScriptGCHandleNew(ScriptingObjectPtr object)
{
    return ::ScriptGCHandleNew(FromBridge(object));
}

void ScriptingRuntimeBridge::ScriptGCHandleFree(uint32_t handle)
{
    ::ScriptGCHandleFree(handle);
}

void ScriptingRuntimeBridge::SetScriptObjectCachedPtr(ScriptingObjectPtr object, Object* native)
{
    ::SetScriptObjectCachedPtr(FromBridge(object), native);
}

void ScriptingRuntimeBridge::SetScriptObjectInstanceID(ScriptingObjectPtr object, int instanceID)
{
    ::SetScriptObjectInstanceID(FromBridge(object), instanceID);
}

int ScriptingRuntimeBridge::ScriptObjectInstanceID(ScriptingObjectPtr object)
{
    return ::ScriptObjectInstanceID(FromBridge(object));
}

ScriptingObjectPtr ScriptingRuntimeBridge::GetOrCreateScriptObject(Object* object)
{
    return ToBridge(::GetOrCreateScriptObject(object));
}

ScriptingClassPtr ScriptingRuntimeBridge::ScriptObjectClass(ScriptingObjectPtr object)
{
    return ToBridge(::ScriptObjectClass(FromBridge(object)));
}

// Script code that does not define the method has nothing to run.
void ScriptingRuntimeBridge::InvokeStaticMethodWithObject(const char* assemblyName, const char* nameSpace,
                                                          const char* className, const char* methodName,
                                                          Object* argument)
{
    ScriptMethodRef method = FindScriptMethod(assemblyName, nameSpace, className, methodName);
    if (method)
        RunScriptMethodWithObjectArgument(method, argument);
}

bool ScriptingRuntimeBridge::ScriptClassIsSubclassOf(ScriptingClassPtr a, ScriptingClassPtr b)
{
    return ::ScriptClassIsSubclassOf(FromBridge(a), FromBridge(b));
}

const char* ScriptingRuntimeBridge::ScriptClassName(ScriptingClassPtr scriptClass)
{
    return ::ScriptClassName(FromBridge(scriptClass));
}

const char* ScriptingRuntimeBridge::ScriptClassNamespace(ScriptingClassPtr scriptClass)
{
    return ::ScriptClassNamespace(FromBridge(scriptClass));
}

ScriptingClassPtr ScriptingRuntimeBridge::ScriptClassForClassID(int classID)
{
    const MoxtarManager* manager = GetMoxtarManager();
    return ToBridge(manager != nullptr ? manager->ScriptClassForClassID(classID) : nullptr);
}

ScriptingClassPtr ScriptingRuntimeBridge::ScriptClassFromSystemType(ScriptingObjectPtr type)
{
    return ToBridge(::ScriptClassFromSystemType(FromBridge(type)));
}

ScriptLivenessState* ScriptingRuntimeBridge::ScriptLivenessBegin(ScriptingClassPtr filterClass, int maxCount,
                                                                 ScriptLivenessReportCallback report, void* userData,
                                                                 ScriptLivenessWorldCallback worldStopped,
                                                                 ScriptLivenessWorldCallback worldStarted)
{
    s_LivenessReport = {report, userData};
    return ::ScriptLivenessBegin(FromBridge(filterClass), maxCount, &ForwardLivenessReport, nullptr, worldStopped,
                                 worldStarted);
}

void ScriptingRuntimeBridge::ScriptLivenessFromStatics(ScriptLivenessState* state)
{
    ::ScriptLivenessFromStatics(state);
}

void ScriptingRuntimeBridge::ScriptLivenessEnd(ScriptLivenessState* state)
{
    ::ScriptLivenessEnd(state);
    s_LivenessReport = {};
}

void InstallScriptingBridge()
{
    SetScriptingBridge(&s_Bridge);
}

void RemoveScriptingBridge()
{
    SetScriptingBridge(nullptr);
}
