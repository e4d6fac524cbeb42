#pragma once

#include <cstdint>
#include <vector>

// What the engine core asks of the script runtime bridge. The core does not
// link against the bridge: the bridge fills these hook pointers when it starts
// and clears them when it stops. A null hook means there is no script runtime,
// and the caller skips the script side of what it does. (The script stack
// trace of log messages is installed by the bridge itself, through the log's
// SetLogStackTraceHook.)

class Object;

// The bridge's own types, opaque to the core.
struct ScriptBridgeObject;
struct ScriptBridgeClass;
struct ScriptLivenessState;
typedef ScriptBridgeObject* ScriptingObjectPtr;
typedef ScriptBridgeClass* ScriptingClassPtr;

typedef void (*InternalCallFunction)();
typedef void (*ScriptLivenessReportCallback)(ScriptingObjectPtr* objects, int count, void* userData);
typedef void (*ScriptLivenessWorldCallback)();

struct ScriptingBridgeHooks
{
    // Internal-call registration: compiled script code finds natives by name.
    void (*RegisterInternalCall)(const char* name, InternalCallFunction function) = nullptr;

    // Script object binding.
    uint32_t (*ScriptGCHandleNew)(ScriptingObjectPtr object) = nullptr;
    void (*ScriptGCHandleFree)(uint32_t handle) = nullptr;
    void (*SetScriptObjectCachedPtr)(ScriptingObjectPtr object, Object* native) = nullptr;
    void (*SetScriptObjectInstanceID)(ScriptingObjectPtr object, int instanceID) = nullptr;
    int (*ScriptObjectInstanceID)(ScriptingObjectPtr object) = nullptr;
    ScriptingObjectPtr (*GetOrCreateScriptObject)(Object* object) = nullptr;
    ScriptingObjectPtr (*ScriptObjectNew)(ScriptingClassPtr scriptClass) = nullptr;
    ScriptingClassPtr (*ScriptObjectClass)(ScriptingObjectPtr object) = nullptr;

    // Calls a static script method with one argument, the script object of
    // `argument`; an exception the script throws is logged by the bridge.
    void (*InvokeStaticMethodWithObject)(const char* assemblyName, const char* nameSpace, const char* className,
                                         const char* methodName, Object* argument) = nullptr;

    // Class queries.
    bool (*ScriptClassIsSubclassOf)(ScriptingClassPtr a, ScriptingClassPtr b) = nullptr;
    const char* (*ScriptClassName)(ScriptingClassPtr scriptClass) = nullptr;
    const char* (*ScriptClassNamespace)(ScriptingClassPtr scriptClass) = nullptr;
    int (*ScriptClassInstanceSize)(ScriptingClassPtr scriptClass) = nullptr;
    ScriptingClassPtr (*ScriptClassForClassID)(int classID) = nullptr;

    // Behaviour manager membership of a script-backed behaviour.
    void (*AddBehaviourToManager)(Object* behaviour) = nullptr;
    void (*RemoveBehaviourFromManager)(Object* behaviour) = nullptr;

    // Message handling of script-backed behaviours: the generic handler and
    // its can-handle question, registered for their class.
    void (*DispatchMessageWithArgument)(Object* receiver, int messageIndex, const void* data) = nullptr;
    bool (*CanHandleMessage)(Object* receiver, int messageIndex) = nullptr;

    // Instance creation for a behaviour created from a file.
    void (*CreateScriptInstance)(Object* behaviour, ScriptingClassPtr scriptClass, ScriptingObjectPtr existing,
                                 Object* script) = nullptr;
    // A behaviour read from a file: stores its script's instance ID in its
    // m_Script reference, and gives a script object's script class.
    void (*SetBehaviourScriptInstanceID)(Object* behaviour, int scriptInstanceID) = nullptr;
    ScriptingClassPtr (*ScriptClassOfScript)(Object* script) = nullptr;

    // Adding components from code: the script asset (a MoxtarScript) that the
    // scripting manager keeps for a script class or a class name (null when
    // none), one created for a class, its status code (0 a valid behaviour
    // script) and whether it is an editor script; the class of a type object;
    // the behaviour base class; the components a class requires (the script
    // class of each required type, null for a type without one) and the class
    // marked as allowed once per game object (or null).
    Object* (*FindMoxtarScriptForClass)(ScriptingClassPtr scriptClass) = nullptr;
    Object* (*FindMoxtarScriptByClassName)(const char* className) = nullptr;
    Object* (*CreateMoxtarScriptForClass)(ScriptingClassPtr scriptClass) = nullptr;
    int (*GetMoxtarScriptStatus)(Object* script) = nullptr;
    bool (*IsEditorScript)(Object* script) = nullptr;
    ScriptingClassPtr (*ScriptClassFromSystemType)(ScriptingObjectPtr type) = nullptr;
    ScriptingClassPtr (*BehaviourBaseScriptClass)() = nullptr;
    std::vector<ScriptingClassPtr> (*CallGetRequiredComponents)(ScriptingClassPtr scriptClass) = nullptr;
    ScriptingClassPtr (*CallGetParentTypeDisallowingMultipleInclusion)(ScriptingClassPtr scriptClass) = nullptr;

    // A script-backed behaviour: its script's class (null without a script),
    // binding it to a script asset or to a script class (script code may run
    // and destroy the behaviour), and whether its destruction is under way.
    ScriptingClassPtr (*BehaviourScriptClass)(Object* behaviour) = nullptr;
    void (*SetBehaviourScript)(Object* behaviour, Object* script) = nullptr;
    void (*SetBehaviourScriptClass)(Object* behaviour, ScriptingClassPtr scriptClass) = nullptr;
    bool (*IsBehaviourBeingDestroyed)(Object* behaviour) = nullptr;

    // Cloning: binds a cloned behaviour to its source's script before the
    // source's data is copied into it.
    void (*PrepareBehaviourClone)(Object* clone, Object* source) = nullptr;

    // Liveness walk of the unused-object collector. The world-stop callback
    // runs when the walk begins, the world-start callback when it ends.
    ScriptLivenessState* (*ScriptLivenessBegin)(ScriptingClassPtr filterClass, int maxCount,
                                                ScriptLivenessReportCallback report, void* userData,
                                                ScriptLivenessWorldCallback worldStopped,
                                                ScriptLivenessWorldCallback worldStarted) = nullptr;
    void (*ScriptLivenessFromStatics)(ScriptLivenessState* state) = nullptr;
    void (*ScriptLivenessFromRoot)(ScriptingObjectPtr root, ScriptLivenessState* state) = nullptr;
    void (*ScriptLivenessEnd)(ScriptLivenessState* state) = nullptr;
    // Unloading unused assets: a behaviour's script (its instance ID, 0
    // without one), the walk from the behaviour's script object and from
    // every script object the behaviour keeps alive, and the disable
    // notification of a behaviour about to be unloaded.
    int (*BehaviourScriptInstanceID)(Object* behaviour) = nullptr;
    void (*ScriptLivenessFromBehaviour)(Object* behaviour, ScriptLivenessState* state) = nullptr;
    void (*DisableBehaviourBeforeUnload)(Object* behaviour) = nullptr;
};

// The one table of hooks; all null until the bridge starts.
inline ScriptingBridgeHooks gScriptingBridge;
