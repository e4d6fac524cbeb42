#pragma once

// What the engine core asks of the script runtime bridge. The core does not
// link against the bridge: it calls the installed ScriptingBridge, which is
// the NullScriptingBridge until the runtime starts and installs its own, and
// again once it stops. Tests install the shared fake
// (TestSupport/FakeScriptingBridge.h). (The script stack trace of log
// messages is installed by the bridge itself, through the log's
// SetLogStackTraceHook.)

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Scripting/ScriptingBridgeTypes.h"

#include <cstdint>
#include <vector>

class Object;
struct ScriptLivenessState;

typedef void (*ScriptLivenessReportCallback)(ScriptingObjectPtr* objects, int count, void* userData);
typedef void (*ScriptLivenessWorldCallback)();

class ScriptingBridge
{
public:
    // Script object binding of engine objects.
    virtual uint32_t ScriptGCHandleNew(ScriptingObjectPtr object) = 0;
    virtual void ScriptGCHandleFree(uint32_t handle) = 0;
    virtual void SetScriptObjectCachedPtr(ScriptingObjectPtr object, Object* native) = 0;
    virtual void SetScriptObjectInstanceID(ScriptingObjectPtr object, int instanceID) = 0;
    virtual int ScriptObjectInstanceID(ScriptingObjectPtr object) = 0;
    virtual ScriptingObjectPtr GetOrCreateScriptObject(Object* object) = 0;
    virtual ScriptingClassPtr ScriptObjectClass(ScriptingObjectPtr object) = 0;

    // Calls a static script method with one argument, the script object of
    // `argument`; an exception the script throws is logged by the bridge.
    virtual void InvokeStaticMethodWithObject(const char* assemblyName, const char* nameSpace, const char* className,
                                              const char* methodName, Object* argument) = 0;

    // Class queries.
    virtual bool ScriptClassIsSubclassOf(ScriptingClassPtr a, ScriptingClassPtr b) = 0;
    virtual const char* ScriptClassName(ScriptingClassPtr scriptClass) = 0;
    virtual const char* ScriptClassNamespace(ScriptingClassPtr scriptClass) = 0;
    virtual ScriptingClassPtr ScriptClassForClassID(int classID) = 0;

    // A behaviour read from a file: its script instance, the instance ID of
    // its script stored in its m_Script reference, a script's class, and a
    // script's namespace-qualified class name (empty for what is no script).
    virtual void CreateScriptInstance(Object* behaviour, ScriptingClassPtr scriptClass, ScriptingObjectPtr existing,
                                      Object* script) = 0;
    virtual void SetBehaviourScriptInstanceID(Object* behaviour, int scriptInstanceID) = 0;
    virtual ScriptingClassPtr ScriptClassOfScript(Object* script) = 0;
    virtual EngineString GetScriptFullClassName(Object* script) = 0;

    // Adding components from code: the script asset (a MoxtarScript) that the
    // scripting manager keeps for a script class or a class name (null when
    // none), one created for a class, its status code (0 a valid behaviour
    // script) and whether it is an editor script; the class of a type object;
    // the behaviour base class; the components a class requires (the script
    // class of each required type, null for a type without one) and the class
    // marked as allowed once per game object (or null).
    virtual Object* FindMoxtarScriptForClass(ScriptingClassPtr scriptClass) = 0;
    virtual Object* FindMoxtarScriptByClassName(const char* className) = 0;
    virtual Object* CreateMoxtarScriptForClass(ScriptingClassPtr scriptClass) = 0;
    virtual int GetMoxtarScriptStatus(Object* script) = 0;
    virtual bool IsEditorScript(Object* script) = 0;
    virtual ScriptingClassPtr ScriptClassFromSystemType(ScriptingObjectPtr type) = 0;
    virtual ScriptingClassPtr BehaviourBaseScriptClass() = 0;
    virtual std::vector<ScriptingClassPtr> CallGetRequiredComponents(ScriptingClassPtr scriptClass) = 0;
    virtual ScriptingClassPtr CallGetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr scriptClass) = 0;

    // A script-backed behaviour: its script's class (null without a script),
    // binding it to a script asset or to a script class (script code may run
    // and destroy the behaviour), whether its destruction is under way, and
    // binding a clone to its source's script before the source's data is
    // copied into it.
    virtual ScriptingClassPtr BehaviourScriptClass(Object* behaviour) = 0;
    virtual void SetBehaviourScript(Object* behaviour, Object* script) = 0;
    virtual void SetBehaviourScriptClass(Object* behaviour, ScriptingClassPtr scriptClass) = 0;
    virtual bool IsBehaviourBeingDestroyed(Object* behaviour) = 0;
    virtual void PrepareBehaviourClone(Object* clone, Object* source) = 0;
    // The execution order of a script asset (a MoxtarScript), which orders the
    // awake calls of behaviours in a batch; 0 for anything else.
    virtual int GetMoxtarScriptExecutionOrder(Object* script) = 0;

    // Liveness walk of the unused-object collector. The world-stop callback
    // runs when the walk begins, the world-start callback when it ends.
    virtual ScriptLivenessState* ScriptLivenessBegin(ScriptingClassPtr filterClass, int maxCount,
                                                     ScriptLivenessReportCallback report, void* userData,
                                                     ScriptLivenessWorldCallback worldStopped,
                                                     ScriptLivenessWorldCallback worldStarted) = 0;
    virtual void ScriptLivenessFromStatics(ScriptLivenessState* state) = 0;
    virtual void ScriptLivenessEnd(ScriptLivenessState* state) = 0;
    // Unloading unused assets: a behaviour's script (its instance ID, 0
    // without one), the walk from every script object the behaviour keeps
    // alive, and the disable notification of a behaviour about to be unloaded.
    virtual int BehaviourScriptInstanceID(Object* behaviour) = 0;
    virtual void ScriptLivenessFromBehaviour(Object* behaviour, ScriptLivenessState* state) = 0;
    virtual void DisableBehaviourBeforeUnload(Object* behaviour) = 0;

