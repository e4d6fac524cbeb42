/*
 * Binds an engine component to its script object and carries engine events into script methods.
 * SetScript or SetScriptClass leads to CreateScriptInstance, which takes a shared script cache and
 * its method table. AddToManager then links the behaviour into the lists its methods call for, and
 * frame calls, rendering, GUI, audio and messages look up their method in that table. Start runs
 * once, ahead of the first such frame call. Script code may destroy the behaviour during a call,
 * so methods hold the script object in a local and test it with IsBound before they read members
 * again.
 */
#include "Runtime/Moxtar/MoxtarBehaviour.h"

#include "Runtime/Core/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Modules/CameraScriptHooks.h"
#include "Runtime/Core/Modules/IAudio.h"
#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/IPhysics2D.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Moxtar/Coroutine.h"
#include "Runtime/Moxtar/GUIOwnerState.h"
#include "Runtime/Moxtar/IIMGUI.h"
#include "Runtime/Moxtar/MoxtarBehaviourPropertyBinding.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Moxtar/ScriptingManager.h"

namespace
{
// Mode flags of the delayed start call: due in the first fixed, update or
// start-up pass, whichever comes first.
constexpr uint32_t kDelayedStartModes = DelayedCallManager::kRunFixedFrameRate |
                                        DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kRunStartupFrame;
// Negative, so the call's time has already passed when it is scheduled and only the mode flags
// decide which pass runs it.
constexpr float kDelayedStartDelay = -10.0f;
constexpr uint32_t kLoadModeDidApplyAnimation = 0x10;

// A script object stays bound while its engine object lives: destruction
// clears the native pointer it keeps, so a method that destroyed the
// behaviour is seen here without touching the behaviour.
bool IsBound(ScriptObject* instance)
{
    return ScriptObjectCachedPtr(instance) != nullptr;
}

void ReportFor(const EngineString& message, int mode, InstanceID instanceID)
{
    ReportMessage(message.c_str(), 0, __FILE__, __LINE__, mode, instanceID);
}

// A behaviour read on the loading thread binds its script there: that thread
// reads the registry only under its lock and never loads on its own, so it
// takes the asset from the registry or from the objects of its batch.
MoxtarScript* ResolveScript(const PPtr<MoxtarScript>& script)
{
    return static_cast<MoxtarScript*>(InstanceIDToObject(script.GetInstanceID(), !IsMainThread()));
}

bool IsPrimitiveTypeCode(int code)
{
    // Relies on the type codes from boolean to double forming one unbroken run. String, object and
    // value types fall outside it and have their own branches in InvokeMethodWithOptionalArgument.
    return code >= Moxtar::kTypeBoolean && code <= Moxtar::kTypeDouble;
}

// Truncation toward zero lands in the int range exactly for these; NaN fails both tests.
bool TruncatesIntoInt32(double number)
{
    // A double holds both limits exactly. 2147483647.9 passes and truncates to 2147483647, and
    // -2147483648.5 passes and truncates to -2147483648, while 2147483648.0 is refused.
    return number > -2147483649.0 && number < 2147483648.0;
}

// A boxed number converted for a parameter of another number type, kept where
// the call can point at it. False when the pair does not convert, or when the
// value has no int of its own: such an argument is left to script code like
// any other that does not fit, rather than passed as an invented int.
struct ConvertedNumber
{
    // All members start at the address of the object, so the caller can pass &converted whichever
    // of them was written.
    union
    {
        double d;
        float f;
        int32_t i;
    };

    // Goes through double because it holds each float and each 32-bit int exactly, which leaves
    // the last step as the only one that can lose anything. A double 3.9 for an int parameter
    // becomes 3, 3e9 is refused, and an int 16777217 for a float parameter becomes 16777216.
    bool From(int parameterCode, int argumentCode, const void* value)
    {
        double number;
        if (argumentCode == Moxtar::kTypeDouble)
            number = *static_cast<const double*>(value);
        else if (argumentCode == Moxtar::kTypeSingle)
            number = *static_cast<const float*>(value);
        else if (argumentCode == Moxtar::kTypeInt32)
            number = *static_cast<const int32_t*>(value);
        else
            return false;
        switch (parameterCode)
        {
        case Moxtar::kTypeDouble: d = number; return true;
        case Moxtar::kTypeSingle: f = float(number); return true;
        case Moxtar::kTypeInt32:
            if (!TruncatesIntoInt32(number))
                return false;
            i = int32_t(number);
            return true;
        default: return false;
        }
    }
};

int MessageMethodIndex(const MessageIdentifier& message)
{
    // The method table holds the fixed script methods first and one slot per message after them,
    // so message 0 sits at kScriptMethodNameCount. DispatchMessageWithArgument and
    // CanHandleMessage add the same offset, and the three must stay in step.
    return kScriptMethodNameCount + message.messageID;
}
} // namespace

MoxtarBehaviour::MoxtarBehaviour(MemoryLabel label)
    : Behaviour(label), m_UpdateNode(this), m_FixedUpdateNode(this), m_LateUpdateNode(this), m_GUINode(this),
      m_RenderObjectNode(this)
{
}

