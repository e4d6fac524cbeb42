/*
 * Lets a test play the script runtime by pairing each overridden operation with a public function
 * member. The test creates the bridge, assigns the functions it cares about or calls
 * UseScriptObjectRecords, and then runs engine code that reaches the overrides through the
 * ScriptingBridge interface. A new operation needs three matching parts: the function member, the
 * override declaration and the forwarding body in the source file. The private handle map is
 * filled only by the record functions, while the records come from NewScriptObject.
 */
#pragma once

#include "Runtime/Core/Scripting/ScriptingBridge.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

// The one script bridge of tests. Each operation runs the function a test set
// for it and otherwise answers as the null bridge does, so that a test states
// only what it expects of the script runtime. Installed while it lives; its
// destruction installs the null bridge again.
class FakeScriptingBridge final : public NullScriptingBridge
{
public:
    // Installs the bridge at once, with every function still empty; a test may assign them
    // afterwards because they are looked up at each call.
    FakeScriptingBridge();
    ~FakeScriptingBridge();
    // Copying is ruled out because the installed pointer and the functions set by
    // UseScriptObjectRecords, which capture this, refer to one particular object.
    FakeScriptingBridge(const FakeScriptingBridge&) = delete;
    FakeScriptingBridge& operator=(const FakeScriptingBridge&) = delete;

    // Script objects as plain records and GC handles as a counter: sets the
    // binding operations (handles, cached pointer, instance ID) to work on the
    // records that NewScriptObject makes.
    struct ScriptObjectRecord
    {
        // Written by NewScriptObject and later by SetScriptObjectCachedPtr, so a test can read it
        // through Record to see which native object the script object is bound to.
        Object* cachedPtr = nullptr;
        int instanceID = 0;
    };
    // Call this before the tested code takes its first handle; handles taken earlier come from
    // another source and are missing from LiveHandleCount.
    void UseScriptObjectRecords();
    // A new script object bound to a native object, as the bridge binds twins.
    ScriptingObjectPtr NewScriptObject(Object* native, int instanceID);
    // Gives a reference to the stored record, so a test can inspect or change it directly. It
    // needs no bridge instance, which lets the setter functions work without capturing one.
    static ScriptObjectRecord& Record(ScriptingObjectPtr object);
    // Counts handles made by the record functions and not yet freed: two made and one freed gives
    // 1. It stays 0 if the test supplies its own scriptGCHandleNew, so it suits leak checks only
    // after UseScriptObjectRecords.
    size_t LiveHandleCount() const { return m_Handles.size(); }

    // Set this together with scriptGCHandleFree, so that the function which frees a handle knows
    // how it was made.
    std::function<uint32_t(ScriptingObjectPtr)> scriptGCHandleNew;
    std::function<void(uint32_t)> scriptGCHandleFree;
    std::function<void(ScriptingObjectPtr, Object*)> setScriptObjectCachedPtr;
    std::function<void(ScriptingObjectPtr, int)> setScriptObjectInstanceID;
    std::function<int(ScriptingObjectPtr)> scriptObjectInstanceID;
    // Not covered by UseScriptObjectRecords. If the function makes a new record on each call, the
    // same native object gets a different script object each time; returning a remembered one
    // keeps the pair stable.
    std::function<ScriptingObjectPtr(Object*)> getOrCreateScriptObject;
    std::function<ScriptingClassPtr(ScriptingObjectPtr)> scriptObjectClass;
    std::function<void(const char*, const char*, const char*, const char*, Object*)> invokeStaticMethodWithObject;
    std::function<bool(ScriptingClassPtr, ScriptingClassPtr)> scriptClassIsSubclassOf;
    // The text must stay alive after the function returns, as the caller receives the bare
    // pointer; the same holds for scriptClassNamespace.
    std::function<const char*(ScriptingClassPtr)> scriptClassName;
    std::function<const char*(ScriptingClassPtr)> scriptClassNamespace;
    std::function<ScriptingClassPtr(int)> scriptClassForClassID;
    std::function<void(Object*, ScriptingClassPtr, ScriptingObjectPtr, Object*)> createScriptInstance;
    std::function<void(Object*, int)> setBehaviourScriptInstanceID;
    std::function<ScriptingClassPtr(Object*)> scriptClassOfScript;
    // Backs GetScriptFullClassName, whose prefix the member's name leaves out. It returns an
    // EngineString by value, so the lifetime rule of the raw name pointers does not apply.
    std::function<EngineString(Object*)> scriptFullClassName;
    std::function<Object*(ScriptingClassPtr)> findMoxtarScriptForClass;
    std::function<Object*(const char*)> findMoxtarScriptByClassName;
    std::function<Object*(ScriptingClassPtr)> createMoxtarScriptForClass;
    std::function<int(Object*)> getMoxtarScriptStatus;
    std::function<bool(Object*)> isEditorScript;
    std::function<ScriptingClassPtr(ScriptingObjectPtr)> scriptClassFromSystemType;
    std::function<ScriptingClassPtr()> behaviourBaseScriptClass;
    std::function<std::vector<ScriptingClassPtr>(ScriptingClassPtr)> callGetRequiredComponents;
    std::function<ScriptingClassPtr(ScriptingClassPtr)> callGetParentTypeDisallowingMultipleInclusion;
    std::function<ScriptingClassPtr(Object*)> behaviourScriptClass;
    std::function<void(Object*, Object*)> setBehaviourScript;
    std::function<void(Object*, ScriptingClassPtr)> setBehaviourScriptClass;
    std::function<bool(Object*)> isBehaviourBeingDestroyed;
    std::function<void(Object*, Object*)> prepareBehaviourClone;
    std::function<int(Object*)> getMoxtarScriptExecutionOrder;
    // The state returned here is what callers later hand to the other liveness functions, so the
    // four are best set as a group that agrees on its real type.
    std::function<ScriptLivenessState*(ScriptingClassPtr, int, ScriptLivenessReportCallback, void*,
                                       ScriptLivenessWorldCallback, ScriptLivenessWorldCallback)>
        scriptLivenessBegin;
    std::function<void(ScriptLivenessState*)> scriptLivenessFromStatics;
    std::function<void(ScriptLivenessState*)> scriptLivenessEnd;
    // Independent of setBehaviourScriptInstanceID: a test that wants to read back an ID it was
    // given must store it in one function and return it from the other.
    std::function<int(Object*)> behaviourScriptInstanceID;
    std::function<void(Object*, ScriptLivenessState*)> scriptLivenessFromBehaviour;
    std::function<void(Object*)> disableBehaviourBeforeUnload;

