/*
 * Carries the engine core's calls over to the script runtime. Each method turns the core's opaque
 * pointers into runtime types with FromBridge, calls the access layer, the scripting manager or a
 * script-backed object, and turns a script pointer it returns back with ToBridge. Plain engine
 * objects first pass through AsScript or AsBehaviour, and one of the wrong class gets a neutral
 * answer such as null, 0 or false, or no action. Liveness walks share one stored report callback,
 * set when a walk begins and cleared when it ends.
 */
#include "Runtime/Moxtar/ScriptingRuntimeBridge.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Moxtar/Coroutine.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/MoxtarScript.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/ScriptingManager.h"

namespace
{
// The collector runs one liveness walk at a time, on the main thread: the
// core's report callback is kept here and reached through a trampoline that
// hands the runtime's objects over in the core's opaque type.
struct LivenessReport
{
    // Set from ScriptLivenessBegin to ScriptLivenessEnd; null between walks.
    ScriptLivenessReportCallback callback = nullptr;
    void* userData = nullptr;
};
// A second walk begun before the first has ended would overwrite the first one's callback.
LivenessReport s_LivenessReport;

// The array is reinterpreted in place, not copied, so ScriptObject* and ScriptingObjectPtr must
// have the same size and layout. The unnamed parameter is the walk's own user data, which
// ScriptLivenessBegin sets to null; the core's comes from s_LivenessReport.
void ForwardLivenessReport(ScriptObject** objects, int count, void*)
{
    s_LivenessReport.callback(reinterpret_cast<ScriptingObjectPtr*>(objects), count, s_LivenessReport.userData);
}

// The core hands script assets over as plain objects; anything else (a
// damaged reference) is not one.
MoxtarScript* AsScript(Object* object)
{
    // The class ID check is what makes the static_cast below valid; classes derived from
    // MoxtarScript pass it too.
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), MoxtarScript::kClassID))
        return nullptr;
    return static_cast<MoxtarScript*>(object);
}

// The core hands behaviours over as plain objects; only script-backed ones
// are asked.
MoxtarBehaviour* AsBehaviour(Object* object)
{
    // A null object is turned away here as well, so the methods below need only test the result
    // for null.
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), MoxtarBehaviour::kClassID))
        return nullptr;
    return static_cast<MoxtarBehaviour*>(object);
}

// The one instance, with static lifetime, so the pointer given to SetScriptingBridge stays valid
// while the program runs.
ScriptingRuntimeBridge s_Bridge;
} // namespace

