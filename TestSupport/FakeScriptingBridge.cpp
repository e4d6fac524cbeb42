/*
 * Routes each script bridge operation to a std::function member that a test may have assigned,
 * checked on every call so it can be set, replaced or cleared midway. When the function is empty,
 * an operation with a result asks NullScriptingBridge for it, and one without a result just
 * returns. UseScriptObjectRecords fills five of the functions so that GC handles, cached pointers
 * and instance IDs work on data kept in the bridge. Those functions cast script objects to
 * records, so the objects must come from NewScriptObject.
 */
#include "TestSupport/FakeScriptingBridge.h"

FakeScriptingBridge::FakeScriptingBridge()
{
    // The function members are already constructed, and empty, when this body runs, so an
    // operation called before the test sets anything finds an empty function rather than an
    // uninitialised one.
    SetScriptingBridge(this);
}

FakeScriptingBridge::~FakeScriptingBridge()
{
    // The destructor body runs before the members are destroyed, so the bridge is uninstalled
    // while its functions and records still exist. It passes nullptr rather than an earlier
    // bridge, so nested fakes do not restore one another.
    SetScriptingBridge(nullptr);
}

// Overwrites whatever the test had set for these five operations, so a test that wants its own
// version of one must assign it after this call. Calling it again keeps the existing handles,
// records and counter.
void FakeScriptingBridge::UseScriptObjectRecords()
{
    scriptGCHandleNew = [this](ScriptingObjectPtr object) {
        // The counter is raised before use, so the first handle is 1 and 0 is not given out at the
        // start. Numbers are not reused: after handles 1 and 2, freeing 1 and asking again gives
        // 3.
        const uint32_t handle = ++m_NextHandle;
        // Each request adds its own entry, so two handles to one object count as two and must be
        // freed separately.
        m_Handles[handle] = object;
        return handle;
    };
    // Erasing a number that is not in the map does nothing, so a double free goes unnoticed here.
    // The record itself stays, since m_Records owns it.
    scriptGCHandleFree = [this](uint32_t handle) { m_Handles.erase(handle); };
    // The two setters write straight into the record without a null check, so they need an object
    // from NewScriptObject.
    setScriptObjectCachedPtr = [](ScriptingObjectPtr object, Object* native) { Record(object).cachedPtr = native; };
    setScriptObjectInstanceID = [](ScriptingObjectPtr object, int instanceID) {
        Record(object).instanceID = instanceID;
    };
    scriptObjectInstanceID = [](ScriptingObjectPtr object) {
        // Unlike the setters, the lookup accepts a null object and answers 0, which is also the ID
        // of a record whose instanceID was left at its default.
        return object != nullptr ? Record(object).instanceID : 0;
    };
}

ScriptingObjectPtr FakeScriptingBridge::NewScriptObject(Object* native, int instanceID)
{
    // Each record has its own heap allocation, so the pointers handed out stay valid when the
    // vector grows. The braces fill the fields in declaration order, cachedPtr and then
    // instanceID, so reordering the struct would break this line.
    m_Records.push_back(std::make_unique<ScriptObjectRecord>(ScriptObjectRecord{native, instanceID}));
    // The script object is the record's address under another type, which Record casts back. No GC
    // handle is made here, so LiveHandleCount does not change.
    return reinterpret_cast<ScriptingObjectPtr>(m_Records.back().get());
}

FakeScriptingBridge::ScriptObjectRecord& FakeScriptingBridge::Record(ScriptingObjectPtr object)
{
    // Nothing checks the cast: a null pointer or an object from elsewhere gives an invalid
    // reference.
    return *reinterpret_cast<ScriptObjectRecord*>(object);
}

uint32_t FakeScriptingBridge::ScriptGCHandleNew(ScriptingObjectPtr object)
{
    // Null objects are not filtered out here; a set function receives them as they are.
    return scriptGCHandleNew ? scriptGCHandleNew(object) : NullScriptingBridge::ScriptGCHandleNew(object);
}

void FakeScriptingBridge::ScriptGCHandleFree(uint32_t handle)
{
    // Calling an empty std::function would throw std::bad_function_call, hence the check here and
    // in the other operations without a result.
    if (scriptGCHandleFree)
        scriptGCHandleFree(handle);
}

void FakeScriptingBridge::SetScriptObjectCachedPtr(ScriptingObjectPtr object, Object* native)
{
    if (setScriptObjectCachedPtr)
        setScriptObjectCachedPtr(object, native);
}

void FakeScriptingBridge::SetScriptObjectInstanceID(ScriptingObjectPtr object, int instanceID)
{
    if (setScriptObjectInstanceID)
        setScriptObjectInstanceID(object, instanceID);
}

int FakeScriptingBridge::ScriptObjectInstanceID(ScriptingObjectPtr object)
{
    return scriptObjectInstanceID ? scriptObjectInstanceID(object)
                                  : NullScriptingBridge::ScriptObjectInstanceID(object);
}