    uint32_t ScriptGCHandleNew(ScriptingObjectPtr object) override;
    void ScriptGCHandleFree(uint32_t handle) override;
    void SetScriptObjectCachedPtr(ScriptingObjectPtr object, Object* native) override;
    void SetScriptObjectInstanceID(ScriptingObjectPtr object, int instanceID) override;
    int ScriptObjectInstanceID(ScriptingObjectPtr object) override;
    ScriptingObjectPtr GetOrCreateScriptObject(Object* object) override;
    ScriptingClassPtr ScriptObjectClass(ScriptingObjectPtr object) override;
    void InvokeStaticMethodWithObject(const char* assemblyName, const char* nameSpace, const char* className,
                                      const char* methodName, Object* argument) override;
    bool ScriptClassIsSubclassOf(ScriptingClassPtr a, ScriptingClassPtr b) override;
    const char* ScriptClassName(ScriptingClassPtr scriptClass) override;
    const char* ScriptClassNamespace(ScriptingClassPtr scriptClass) override;
    ScriptingClassPtr ScriptClassForClassID(int classID) override;
    void CreateScriptInstance(Object* behaviour, ScriptingClassPtr scriptClass, ScriptingObjectPtr existing,
                              Object* script) override;
    void SetBehaviourScriptInstanceID(Object* behaviour, int scriptInstanceID) override;
    ScriptingClassPtr ScriptClassOfScript(Object* script) override;
    EngineString GetScriptFullClassName(Object* script) override;
    Object* FindMoxtarScriptForClass(ScriptingClassPtr scriptClass) override;
    Object* FindMoxtarScriptByClassName(const char* className) override;
    Object* CreateMoxtarScriptForClass(ScriptingClassPtr scriptClass) override;
    int GetMoxtarScriptStatus(Object* script) override;
    bool IsEditorScript(Object* script) override;
    ScriptingClassPtr ScriptClassFromSystemType(ScriptingObjectPtr type) override;
    ScriptingClassPtr BehaviourBaseScriptClass() override;
    std::vector<ScriptingClassPtr> CallGetRequiredComponents(ScriptingClassPtr scriptClass) override;
    ScriptingClassPtr CallGetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr scriptClass) override;
    ScriptingClassPtr BehaviourScriptClass(Object* behaviour) override;
    void SetBehaviourScript(Object* behaviour, Object* script) override;
    void SetBehaviourScriptClass(Object* behaviour, ScriptingClassPtr scriptClass) override;
    bool IsBehaviourBeingDestroyed(Object* behaviour) override;
    void PrepareBehaviourClone(Object* clone, Object* source) override;
    int GetMoxtarScriptExecutionOrder(Object* script) override;
    ScriptLivenessState* ScriptLivenessBegin(ScriptingClassPtr filterClass, int maxCount,
                                             ScriptLivenessReportCallback report, void* userData,
                                             ScriptLivenessWorldCallback worldStopped,
                                             ScriptLivenessWorldCallback worldStarted) override;
    void ScriptLivenessFromStatics(ScriptLivenessState* state) override;
    void ScriptLivenessEnd(ScriptLivenessState* state) override;
    int BehaviourScriptInstanceID(Object* behaviour) override;
    void ScriptLivenessFromBehaviour(Object* behaviour, ScriptLivenessState* state) override;
    void DisableBehaviourBeforeUnload(Object* behaviour) override;

private:
    // Handle number to script object, without ownership: dropping an entry leaves the record
    // alive.
    std::map<uint32_t, ScriptingObjectPtr> m_Handles;
    // The last number given out, not the next one, because it is raised before use.
    uint32_t m_NextHandle = 0;
    // Owns the records until the bridge is destroyed, as none is removed earlier. Script objects
    // from NewScriptObject must therefore not be used after the bridge is gone.
    std::vector<std::unique_ptr<ScriptObjectRecord>> m_Records;
};