// The coroutine records were stopped before deletion; the head is not walked.
MoxtarBehaviour::~MoxtarBehaviour()
{
    delete m_GUIState;
}

void MoxtarBehaviour::InitializeClass()
{
    // One pair of functions serves all messages of the class; the message index they receive picks
    // the slot in the behaviour's method table.
    RegisterAllMessagesHandler(kClassID, &DispatchMessageWithArgument, &CanHandleMessage);
    InstallMoxtarBehaviourPropertyBinding();
}

void MoxtarBehaviour::CleanupClass()
{
    RemoveMoxtarBehaviourPropertyBinding();
}

ScriptObject* MoxtarBehaviour::GetInstance() const
{
    return FromBridge(GetCachedScriptingObject());
}

bool MoxtarBehaviour::IsGameObjectActive() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

// State-machine assets are instantiated per animator; only the instances run.
bool MoxtarBehaviour::IsAssetGated() const
{
    return m_ScriptCache != nullptr && m_ScriptCache->m_IsStateMachineBehaviour &&
           !m_ScriptCache->m_SharedBetweenAnimators && IsPersistent();
}

const char* MoxtarBehaviour::GetName() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetName() : m_Name.c_str();
}

void MoxtarBehaviour::SetName(const char* name)
{
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SetName(name);
    else
        m_Name = name;
}

// Asks the script asset first and falls back to the bound class, which covers a behaviour built
// from a class without an asset. With neither, the name is empty.
EngineString MoxtarBehaviour::GetScriptClassName() const
{
    if (const MoxtarScript* script = ResolveScript(m_Script))
        return script->GetScriptClassName();
    if (ScriptClass* klass = GetScriptClass())
        return ScriptClassName(klass);
    return EngineString();
}

EngineString MoxtarBehaviour::GetScriptFullClassName() const
{
    if (const MoxtarScript* script = ResolveScript(m_Script))
        return script->GetScriptFullClassName();
    ScriptClass* klass = GetScriptClass();
    if (klass == nullptr)
        return EngineString();
    const EngineString nameSpace = ScriptClassNamespace(klass);
    // A class Player in namespace Game gives "Game.Player"; without a namespace it gives just
    // "Player", with no leading dot.
    return nameSpace.empty() ? EngineString(ScriptClassName(klass)) : nameSpace + "." + ScriptClassName(klass);
}

// Binding

void MoxtarBehaviour::CheckScriptIsBound() const
{
    if (m_ScriptCache == nullptr || m_ScriptCache->m_Class == nullptr)
        ReportFor(EngineString("The referenced script on this Behaviour is missing!"), kLogModeScriptingWarning,
                  GetInstanceID());
}

void MoxtarBehaviour::SetScript(const PPtr<MoxtarScript>& script)
{
    // Assigning the script it already has keeps the current instance and the values in it; the
    // call then does no more than warn when no class is bound.
    if (script == m_Script)
    {
        CheckScriptIsBound();
        return;
    }
    m_Script = script;
    MoxtarScript* asset = ResolveScript(m_Script);
    // A script asset read in the same load as its behaviour may not be awake
    // yet (the built-in resources keep the default skin before its script):
    // its class is looked up now rather than leaving the behaviour without
    // an instance.
    if (asset != nullptr && asset->GetScriptCache() == nullptr)
        asset->LookUpScriptClass();
    Rebuild(asset != nullptr ? asset->GetScriptClass() : nullptr, asset);
}

void MoxtarBehaviour::Rebuild(ScriptClass* klass, MoxtarScript* script)
{
    // Leaving the managers has to come first: it runs the disable methods of the old instance and
    // reads the old method table, both of which CreateScriptInstance drops. Joining again
    // afterwards picks the lists from the new table. A behaviour that was in no manager stays out.
    const bool wasInManagers = IsAddedToManager();
    if (wasInManagers)
        RemoveFromManager();
    CreateScriptInstance(klass, nullptr, script);
    if (wasInManagers)
        AddToManager();
}

void MoxtarBehaviour::ReleaseScriptCache()
{
    // m_Methods points into the cache, so it is cleared before the reference to the cache is given
    // up.
    m_Methods = nullptr;
    MoxtarScriptCache::Release(m_ScriptCache);
    m_ScriptCache = nullptr;
}