uint32_t ScriptingRuntimeBridge::ScriptGCHandleNew(ScriptingObjectPtr object)
{
    // The leading :: is needed wherever a method shares its name with the function it calls:
    // without it, the name would find the method itself.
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

// The object must not be null, as the access layer reads its class without a check.
ScriptingClassPtr ScriptingRuntimeBridge::ScriptObjectClass(ScriptingObjectPtr object)
{
    return ToBridge(::ScriptObjectClass(FromBridge(object)));
}

// Script code that does not define the method has nothing to run.
void ScriptingRuntimeBridge::InvokeStaticMethodWithObject(const char* assemblyName, const char* nameSpace,
                                                          const char* className, const char* methodName,
                                                          Object* argument)
{
    // Looked up by name on every call; nothing is cached here.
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
    // Without a scripting manager there is no class table, so every class ID gives null.
    const MoxtarManager* manager = GetMoxtarManager();
    return ToBridge(manager != nullptr ? manager->ScriptClassForClassID(classID) : nullptr);
}

ScriptingClassPtr ScriptingRuntimeBridge::ScriptClassOfScript(Object* script)
{
    const MoxtarScript* asset = AsScript(script);
    return ToBridge(asset != nullptr ? asset->GetScriptClass() : nullptr);
}

EngineString ScriptingRuntimeBridge::GetScriptFullClassName(Object* script)
{
    // An object that is no script asset gives an empty name.
    const MoxtarScript* asset = AsScript(script);
    return asset != nullptr ? asset->GetScriptFullClassName() : EngineString();
}

Object* ScriptingRuntimeBridge::FindMoxtarScriptForClass(ScriptingClassPtr scriptClass)
{
    // No leading :: is needed, since the global function has a different name from this method.
    return FindMoxtarScriptByClass(FromBridge(scriptClass));
}

Object* ScriptingRuntimeBridge::FindMoxtarScriptByClassName(const char* className)
{
    return ::FindMoxtarScriptByClassName(className);
}

Object* ScriptingRuntimeBridge::CreateMoxtarScriptForClass(ScriptingClassPtr scriptClass)
{
    return ::CreateMoxtarScriptForClass(FromBridge(scriptClass));
}

int ScriptingRuntimeBridge::GetMoxtarScriptStatus(Object* script)
{
    const MoxtarScript* asset = AsScript(script);
    // An object that is not a script asset gets the same status as a script without a class.
    return asset != nullptr ? asset->GetScriptType() : kScriptTypeNoClass;
}

bool ScriptingRuntimeBridge::IsEditorScript(Object* script)
{
    const MoxtarScript* asset = AsScript(script);
    return asset != nullptr && asset->IsEditorScript();
}

ScriptingClassPtr ScriptingRuntimeBridge::ScriptClassFromSystemType(ScriptingObjectPtr type)
{
    return ToBridge(::ScriptClassFromSystemType(FromBridge(type)));
}

ScriptingClassPtr ScriptingRuntimeBridge::BehaviourBaseScriptClass()
{
    // The common classes can be missing here, so the pointer is tested; CommonClasses in the
    // natives header dereferences it at once and suits only code that runs while the manager
    // exists.
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    return ToBridge(common != nullptr ? common->moxtarBehaviour : nullptr);
}

std::vector<ScriptingClassPtr> ScriptingRuntimeBridge::CallGetRequiredComponents(ScriptingClassPtr scriptClass)
{
    std::vector<ScriptingClassPtr> required;
    // Without an array of types the result is an empty list.
    ScriptArray* types = GetRequiredComponentsOfClass(FromBridge(scriptClass));
    const int count = types != nullptr ? ScriptArrayLength(types) : 0;
    // Order and duplicates are kept: three types in the array give three classes in the list.
    for (int i = 0; i < count; ++i)
        required.push_back(ToBridge(::ScriptClassFromSystemType(ScriptArrayGetReference(types, i))));
    return required;
}

ScriptingClassPtr ScriptingRuntimeBridge::CallGetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr scriptClass)
{
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    // Without the common classes there is no method to ask, so no parent type is reported.
    if (common == nullptr)
        return nullptr;
    // The script side works out the answer and returns it as a type object, which the next line
    // turns into a class.
    ScriptObject* type =
        RunScriptMethodWithTypeArgument(common->getParentTypeDisallowingMultipleInclusion, FromBridge(scriptClass));
    return ToBridge(::ScriptClassFromSystemType(type));
}

void ScriptingRuntimeBridge::CreateScriptInstance(Object* behaviour, ScriptingClassPtr scriptClass,
                                                  ScriptingObjectPtr existing, Object* script)
{
    // A script argument that is no script asset is passed on as null; it does not stop the
    // instance from being created.
    if (MoxtarBehaviour* target = AsBehaviour(behaviour))
        target->CreateScriptInstance(FromBridge(scriptClass), FromBridge(existing), AsScript(script));
}

void ScriptingRuntimeBridge::SetBehaviourScriptInstanceID(Object* behaviour, int scriptInstanceID)
{
    if (MoxtarBehaviour* target = AsBehaviour(behaviour))
        target->SetScriptInstanceID(scriptInstanceID);
}

ScriptingClassPtr ScriptingRuntimeBridge::BehaviourScriptClass(Object* behaviour)
{
    const MoxtarBehaviour* target = AsBehaviour(behaviour);
    // Null can mean either that the object is no behaviour or that the behaviour has no script
    // class.
    return ToBridge(target != nullptr ? target->GetScriptClass() : nullptr);
}

