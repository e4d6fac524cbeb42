/*
 * Declares the bridge through which the engine core reaches scripts without knowing the runtime's
 * types: script objects and classes cross it as opaque pointers, engine objects as plain Object
 * pointers. InstallScriptingBridge must run before the core can get real answers, and
 * RemoveScriptingBridge ends that. The class adds no data members of its own; the report callback
 * of a liveness walk is kept in the source file, which is why only one walk can be open at a time.
 */
#pragma once

#include "Runtime/Core/Scripting/ScriptingBridge.h"

// The engine core's script bridge over the running script runtime: the
// access layer, the script objects of engine objects, the scripting manager's
// class table and common methods, the script assets and the script-backed
// behaviours.
class ScriptingRuntimeBridge : public NullScriptingBridge
{
public:
    // The caller owns the handle and must give it back through ScriptGCHandleFree, or the object
    // is never collected.
    uint32_t ScriptGCHandleNew(ScriptingObjectPtr object) override;
    void ScriptGCHandleFree(uint32_t handle) override;
    void SetScriptObjectCachedPtr(ScriptingObjectPtr object, Object* native) override;
    void SetScriptObjectInstanceID(ScriptingObjectPtr object, int instanceID) override;
    int ScriptObjectInstanceID(ScriptingObjectPtr object) override;
    ScriptingObjectPtr GetOrCreateScriptObject(Object* object) override;
    ScriptingClassPtr ScriptObjectClass(ScriptingObjectPtr object) override;
    // Does nothing when the method is not found; the caller is not told.
    void InvokeStaticMethodWithObject(const char* assemblyName, const char* nameSpace, const char* className,
                                      const char* methodName, Object* argument) override;
    bool ScriptClassIsSubclassOf(ScriptingClassPtr a, ScriptingClassPtr b) override;
    const char* ScriptClassName(ScriptingClassPtr scriptClass) override;
    const char* ScriptClassNamespace(ScriptingClassPtr scriptClass) override;
    // Null while no scripting manager exists.
    ScriptingClassPtr ScriptClassForClassID(int classID) override;
    // Null for an object that is not a script asset, so callers must test the result.
    ScriptingClassPtr ScriptClassOfScript(Object* script) override;
    EngineString GetScriptFullClassName(Object* script) override;
    Object* FindMoxtarScriptForClass(ScriptingClassPtr scriptClass) override;
    Object* FindMoxtarScriptByClassName(const char* className) override;
    Object* CreateMoxtarScriptForClass(ScriptingClassPtr scriptClass) override;
    // Returns kScriptTypeNoClass for an object that is not a script asset.
    int GetMoxtarScriptStatus(Object* script) override;
    bool IsEditorScript(Object* script) override;
    ScriptingClassPtr ScriptClassFromSystemType(ScriptingObjectPtr type) override;
    // Null while the common scripting classes are not available.
    ScriptingClassPtr BehaviourBaseScriptClass() override;
    std::vector<ScriptingClassPtr> CallGetRequiredComponents(ScriptingClassPtr scriptClass) override;
    ScriptingClassPtr CallGetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr scriptClass) override;
    void CreateScriptInstance(Object* behaviour, ScriptingClassPtr scriptClass, ScriptingObjectPtr existing,
                              Object* script) override;
    void SetBehaviourScriptInstanceID(Object* behaviour, int scriptInstanceID) override;
    ScriptingClassPtr BehaviourScriptClass(Object* behaviour) override;
    void SetBehaviourScript(Object* behaviour, Object* script) override;
    void SetBehaviourScriptClass(Object* behaviour, ScriptingClassPtr scriptClass) override;
    bool IsBehaviourBeingDestroyed(Object* behaviour) override;
    // Copies script data from the source to the clone, so the order of the arguments matters.
    void PrepareBehaviourClone(Object* clone, Object* source) override;
    int GetMoxtarScriptExecutionOrder(Object* script) override;
    int BehaviourScriptInstanceID(Object* behaviour) override;
    // Adds one behaviour's roots to an open walk; call it between ScriptLivenessBegin and
    // ScriptLivenessEnd.
    void ScriptLivenessFromBehaviour(Object* behaviour, ScriptLivenessState* state) override;
    void DisableBehaviourBeforeUnload(Object* behaviour) override;
    // The returned state belongs to the walk and must be passed to ScriptLivenessEnd; the callback
    // and user data must stay valid until then.
    ScriptLivenessState* ScriptLivenessBegin(ScriptingClassPtr filterClass, int maxCount,
                                             ScriptLivenessReportCallback report, void* userData,
                                             ScriptLivenessWorldCallback worldStopped,
                                             ScriptLivenessWorldCallback worldStarted) override;
    void ScriptLivenessFromStatics(ScriptLivenessState* state) override;
    // Deletes the state, so it must be the last call made with it.
    void ScriptLivenessEnd(ScriptLivenessState* state) override;
};

// Installed first thing when the runtime starts and removed (the null bridge
// installed again) when it stops.
void InstallScriptingBridge();
// Called before the runtime's last collection at shut-down.
void RemoveScriptingBridge();