// Drops the old binding before anything else, so a failure further on leaves the behaviour without
// an instance rather than with the previous one. The class of the script asset takes precedence
// over klass, which counts only when script is null. An object passed as existing is bound as it
// is, and its constructor is not run here.
void MoxtarBehaviour::CreateScriptInstance(ScriptClass* klass, ScriptObject* existing, MoxtarScript* script)
{
    SetCachedScriptingObject(nullptr);
    ReleaseScriptCache();
    m_ScriptCache = MoxtarScriptCache::Acquire(script != nullptr ? script->GetScriptClass() : klass, this);
    const int type = GetScriptType();
    if (!IsValidScriptType(type))
    {
        ReportFor(GetScriptTypeErrorMessage(type, GetScriptFullClassName().c_str()), kLogModeScriptingWarning,
                  GetInstanceID());
        return;
    }
    // Set only once the type is known to be valid. After the early return above, the cache is held
    // but there is no method table and no instance.
    m_Methods = &m_ScriptCache->m_Methods;
    if (existing != nullptr)
    {
        BindScriptObject(existing, this);
        return;
    }
    ScriptObject* instance = ScriptObjectNewOrNull(m_ScriptCache->m_Class);
    if (instance == nullptr)
    {
        ReportFor(Format("The script behaviour '%s' could not be instantiated!", GetScriptFullClassName().c_str()),
                  kLogModeScriptingWarning, GetInstanceID());
        return;
    }
    // Bound before the constructor runs, so script code in the constructor already has its engine
    // object behind it. A constructor that throws is logged, and the instance stays bound.
    BindScriptObject(instance, this);
    ScriptException* exception = nullptr;
    ScriptObjectRunConstructorCatching(instance, &exception);
    if (exception != nullptr)
        LogScriptException(exception, ScriptObjectInstanceID(instance), "");
}

void MoxtarBehaviour::SetScriptClass(ScriptClass* klass)
{
    // A null class leaves the present binding untouched and at most warns that the script is
    // missing.
    if (klass == nullptr)
    {
        CheckScriptIsBound();
        return;
    }
    MoxtarScript* script = FindMoxtarScriptByClass(klass);
    if (script == nullptr)
    {
        Rebuild(klass, nullptr);
        return;
    }
    const char* name = ScriptClassName(klass);
    if (!IsValidScriptType(script->GetScriptType()))
    {
        ReportFor(Format("Instance of %s couldn't be created. The the script class needs to derive from "
                         "ScriptableObject.",
                         name),
                  kLogModeError, 0);
        // The error does not stop the binding: the behaviour is still rebuilt from the class
        // alone, and m_Script keeps its value. Only the branch with a valid type and a loaded
        // class goes through SetScript and records the asset.
        Rebuild(klass, nullptr);
    }
    else if (script->GetScriptClass() != nullptr)
    {
        SetScript(script);
    }
    else
    {
        ReportFor(Format("Instance of %s couldn't be created. All script needs to successfully compile first!", name),
                  kLogModeError, 0);
        Rebuild(klass, nullptr);
    }
}

void MoxtarBehaviour::CopyScriptFrom(const MoxtarBehaviour& other)
{
    // The asset is preferred because it also carries over the script reference; a behaviour built
    // from a bare class can pass on only that class.
    if (MoxtarScript* script = other.m_Script)
        SetScript(script);
    else
        SetScriptClass(other.GetScriptClass());
}

// The managers' frame calls, defined before every use of what they inline.

void MoxtarBehaviour::InvokeWithoutArguments(ScriptMethodRef method, ScriptObject* instance)
{
    // An exception ends inside the invocation and the caller learns nothing of it. Where the
    // outcome matters, as with Awake, CallMethodChecked is used instead.
    ScriptingInvocationNoArgs invocation(method);
    invocation.m_Object = instance;
    invocation.m_ContextInstanceID = GetInstanceID();
    invocation.InvokeDiscardingException();
}

void MoxtarBehaviour::InvokeUpdateMessage(int methodIndex)
{
    ScriptObject* instance = GetInstance();
    if (instance == nullptr || IsAssetGated())
        return;
    // Start comes before the first frame call even when the delayed call has not run yet. The
    // local instance is tested afterwards because Start may have destroyed the behaviour, and then
    // no member may be read.
    if (!m_StartCalled)
    {
        CallStartIfNeeded();
        if (!IsBound(instance))
            return;
    }
    // A behaviour in its managers has an active game object (it leaves them
    // when the object is deactivated), so the frame's calls, which come
    // from the managers, read the flag beside the behaviour's other fields
    // instead of a second object per behaviour.
    if (ScriptMethodRef method = GetMethod(methodIndex); method && (IsAddedToManager() || IsGameObjectActive()))
        InvokeWithoutArguments(method, instance);
}

void MoxtarBehaviour::Update()
{
    InvokeUpdateMessage(kScriptMethodUpdate);
}

void MoxtarBehaviour::FixedUpdate()
{
    InvokeUpdateMessage(kScriptMethodFixedUpdate);
}

void MoxtarBehaviour::LateUpdate()
{
    InvokeUpdateMessage(kScriptMethodLateUpdate);
}

// Managers

