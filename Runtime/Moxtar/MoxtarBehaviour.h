#pragma once

#include "Runtime/Core/Behaviour/Behaviour.h"
#include "Runtime/Core/Behaviour/BehaviourManager.h"
#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Moxtar/MoxtarScript.h"
#include "Runtime/Moxtar/ScriptingTypes.h"

class AudioCustomFilter;
class AudioKitDSP;
struct Coroutine;
struct GUIOwnerState;
struct MessageData;

// The engine object behind every script component and every scriptable
// object (a scriptable object has no game object). It binds the script
// object of its script's class, shares the class's method cache, and turns
// the engine's life-cycle events, frame phases and messages into calls of the
// script's methods.
class MoxtarBehaviour : public Behaviour
{
public:
    DECLARE_CLASS_CONSTANTS(MoxtarBehaviour)

    explicit MoxtarBehaviour(MemoryLabel label);
    ~MoxtarBehaviour() override;

    // Registers the message handlers and the animation binding; the clean-up removes the binding.
    static void InitializeClass();
    static void CleanupClass();

    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(int mode) override;
    const char* GetName() const override;
    void SetName(const char* name) override;
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_SERIALIZE()
    // The script fields follow the behaviour's own, so each script class is a
    // stored type of its own: hashed from its assembly, namespace, declaring
    // classes and name. False while no script instance is bound.
    bool GetSerializedScriptHash(Hash128& hash) const override;
    uint32_t GetSupportedMessagesMask() const override;
    void WillDestroyGameObject() override;
    void Deactivate(int mode) override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Binding. Each may run script code (constructors, Awake, OnEnable).
    void SetScript(const PPtr<MoxtarScript>& script);
    void SetScriptClass(ScriptClass* klass);
    void CopyScriptFrom(const MoxtarBehaviour& other);
    void CreateScriptInstance(ScriptClass* klass, ScriptObject* existing, MoxtarScript* script);
    // The script reference as loading stores it, before the script is bound.
    void SetScriptInstanceID(InstanceID instanceID) { m_Script.SetInstanceID(instanceID); }
    const PPtr<MoxtarScript>& GetScript() const { return m_Script; }

    ScriptClass* GetScriptClass() const { return m_ScriptCache != nullptr ? m_ScriptCache->m_Class : nullptr; }
    int GetScriptType() const { return m_ScriptCache != nullptr ? m_ScriptCache->m_ScriptType : -1; }
    EngineString GetScriptClassName() const;
    EngineString GetScriptFullClassName() const;
    ScriptObject* GetInstance() const;
    bool IsDestroying() const { return m_Destroying; }
    bool GetUseGUILayout() const { return m_UseGUILayout; }

    void InvokeOnRenderObject();
    // A camera's image filter: OnRenderImage with the two render textures.
    static void RenderImageFilter(MoxtarBehaviour& behaviour, Object* source, Object* destination);
    // The immediate-mode GUI pass: 0 without OnGUI or without the GUI module.
    int DoGUI(int layoutMode, int skinMode);
    // The control IDs and focus traversal of this behaviour's GUI, made on first use.
    GUIOwnerState& GetGUIOwnerState();

    // The sound processing of OnAudioFilterRead, made on first request while
    // the game object is active; null without the audio module.
    AudioKitDSP* GetAudioCustomFilter();
    AudioKitDSP* GetExistingAudioCustomFilter();
    void SetAudioFilterBypass(bool bypass);
    // The audio module freed the filter as it went.
    void ForgetAudioCustomFilter() { m_AudioCustomFilter = nullptr; }
    // The cached OnAudioFilterRead, which the audio filter runs on each block.
    ScriptMethodRef GetAudioFilterReadMethod() const { return GetMethod(kScriptMethodOnAudioFilterRead); }