ScriptingObjectPtr FakeScriptingBridge::GetOrCreateScriptObject(Object* object)
{
    // UseScriptObjectRecords leaves this function unset. A test that needs script objects for
    // native ones must assign it, for instance with a function that calls NewScriptObject.
    return getOrCreateScriptObject ? getOrCreateScriptObject(object)
                                   : NullScriptingBridge::GetOrCreateScriptObject(object);
}

ScriptingClassPtr FakeScriptingBridge::ScriptObjectClass(ScriptingObjectPtr object)
{
    return scriptObjectClass ? scriptObjectClass(object) : NullScriptingBridge::ScriptObjectClass(object);
}

void FakeScriptingBridge::InvokeStaticMethodWithObject(const char* assemblyName, const char* nameSpace,
                                                       const char* className, const char* methodName, Object* argument)
{
    // The four names are forwarded as raw pointers, so a function that records calls should copy
    // the text if it keeps it beyond the call.
    if (invokeStaticMethodWithObject)
        invokeStaticMethodWithObject(assemblyName, nameSpace, className, methodName, argument);
}

bool FakeScriptingBridge::ScriptClassIsSubclassOf(ScriptingClassPtr a, ScriptingClassPtr b)
{
    // Both arguments have the same type, so a set function that swaps them still compiles; they
    // arrive in the order a, b.
    return scriptClassIsSubclassOf ? scriptClassIsSubclassOf(a, b) : NullScriptingBridge::ScriptClassIsSubclassOf(a, b);
}

const char* FakeScriptingBridge::ScriptClassName(ScriptingClassPtr scriptClass)
{
    // The returned pointer is passed on without a copy, so a set function must return text that
    // outlives the call, such as a literal, and not the buffer of a local string.
    return scriptClassName ? scriptClassName(scriptClass) : NullScriptingBridge::ScriptClassName(scriptClass);
}

const char* FakeScriptingBridge::ScriptClassNamespace(ScriptingClassPtr scriptClass)
{
    return scriptClassNamespace ? scriptClassNamespace(scriptClass)
                                : NullScriptingBridge::ScriptClassNamespace(scriptClass);
}

ScriptingClassPtr FakeScriptingBridge::ScriptClassForClassID(int classID)
{
    return scriptClassForClassID ? scriptClassForClassID(classID) : NullScriptingBridge::ScriptClassForClassID(classID);
}

void FakeScriptingBridge::CreateScriptInstance(Object* behaviour, ScriptingClassPtr scriptClass,
                                               ScriptingObjectPtr existing, Object* script)
{
    // With no function set, no instance is made and the caller gets no sign of it, as the
    // operation returns nothing.
    if (createScriptInstance)
        createScriptInstance(behaviour, scriptClass, existing, script);
}

void FakeScriptingBridge::SetBehaviourScriptInstanceID(Object* behaviour, int scriptInstanceID)
{
    if (setBehaviourScriptInstanceID)
        setBehaviourScriptInstanceID(behaviour, scriptInstanceID);
}

ScriptingClassPtr FakeScriptingBridge::ScriptClassOfScript(Object* script)
{
    return scriptClassOfScript ? scriptClassOfScript(script) : NullScriptingBridge::ScriptClassOfScript(script);
}

EngineString FakeScriptingBridge::GetScriptFullClassName(Object* script)
{
    return scriptFullClassName ? scriptFullClassName(script) : NullScriptingBridge::GetScriptFullClassName(script);
}

Object* FakeScriptingBridge::FindMoxtarScriptForClass(ScriptingClassPtr scriptClass)
{
    return findMoxtarScriptForClass ? findMoxtarScriptForClass(scriptClass)
                                    : NullScriptingBridge::FindMoxtarScriptForClass(scriptClass);
}

Object* FakeScriptingBridge::FindMoxtarScriptByClassName(const char* className)
{
    return findMoxtarScriptByClassName ? findMoxtarScriptByClassName(className)
                                       : NullScriptingBridge::FindMoxtarScriptByClassName(className);
}

Object* FakeScriptingBridge::CreateMoxtarScriptForClass(ScriptingClassPtr scriptClass)
{
    return createMoxtarScriptForClass ? createMoxtarScriptForClass(scriptClass)
                                      : NullScriptingBridge::CreateMoxtarScriptForClass(scriptClass);
}

int FakeScriptingBridge::GetMoxtarScriptStatus(Object* script)
{
    return getMoxtarScriptStatus ? getMoxtarScriptStatus(script) : NullScriptingBridge::GetMoxtarScriptStatus(script);
}

bool FakeScriptingBridge::IsEditorScript(Object* script)
{
    return isEditorScript ? isEditorScript(script) : NullScriptingBridge::IsEditorScript(script);
}