void MoxtarBehaviour::AddToManager()
{
    // Runs in a fixed order: schedule Start, join the lists, Awake, OnEnable, then the image and
    // audio filters. Start is only scheduled here, which lets Awake and OnEnable run ahead of it.
    ScriptObject* instance = GetInstance();
    if (instance == nullptr || IsAssetGated())
        return;
    // Scheduling makes Start run even for a script with no frame method that would otherwise
    // trigger it. The call is tied to the instance ID and the function, the same pair
    // RemoveFromManager uses to cancel it.
    if (HasStartMethod() && !m_StartCalled)
        GetDelayedCallManager().ScheduleDelayedCall(&DelayedStartCall, GetInstanceID(), nullptr, nullptr,
                                                    kDelayedStartModes, kDelayedStartDelay, 0.0f);
    const MoxtarScript* script = m_Script;
    const int order = script != nullptr ? script->GetExecutionOrder() : 0;
    // A behaviour joins a list only when its script has the matching method, so the managers do
    // not visit behaviours with nothing to run. The execution order is 0 when there is no script
    // asset.
    if (GetMethod(kScriptMethodUpdate))
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (GetMethod(kScriptMethodFixedUpdate))
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (GetMethod(kScriptMethodLateUpdate))
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    if (CameraScriptHooks* camera = GetCameraScriptHooks(); camera != nullptr && GetMethod(kScriptMethodOnRenderObject))
        camera->AddToRenderObjectList(m_RenderObjectNode);
    if (IIMGUI* gui = GetIMGUIModule(); gui != nullptr && GetMethod(kScriptMethodOnGUI))
        gui->AddGUIBehaviour(m_GUINode);

    if (!m_AwakeCalled)
    {
        CallAwake(instance);
        // Awake may destroy the behaviour or disable it, and CallAwake disables it after an
        // exception; OnEnable must not follow in any of these cases. IsBound is tested first
        // because GetEnabled reads the behaviour itself.
        if (!IsBound(instance) || !GetEnabled())
            return;
    }
    if (ScriptMethodRef onEnable = GetMethod(kScriptMethodOnEnable); onEnable && IsGameObjectActive())
    {
        InvokeWithoutArguments(onEnable, instance);
        if (!IsBound(instance) || !GetEnabled())
            return;
    }
    // A camera is found only when the hooks exist and the script has OnRenderImage, so neither is
    // tested again below. Both attribute flags stay false when the common scripting classes are
    // unavailable.
    if (Component* cameraComponent = FindImageFilterCamera())
    {
        const ScriptMethod* onRenderImage = GetMethod(kScriptMethodOnRenderImage).method;
        const auto carries = [onRenderImage](ScriptClass* attribute) {
            return attribute != nullptr && ScriptMethodHasAttribute(onRenderImage, attribute);
        };
        const CommonScriptingClasses* common = FindCommonScriptingClasses();
        const bool afterOpaque = common != nullptr && carries(common->imageEffectOpaque);
        const bool transformsToLDR = common != nullptr && carries(common->imageEffectTransformsToLDR);
        GetCameraScriptHooks()->AddImageFilter(*cameraComponent, *this, &RenderImageFilter, afterOpaque,
                                               transformsToLDR);
    }
    // Besides lifting the bypass, this creates the audio filter the first time, since
    // SetAudioFilterBypass reaches the DSP through GetAudioCustomFilter.
    SetAudioFilterBypass(false);
}

Component* MoxtarBehaviour::FindImageFilterCamera() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (GetCameraScriptHooks() == nullptr || gameObject == nullptr || !GetMethod(kScriptMethodOnRenderImage))
        return nullptr;
    return gameObject->FindComponentOfClass(ClassID::Camera);
}

void MoxtarBehaviour::LeaveLists()
{
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    m_GUINode.RemoveFromList();
    m_RenderObjectNode.RemoveFromList();
}

void MoxtarBehaviour::RemoveFromManager()
{
    // Unlinked before any script code runs, so the behaviour is no longer in the frame lists while
    // OnDisable executes.
    LeaveLists();
    if (Component* camera = GetInstance() != nullptr ? FindImageFilterCamera() : nullptr)
        GetCameraScriptHooks()->RemoveImageFilter(*camera, *this, &RenderImageFilter);
    if (IsAssetGated())
        return;
    ScriptObject* instance = GetInstance();
    // OnDisable is paired with Awake: a behaviour that never woke gets no disable call.
    if (instance != nullptr && m_AwakeCalled)
        CallDisableMethods(instance);
    if (!IsBound(instance))
        return;
    if (HasStartMethod())
        GetDelayedCallManager().CancelDelayedCall(GetInstanceID(), &DelayedStartCall);
    SetAudioFilterBypass(true);
}

void MoxtarBehaviour::CallAwake(ScriptObject* instance)
{
    // Set before the call, so that if Awake causes the behaviour to be added or loaded again, it
    // does not run a second time. An exception in Awake disables the behaviour, provided the
    // script object is still bound.
    m_AwakeCalled = true;
    ScriptMethodRef awake = GetMethod(kScriptMethodAwake);
    if (awake && !CallMethodChecked(awake) && IsBound(instance))
        SetEnabled(false);
}

void MoxtarBehaviour::CallDisableMethods(ScriptObject* instance)
{
    if (ScriptMethodRef onDisable = GetMethod(kScriptMethodOnDisable))
        CallMethodChecked(onDisable);
    // OnDisable may have destroyed the behaviour, and the lookup of the second method would then
    // read a table that is gone.
    if (!IsBound(instance))
        return;
    if (ScriptMethodRef onDisableInternal = GetMethod(kScriptMethodOnDisableINTERNAL))
        CallMethodChecked(onDisableInternal);
}