void ScriptingRuntimeBridge::SetBehaviourScript(Object* behaviour, Object* script)
{
    // An object that is not a script asset reaches SetScript as null, so the call still takes
    // effect.
    if (MoxtarBehaviour* target = AsBehaviour(behaviour))
        target->SetScript(AsScript(script));
}

void ScriptingRuntimeBridge::SetBehaviourScriptClass(Object* behaviour, ScriptingClassPtr scriptClass)
{
    if (MoxtarBehaviour* target = AsBehaviour(behaviour))
        target->SetScriptClass(FromBridge(scriptClass));
}

bool ScriptingRuntimeBridge::IsBehaviourBeingDestroyed(Object* behaviour)
{
    const MoxtarBehaviour* target = AsBehaviour(behaviour);
    // An object that is no script-backed behaviour counts as not being destroyed.
    return target != nullptr && target->IsDestroying();
}

void ScriptingRuntimeBridge::PrepareBehaviourClone(Object* clone, Object* source)
{
    MoxtarBehaviour* target = AsBehaviour(clone);
    const MoxtarBehaviour* original = AsBehaviour(source);
    // Both objects must be script-backed behaviours; otherwise the clone is left as it is.
    if (target != nullptr && original != nullptr)
        target->CopyScriptFrom(*original);
}

int ScriptingRuntimeBridge::GetMoxtarScriptExecutionOrder(Object* script)
{
    const MoxtarScript* asset = AsScript(script);
    // The 0 for an object that is no script asset cannot be told from an asset whose order is 0.
    return asset != nullptr ? asset->GetExecutionOrder() : 0;
}

int ScriptingRuntimeBridge::BehaviourScriptInstanceID(Object* behaviour)
{
    const MoxtarBehaviour* target = AsBehaviour(behaviour);
    // The ID comes from the behaviour's script reference, not from its script object.
    return target != nullptr ? target->GetScript().GetInstanceID() : 0;
}

// Besides its script object a behaviour keeps its running coroutines'
// enumerators alive: their records hold them through handles, outside the
// script heap, so the walk starts from each of them as well.
void ScriptingRuntimeBridge::ScriptLivenessFromBehaviour(Object* behaviour, ScriptLivenessState* state)
{
    MoxtarBehaviour* target = AsBehaviour(behaviour);
    if (target == nullptr)
        return;
    // A behaviour without a script object skips only this root; its coroutines are still walked.
    if (ScriptObject* instance = target->GetInstance())
        ScriptLivenessFromRoot(instance, state);
    ListHead& coroutines = target->GetActiveCoroutines();
    // The list is circular and its head marks the end, so the walk stops on coming back to it. The
    // next link is read after the enumerator has been walked, so the current node must stay linked
    // until then.
    for (ListElement* node = coroutines.First(); node != &coroutines; node = node->m_Next)
        ScriptLivenessFromRoot(static_cast<Coroutine*>(node)->m_Enumerator, state);
}

void ScriptingRuntimeBridge::DisableBehaviourBeforeUnload(Object* behaviour)
{
    if (MoxtarBehaviour* target = AsBehaviour(behaviour))
        target->WillUnloadScriptableObject();
}

ScriptLivenessState* ScriptingRuntimeBridge::ScriptLivenessBegin(ScriptingClassPtr filterClass, int maxCount,
                                                                 ScriptLivenessReportCallback report, void* userData,
                                                                 ScriptLivenessWorldCallback worldStopped,
                                                                 ScriptLivenessWorldCallback worldStarted)
{
    // Stored before the walk is created, so ForwardLivenessReport never finds an empty callback.
    s_LivenessReport = {report, userData};
    // The user data is null because the forwarder takes the core's from s_LivenessReport.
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
    // Cleared only after the walk has ended, so that a report made while it finishes still reaches
    // the core.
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