ScriptingClassPtr FakeScriptingBridge::ScriptClassFromSystemType(ScriptingObjectPtr type)
{
    return scriptClassFromSystemType ? scriptClassFromSystemType(type)
                                     : NullScriptingBridge::ScriptClassFromSystemType(type);
}

ScriptingClassPtr FakeScriptingBridge::BehaviourBaseScriptClass()
{
    return behaviourBaseScriptClass ? behaviourBaseScriptClass() : NullScriptingBridge::BehaviourBaseScriptClass();
}

std::vector<ScriptingClassPtr> FakeScriptingBridge::CallGetRequiredComponents(ScriptingClassPtr scriptClass)
{
    // The list is returned by value, so the caller can change it without affecting what the test's
    // function holds.
    return callGetRequiredComponents ? callGetRequiredComponents(scriptClass)
                                     : NullScriptingBridge::CallGetRequiredComponents(scriptClass);
}

ScriptingClassPtr FakeScriptingBridge::CallGetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr scriptClass)
{
    return callGetParentTypeDisallowingMultipleInclusion
               ? callGetParentTypeDisallowingMultipleInclusion(scriptClass)
               : NullScriptingBridge::CallGetParentTypeDisallowingMultipleInclusion(scriptClass);
}

ScriptingClassPtr FakeScriptingBridge::BehaviourScriptClass(Object* behaviour)
{
    return behaviourScriptClass ? behaviourScriptClass(behaviour)
                                : NullScriptingBridge::BehaviourScriptClass(behaviour);
}

void FakeScriptingBridge::SetBehaviourScript(Object* behaviour, Object* script)
{
    if (setBehaviourScript)
        setBehaviourScript(behaviour, script);
}

void FakeScriptingBridge::SetBehaviourScriptClass(Object* behaviour, ScriptingClassPtr scriptClass)
{
    if (setBehaviourScriptClass)
        setBehaviourScriptClass(behaviour, scriptClass);
}

bool FakeScriptingBridge::IsBehaviourBeingDestroyed(Object* behaviour)
{
    return isBehaviourBeingDestroyed ? isBehaviourBeingDestroyed(behaviour)
                                     : NullScriptingBridge::IsBehaviourBeingDestroyed(behaviour);
}

void FakeScriptingBridge::PrepareBehaviourClone(Object* clone, Object* source)
{
    // The clone comes first and the source second. Both are Object pointers, so the compiler would
    // not catch a function that reads them the other way round.
    if (prepareBehaviourClone)
        prepareBehaviourClone(clone, source);
}

int FakeScriptingBridge::GetMoxtarScriptExecutionOrder(Object* script)
{
    return getMoxtarScriptExecutionOrder ? getMoxtarScriptExecutionOrder(script)
                                         : NullScriptingBridge::GetMoxtarScriptExecutionOrder(script);
}

ScriptLivenessState* FakeScriptingBridge::ScriptLivenessBegin(ScriptingClassPtr filterClass, int maxCount,
                                                              ScriptLivenessReportCallback report, void* userData,
                                                              ScriptLivenessWorldCallback worldStopped,
                                                              ScriptLivenessWorldCallback worldStarted)
{
    // The report callback, its user data and the two world callbacks are only forwarded. A set
    // function must call them itself if the code under test waits for reports or for the world to
    // stop and start.
    return scriptLivenessBegin
               ? scriptLivenessBegin(filterClass, maxCount, report, userData, worldStopped, worldStarted)
               : NullScriptingBridge::ScriptLivenessBegin(filterClass, maxCount, report, userData, worldStopped,
                                                          worldStarted);
}

void FakeScriptingBridge::ScriptLivenessFromStatics(ScriptLivenessState* state)
{
    if (scriptLivenessFromStatics)
        scriptLivenessFromStatics(state);
}

void FakeScriptingBridge::ScriptLivenessEnd(ScriptLivenessState* state)
{
    // The bridge keeps no record of liveness states, so a test whose begin function allocates one
    // must set this function too, or release the state some other way.
    if (scriptLivenessEnd)
        scriptLivenessEnd(state);
}

int FakeScriptingBridge::BehaviourScriptInstanceID(Object* behaviour)
{
    return behaviourScriptInstanceID ? behaviourScriptInstanceID(behaviour)
                                     : NullScriptingBridge::BehaviourScriptInstanceID(behaviour);
}

void FakeScriptingBridge::ScriptLivenessFromBehaviour(Object* behaviour, ScriptLivenessState* state)
{
    // The state arrives as the caller passed it, so a set function can cast it back to the type
    // its begin function created.
    if (scriptLivenessFromBehaviour)
        scriptLivenessFromBehaviour(behaviour, state);
}

void FakeScriptingBridge::DisableBehaviourBeforeUnload(Object* behaviour)
{
    if (disableBehaviourBeforeUnload)
        disableBehaviourBeforeUnload(behaviour);
}