void MoxtarBehaviour::AwakeAfterLoad(int mode)
{
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->UpdateSupportedMessages();
    ScriptObject* instance = GetInstance();
    if (instance == nullptr)
    {
        Behaviour::AwakeAfterLoad(mode);
        return;
    }
    const bool gated = IsAssetGated();
    ScriptMethodRef didApply = GetMethod(kScriptMethodOnDidApplyAnimationProperties);
    if ((mode & kLoadModeDidApplyAnimation) != 0 && IsGameObjectActive() && !gated && didApply)
        InvokeWithoutArguments(didApply, instance);
    // An enabled behaviour on an active object gets no Awake here, because AddToManager calls it
    // on joining the managers. The code below handles the others: a disabled behaviour on an
    // active object gets Awake alone, while scriptable objects and state-machine behaviours get
    // Awake and then OnEnable.
    if (GetEnabled() && IsGameObjectActive() && !gated)
    {
        Behaviour::AwakeAfterLoad(mode);
        return;
    }
    if (!gated && !m_AwakeCalled)
    {
        // A state-machine asset shared between animators counts as an instance itself; one that is
        // not shared counts only through its non-persistent copies.
        const bool stateMachineInstance =
            m_ScriptCache->m_IsStateMachineBehaviour && (m_ScriptCache->m_SharedBetweenAnimators || !IsPersistent());
        const bool assetKind = IsScriptableObjectType() || stateMachineInstance;
        if (IsGameObjectActive() || assetKind)
        {
            CallAwake(instance);
            if (ScriptMethodRef onEnable = GetMethod(kScriptMethodOnEnable); assetKind && onEnable && IsBound(instance))
                CallMethodChecked(onEnable);
        }
        if (!IsBound(instance))
            return;
    }
    Behaviour::AwakeAfterLoad(mode);
}

void MoxtarBehaviour::WillDestroyGameObject()
{
    // The flag is set before OnDestroy runs and is not cleared here, so a second destruction
    // started from inside that method ends at this report instead of calling the script again.
    if (m_Destroying)
    {
        ReportFor(EngineString("DestroyImmediate should not be called on the same game object when destroying a "
                               "MoxtarBehaviour"),
                  kLogModeError, 0);
        return;
    }
    m_Destroying = true;
    ScriptObject* instance = GetInstance();
    if (instance == nullptr || !m_AwakeCalled)
        return;
    // Scriptable objects get their disable methods here, just before OnDestroy; other behaviours
    // get them in RemoveFromManager. Nothing is called on an object that never woke.
    if (IsScriptableObjectType())
        CallDisableMethods(instance);
    if (ScriptMethodRef onDestroy = GetMethod(kScriptMethodOnDestroy); onDestroy && IsBound(instance))
        CallMethodChecked(onDestroy);
}

void MoxtarBehaviour::Deactivate(int mode)
{
    // Coroutines do not outlive deactivation: they are stopped before the base class does its
    // part.
    StopAllCoroutines();
    Behaviour::Deactivate(mode);
}

// A record still linked here when the behaviour goes would be left pointing
// at it; stopping them cancels their waits first.
void MoxtarBehaviour::CleanupBeforeDelete()
{
    StopAllCoroutines();
    LeaveLists();
    if (IAudio* audio = GetAudioModule())
        audio->DestroyAudioCustomFilter(m_AudioCustomFilter);
    m_AudioCustomFilter = nullptr;
    ReleaseScriptCache();
    Behaviour::CleanupBeforeDelete();
}

// False means that the disable methods left the script object unbound, so the engine object behind
// it is gone. Without a script asset or an instance there is nothing to call and the answer is
// true.
bool MoxtarBehaviour::WillUnloadScriptableObject()
{
    ScriptObject* instance = GetInstance();
    const MoxtarScript* script = m_Script;
    if (script == nullptr || instance == nullptr)
        return true;
    if (!IsAssetGated() && (m_ScriptCache->m_IsStateMachineBehaviour || IsScriptableObjectType()))
        CallDisableMethods(instance);
    return IsBound(instance);
}

// Frame calls

void MoxtarBehaviour::CallStartIfNeeded()
{
    if (m_StartCalled)
        return;
    // Several paths lead here: the delayed call, the update calls, rendering and the GUI.
    // Whichever is first sets the flag before any script code runs, so neither a later path nor a
    // nested call repeats Start. Both methods go through InvokeAndStartCoroutine because either
    // may be a coroutine.
    m_StartCalled = true;
    ScriptObject* instance = GetInstance();
    if (ScriptMethodRef main = GetMethod(kScriptMethodMainOrCoroutine))
        InvokeAndStartCoroutine(main, nullptr);
    // Main may have destroyed the behaviour, whose method table then is gone.
    if (!IsBound(instance))
        return;
    if (ScriptMethodRef start = GetMethod(kScriptMethodStartOrCoroutine))
        InvokeAndStartCoroutine(start, nullptr);
}