    // Runs a parameterless method; false when it threw.
    bool CallMethodChecked(ScriptMethodRef method);
    bool CallMethodInactive(const char* name);
    ScriptMethodRef FindMethod(const char* name) const;
    ScriptObject* InvokeMethodWithOptionalArgument(ScriptMethodRef method, ScriptObject* argument,
                                                   ScriptException** exception);
    // An enumerator result becomes a coroutine; an exception is logged.
    ScriptObject* InvokeAndStartCoroutine(ScriptMethodRef method, ScriptObject* argument);

    static void DispatchMessageWithArgument(Object* receiver, int messageIndex, MessageData& data);
    static bool CanHandleMessage(Object* receiver, int messageIndex);

    // Unloading an unused scriptable object: its disable notifications; true
    // while its script object is still alive.
    bool WillUnloadScriptableObject();

    // Coroutines: the first step runs inside the call. Null when the
    // enumerator finished (or was stopped) in that step.
    Coroutine* StartCoroutine(ScriptObject* enumerator, ScriptMethodRef method);
    // The script Coroutine object of a coroutine started on an active game object.
    ScriptObject* StartCoroutineIfActive(ScriptObject* enumerator);
    Coroutine* StartCoroutineFromResult(ScriptMethodRef method, ScriptObject* result);
    void StopCoroutineByEnumerator(ScriptObject* enumerator);
    void StopCoroutine(Coroutine* coroutine);
    void StopAllCoroutines();
    ListHead& GetActiveCoroutines() { return m_ActiveCoroutines; }

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

    // The method answering an engine message (ScriptMethodIndex); null where the class has none.
    ScriptMethodRef GetMethod(int index) const
    {
        return m_Methods != nullptr && size_t(index) < m_Methods->size() ? (*m_Methods)[size_t(index)]
                                                                         : ScriptMethodRef{};
    }

private:
    bool HasStartMethod() const
    {
        return GetMethod(kScriptMethodStart) || GetMethod(kScriptMethodMain) ||
               GetMethod(kScriptMethodStartOrCoroutine) || GetMethod(kScriptMethodMainOrCoroutine);
    }
    bool IsScriptableObjectType() const
    {
        return GetScriptType() == kScriptTypeScriptableObject || GetScriptType() == kScriptTypeValid;
    }
    bool IsAssetGated() const;
    bool IsGameObjectActive() const;
    void Rebuild(ScriptClass* klass, MoxtarScript* script);
    void LeaveLists();
    // The camera on the game object when the script filters its image.
    Component* FindImageFilterCamera() const;
    void CheckScriptIsBound() const;
    // Sets m_AwakeCalled and runs Awake; a throwing Awake disables the behaviour.
    void CallAwake(ScriptObject* instance);
    void CallDisableMethods(ScriptObject* instance);
    void CallStartIfNeeded();
    // The managers' frame calls (Update, FixedUpdate, LateUpdate): Start
    // first when it has not run yet. Inside each of the three, so that a
    // manager's call of one costs one call.
    [[gnu::always_inline]] inline void InvokeUpdateMessage(int methodIndex);
    void InvokeWithoutArguments(ScriptMethodRef method, ScriptObject* instance);
    void ReleaseScriptCache();
    // The script instance's own fields, after the behaviour's.
    template<class TransferFunction>
    void TransferScriptFields(TransferFunction& transfer);

    static void DelayedStartCall(Object* object, void* userData);

    // What a frame call reads comes first, next to the object's own header
    // fields, so that the update passes touch as few cache lines as they can.
    bool m_AwakeCalled = false;
    bool m_StartCalled = false;
    bool m_Destroying = false;
    bool m_UseGUILayout = true;
    MoxtarScriptCache* m_ScriptCache = nullptr;
    const dynamic_array<ScriptMethodRef>* m_Methods = nullptr;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    PPtr<MoxtarScript> m_Script;
    ListHead m_ActiveCoroutines;
    ListNode<MoxtarBehaviour> m_GUINode;
    ListNode<MoxtarBehaviour> m_RenderObjectNode;
    EngineString m_Name;
    GUIOwnerState* m_GUIState = nullptr;
    AudioCustomFilter* m_AudioCustomFilter = nullptr;
};