protected:
    // A bridge is installed and removed, never deleted through this interface;
    // a trivial destructor keeps the null bridge alive through static
    // destruction.
    ~ScriptingBridge() = default;
};

// No script runtime: engine objects have no script objects, classes have no
// script classes, and every notification is dropped, so that callers skip the
// script side of what they do.
class NullScriptingBridge : public ScriptingBridge
{
public:
    uint32_t ScriptGCHandleNew(ScriptingObjectPtr) override { return 0; }
    void ScriptGCHandleFree(uint32_t) override {}
    void SetScriptObjectCachedPtr(ScriptingObjectPtr, Object*) override {}
    void SetScriptObjectInstanceID(ScriptingObjectPtr, int) override {}
    int ScriptObjectInstanceID(ScriptingObjectPtr) override { return 0; }
    ScriptingObjectPtr GetOrCreateScriptObject(Object*) override { return nullptr; }
    ScriptingClassPtr ScriptObjectClass(ScriptingObjectPtr) override { return nullptr; }
    void InvokeStaticMethodWithObject(const char*, const char*, const char*, const char*, Object*) override {}

    bool ScriptClassIsSubclassOf(ScriptingClassPtr, ScriptingClassPtr) override { return false; }
    const char* ScriptClassName(ScriptingClassPtr) override { return nullptr; }
    const char* ScriptClassNamespace(ScriptingClassPtr) override { return nullptr; }
    ScriptingClassPtr ScriptClassForClassID(int) override { return nullptr; }

    void CreateScriptInstance(Object*, ScriptingClassPtr, ScriptingObjectPtr, Object*) override {}
    void SetBehaviourScriptInstanceID(Object*, int) override {}
    ScriptingClassPtr ScriptClassOfScript(Object*) override { return nullptr; }
    EngineString GetScriptFullClassName(Object*) override { return EngineString(); }

    Object* FindMoxtarScriptForClass(ScriptingClassPtr) override { return nullptr; }
    Object* FindMoxtarScriptByClassName(const char*) override { return nullptr; }
    Object* CreateMoxtarScriptForClass(ScriptingClassPtr) override { return nullptr; }
    int GetMoxtarScriptStatus(Object*) override { return 0; }
    bool IsEditorScript(Object*) override { return false; }
    ScriptingClassPtr ScriptClassFromSystemType(ScriptingObjectPtr) override { return nullptr; }
    ScriptingClassPtr BehaviourBaseScriptClass() override { return nullptr; }
    std::vector<ScriptingClassPtr> CallGetRequiredComponents(ScriptingClassPtr) override { return {}; }
    ScriptingClassPtr CallGetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr) override { return nullptr; }

    ScriptingClassPtr BehaviourScriptClass(Object*) override { return nullptr; }
    void SetBehaviourScript(Object*, Object*) override {}
    void SetBehaviourScriptClass(Object*, ScriptingClassPtr) override {}
    bool IsBehaviourBeingDestroyed(Object*) override { return false; }
    void PrepareBehaviourClone(Object*, Object*) override {}
    int GetMoxtarScriptExecutionOrder(Object*) override { return 0; }

    ScriptLivenessState* ScriptLivenessBegin(ScriptingClassPtr, int, ScriptLivenessReportCallback, void*,
                                             ScriptLivenessWorldCallback, ScriptLivenessWorldCallback) override
    {
        return nullptr;
    }
    void ScriptLivenessFromStatics(ScriptLivenessState*) override {}
    void ScriptLivenessEnd(ScriptLivenessState*) override {}
    int BehaviourScriptInstanceID(Object*) override { return 0; }
    void ScriptLivenessFromBehaviour(Object*, ScriptLivenessState*) override {}
    void DisableBehaviourBeforeUnload(Object*) override {}
};

// Constant-initialised, so the bridge can be asked from static initialisers.
inline constinit NullScriptingBridge gNullScriptingBridge;
inline constinit ScriptingBridge* gInstalledScriptingBridge = &gNullScriptingBridge;

inline ScriptingBridge& GetScriptingBridge()
{
    return *gInstalledScriptingBridge;
}

// Null installs the null bridge again.
inline void SetScriptingBridge(ScriptingBridge* bridge)
{
    gInstalledScriptingBridge = bridge != nullptr ? bridge : &gNullScriptingBridge;
}