void MoxtarBehaviour::DelayedStartCall(Object* object, void*)
{
    static_cast<MoxtarBehaviour*>(object)->CallStartIfNeeded();
}

void MoxtarBehaviour::InvokeOnRenderObject()
{
    ScriptObject* instance = GetInstance();
    if (instance == nullptr)
        return;
    CallStartIfNeeded();
    // Start may have destroyed the behaviour: its method table is not read then.
    if (!IsBound(instance))
        return;
    if (ScriptMethodRef method = GetMethod(kScriptMethodOnRenderObject); method && IsGameObjectActive())
        InvokeWithoutArguments(method, instance);
}

void MoxtarBehaviour::RenderImageFilter(MoxtarBehaviour& behaviour, Object* source, Object* destination)
{
    ScriptObject* instance = behaviour.GetInstance();
    if (instance == nullptr)
        return;
    behaviour.CallStartIfNeeded();
    if (!IsBound(instance))
        return;
    // The method is not tested, since AddToManager registers this filter only for a script that
    // has OnRenderImage. The instance was read into a local earlier because the behaviour
    // reference may no longer be valid after Start.
    ScriptingInvocation invocation(behaviour.GetMethod(kScriptMethodOnRenderImage));
    invocation.m_Object = instance;
    invocation.m_ContextInstanceID = behaviour.GetInstanceID();
    invocation.m_Arguments.AddObject(GetOrCreateScriptObject(source));
    invocation.m_Arguments.AddObject(GetOrCreateScriptObject(destination));
    invocation.InvokeDiscardingException();
}

int MoxtarBehaviour::DoGUI(int layoutMode, int skinMode)
{
    ScriptMethodRef onGUI = GetMethod(kScriptMethodOnGUI);
    if (GetInstance() == nullptr || !onGUI)
        return 0;
    CallStartIfNeeded();
    IIMGUI* gui = GetIMGUIModule();
    if (gui == nullptr)
        return 0;
    // The bool becomes 1 when the event was used and 0 otherwise, the same 0 that stands for a
    // missing OnGUI or GUI module.
    return gui->RunBehaviourGUI(GetGUIOwnerState(), layoutMode, skinMode, onGUI, GetInstanceID());
}

GUIOwnerState& MoxtarBehaviour::GetGUIOwnerState()
{
    // Created at the first GUI call, so behaviours without a GUI carry only a null pointer. The
    // behaviour owns the state and its destructor deletes it.
    if (m_GUIState == nullptr)
        m_GUIState = new GUIOwnerState();
    return *m_GUIState;
}

// Audio filter

AudioKitDSP* MoxtarBehaviour::GetAudioCustomFilter()
{
    IAudio* audio = GetAudioModule();
    if (audio == nullptr)
        return nullptr;
    if (m_AudioCustomFilter == nullptr)
    {
        // The method and an active game object are required only to create the filter. Once it
        // exists it is returned in any state, which lets a later call still reach its DSP.
        if (!GetMethod(kScriptMethodOnAudioFilterRead) || !IsGameObjectActive())
            return nullptr;
        m_AudioCustomFilter = audio->CreateAudioCustomFilter(*this);
    }
    return audio->GetOrCreateFilterDSP(*m_AudioCustomFilter);
}

AudioKitDSP* MoxtarBehaviour::GetExistingAudioCustomFilter()
{
    IAudio* audio = GetAudioModule();
    return audio != nullptr && m_AudioCustomFilter != nullptr ? audio->GetFilterDSP(*m_AudioCustomFilter) : nullptr;
}

void MoxtarBehaviour::SetAudioFilterBypass(bool bypass)
{
    // A DSP is returned only when the audio module exists, so the module needs no second test.
    if (AudioKitDSP* dsp = GetAudioCustomFilter())
        GetAudioModule()->SetFilterDSPBypass(*dsp, bypass);
}

// Calls

bool MoxtarBehaviour::CallMethodChecked(ScriptMethodRef method)
{
    ScriptObject* instance = GetInstance();
    ScriptingInvocation invocation(method);
    invocation.m_Object = instance;
    invocation.m_ContextInstanceID = ScriptObjectInstanceID(instance);
    invocation.AdjustArgumentCount();
    invocation.InvokeChecked();
    // Reads only the local invocation, so the result holds even when the script destroyed the
    // behaviour during the call.
    return invocation.m_Exception == nullptr;
}

bool MoxtarBehaviour::CallMethodInactive(const char* name)
{
    // Searches the class directly by name instead of using the method table and accepts only a
    // method without parameters. False means that no such method was found or that it threw.
    ScriptMethodRef method = ScriptClassFindMethodByName(GetScriptClass(), name, kFilterRejectParameters);
    return method && CallMethodChecked(method);
}

ScriptMethodRef MoxtarBehaviour::FindMethod(const char* name) const
{
    if (GetInstance() == nullptr)
        return {};
    return ScriptClassFindMethodByName(GetScriptClass(), name, kFilterRejectStatic);
}

ScriptObject* MoxtarBehaviour::InvokeMethodWithOptionalArgument(ScriptMethodRef method, ScriptObject* argument,
                                                                ScriptException** exception)
{
    ScriptingInvocation invocation(method);
    invocation.m_Object = GetInstance();
    invocation.m_ContextInstanceID = GetInstanceID();
    // Exceptions go back through the out parameter instead of being logged, so the caller has to
    // report them, as InvokeAndStartCoroutine does. A null result alone does not tell a failed
    // call from a method that returned null.
    invocation.m_LogException = false;
    const int parameterCount = ScriptMethodParameterCount(method.method);
    // A method without parameters is called even when an argument was given; the argument is
    // dropped.
    if (parameterCount == 0)
        return invocation.Invoke(exception);
    if (argument == nullptr || parameterCount > 1)
    {
        const char* form = argument == nullptr ? "Calling function %s with no parameters but the function requires %d."
                                               : "Calling function %s with 1 parameter but the function requires %d.";
        const char* name = ScriptMethodName(method.method);
        ReportFor(Format("Failed to call function %s of class %s\n", name, GetScriptClassName().c_str()) +
                      Format(form, name, parameterCount),
                  kLogModeError, GetInstanceID());
        return nullptr;
    }

    ScriptType* parameterType = ScriptMethodParameterType(method.method, 0);
    ScriptClass* parameterClass = ScriptTypeToClass(parameterType);
    ScriptClass* argumentClass = ScriptObjectClass(argument);
    const int parameterCode = ScriptTypeCode(parameterType);
    const int argumentCode = ScriptTypeCode(ScriptClassType(argumentClass));
    // Declared outside the branch that fills it, because it must still exist when Invoke runs.
    ConvertedNumber converted;
    bool passed = true;
    // Equal type codes pass the boxed value directly, and other pairs go through ConvertedNumber:
    // a boxed int 3 reaches a float parameter as 3.0f. A boxed bool for an int parameter has no
    // conversion there and goes to the script fallback below.
    if (IsPrimitiveTypeCode(parameterCode))
    {
        if (argumentCode == parameterCode)
            invocation.m_Arguments.AddStruct(ScriptObjectUnbox(argument));
        else if (converted.From(parameterCode, argumentCode, ScriptObjectUnbox(argument)))
            invocation.m_Arguments.AddStruct(&converted);
        else
            passed = false;
    }
    else if (parameterCode == Moxtar::kTypeObject)
        invocation.m_Arguments.AddObject(argument);
    else if (parameterCode == Moxtar::kTypeString)
        passed = argumentCode == Moxtar::kTypeString;
    else if (parameterCode == Moxtar::kTypeValueType)
        passed = argumentClass == parameterClass;
    else
        passed = ScriptClassIsSubclassOf(argumentClass, parameterClass);
    // An empty list means that the string, value-type or class test succeeded without adding
    // anything; the primitive and object branches have already added their argument. Value types
    // are passed as unboxed data, the rest as object references.
    if (passed && invocation.m_Arguments.GetCount() == 0)
    {
        if (parameterCode == Moxtar::kTypeValueType)
            invocation.m_Arguments.AddStruct(ScriptObjectUnbox(argument));
        else
            invocation.m_Arguments.AddObject(argument);
    }
    if (passed)
        return invocation.Invoke(exception);

    // Script code may still convert what native code cannot.
    const CommonScriptingClasses* common = FindCommonScriptingClasses();
    if (common == nullptr || !common->invokeMember)
        return nullptr;
    // The script-side helper gets the instance, the method name and the untouched argument. Its
    // exception leaves through the same out parameter, so callers handle both routes alike.
    ScriptingInvocation fallback(common->invokeMember);
    fallback.m_ContextInstanceID = GetInstanceID();
    fallback.m_LogException = false;
    fallback.m_Arguments.AddObject(GetInstance());
    fallback.m_Arguments.AddString(ScriptMethodName(method.method));
    fallback.m_Arguments.AddObject(argument);
    return fallback.Invoke(exception);
}

ScriptObject* MoxtarBehaviour::InvokeAndStartCoroutine(ScriptMethodRef method, ScriptObject* argument)
{
    ScriptException* exception = nullptr;
    ScriptObject* result = InvokeMethodWithOptionalArgument(method, argument, &exception);
    if (exception != nullptr)
    {
        LogScriptException(exception, ScriptObjectInstanceID(GetInstance()), "");
        return nullptr;
    }
    // A result may be a coroutine, so any non-null one is handed on to be started. The caller
    // still gets the raw result, and null after an exception.
    if (result != nullptr)
        StartCoroutineFromResult(method, result);
    return result;
}

// Messages

void MoxtarBehaviour::DispatchMessageWithArgument(Object* receiver, int messageIndex, MessageData& data)
{
    MoxtarBehaviour& behaviour = *static_cast<MoxtarBehaviour*>(receiver);
    ScriptObject* instance = behaviour.GetInstance();
    ScriptMethodRef method = behaviour.GetMethod(kScriptMethodNameCount + messageIndex);
    if (instance == nullptr || !method || behaviour.IsAssetGated())
        return;
    const MessageIdentifier message = GetMessageHandlerRegistry().GetMessageIdentifier(messageIndex);
    // A disabled behaviour still receives messages, except those whose options rule it out.
    if (!behaviour.GetEnabled() && (message.options & MessageIdentifier::kDontSendToDisabled) != 0)
        return;

    ScriptingInvocation invocation(method);
    invocation.m_Object = instance;
    invocation.m_ContextInstanceID = behaviour.GetInstanceID();
    switch (data.parameterKind)
    {
    case kMessageParameterNone: break;
    case kMessageParameterInt: invocation.m_Arguments.AddInt(data.GetData<int32_t>()); break;
    case kMessageParameterBool: invocation.m_Arguments.AddBoolean(data.GetData<bool>()); break;
    case kMessageParameterFloat: invocation.m_Arguments.AddFloat(data.GetData<float>()); break;
    case kMessageParameterScriptObject:
    {
        ScriptObject* argument = FromBridge(data.GetData<ScriptingObjectPtr>());
        // The type is checked only when there is both an argument and a parameter to receive it; a
        // null argument passes for any type. On a mismatch the message is reported and dropped
        // without calling the script.
        if (argument != nullptr && ScriptMethodParameterCount(method.method) > 0)
        {
            ScriptClass* expected = ScriptTypeToClass(ScriptMethodParameterType(method.method, 0));
            if (!ScriptClassIsSubclassOf(ScriptObjectClass(argument), expected))
            {
                ReportFor(Format("%s couldn't be called because the expected parameter %s doesn't match %s.",
                                 ScriptMethodName(method.method), ScriptClassName(expected),
                                 ScriptClassName(ScriptObjectClass(argument))),
                          kLogModeError, 0);
                return;
            }
        }
        invocation.m_Arguments.AddObject(argument);
        break;
    }
    case kMessageParameterCollision:
    {
        // The native report becomes a script object only through the physics module; without that
        // module the method is still called, with null as its argument. The 2D case works the same
        // way.
        IPhysics* physics = GetPhysicsModule();
        invocation.m_Arguments.AddObject(
            physics != nullptr ? physics->ConvertCollisionToScript(*data.GetData<const CollisionReport*>()) : nullptr);
        break;
    }
    case kMessageParameterCollision2D:
    {
        IPhysics2D* physics = GetPhysics2DManager();
        invocation.m_Arguments.AddObject(
            physics != nullptr ? physics->CreateCollision2D(*data.GetData<const ContactRecord2D*>()) : nullptr);
        break;
    }
    // Any kind not listed above is read as a pointer to an engine object, so a new parameter kind
    // with other data needs its own case.
    default: invocation.m_Arguments.AddObject(GetOrCreateScriptObject(data.GetData<Object*>())); break;
    }
    invocation.AdjustArgumentCount();
    ScriptException* exception = nullptr;
    ScriptObject* result = invocation.Invoke(&exception);
    // A message method may itself be a coroutine; its result is started only when the call ended
    // without an exception.
    if (result != nullptr && exception == nullptr)
        behaviour.StartCoroutineFromResult(method, result);
}

bool MoxtarBehaviour::CanHandleMessage(Object* receiver, int messageIndex)
{
    // Tells only that a method exists for the message. DispatchMessageWithArgument may still drop
    // the message for a disabled behaviour or for a state-machine asset that does not run.
    const MoxtarBehaviour& behaviour = *static_cast<MoxtarBehaviour*>(receiver);
    return behaviour.GetInstance() != nullptr && behaviour.GetMethod(kScriptMethodNameCount + messageIndex);
}

uint32_t MoxtarBehaviour::GetSupportedMessagesMask() const
{
    if (GetInstance() == nullptr)
        return 0;
    const auto has = [this](const MessageIdentifier& message) { return bool(GetMethod(MessageMethodIndex(message))); };
    // Some bits stand for a group: collision enter and exit share 0x2, and the three 2D collision
    // messages share 0x100. A script with OnCollisionEnter and OnTriggerStay gives 0x2 | 0x200 =
    // 0x202, and adding OnCollisionExit leaves that unchanged.
    uint32_t mask = 0;
    if (has(kOnCollisionStay))
        mask |= 0x1;
    if (has(kOnCollisionEnter) || has(kOnCollisionExit))
        mask |= 0x2;
    if (has(kOnWillRenderObject))
        mask |= 0x10;
    if (has(kOnAnimatorMove))
        mask |= 0x40;
    if (has(kOnAnimatorIK))
        mask |= 0x80;
    if (has(kOnCollisionEnter2D) || has(kOnCollisionExit2D) || has(kOnCollisionStay2D))
        mask |= 0x100;
    if (has(kOnTriggerStay))
        mask |= 0x200;
    return mask;
}
