#pragma once

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Moxtar/ScriptingTypes.h"

#include <atomic>
#include <cstdint>

class Object;
struct ScriptTransferCache;

// The engine messages every script class is asked for once, by their index in
// the method table. Start and Main are there twice: the first entry holds the
// method only when it is not a coroutine, the second either way.
enum ScriptMethodIndex
{
    kScriptMethodUpdate = 0,
    kScriptMethodLateUpdate,
    kScriptMethodFixedUpdate,
    kScriptMethodAwake,
    kScriptMethodStart,
    kScriptMethodMain,
    kScriptMethodOnRenderObject,
    kScriptMethodOnEnable,
    kScriptMethodOnDisable,
    kScriptMethodOnDisableINTERNAL,
    kScriptMethodStartOrCoroutine,
    kScriptMethodMainOrCoroutine,
    kScriptMethodOnRenderImage,
    kScriptMethodOnDrawGizmos,
    kScriptMethodOnGUI,
    kScriptMethodOnValidate,
    kScriptMethodOnSerializeNetworkView,
    kScriptMethodOnNetworkInstantiate,
    kScriptMethodOnDestroy,
    kScriptMethodOnAudioFilterRead,
    kScriptMethodOnDidApplyAnimationProperties,
    kScriptMethodOnStateEnter,
    kScriptMethodOnStateExit,
    kScriptMethodOnStateUpdate,
    kScriptMethodOnStateMove,
    kScriptMethodOnStateIK,
    kScriptMethodOnStateMachineEnter,
    kScriptMethodOnStateMachineExit,
    // Entry kScriptMethodNameCount + i belongs to registered message i.
    kScriptMethodNameCount
};

extern const char* const ScriptMethodNameTable[kScriptMethodNameCount];

// What kind of script a class is; the negative kinds say why it cannot be used.
enum MoxtarScriptType : int32_t
{
    kScriptTypeMoxtarBehaviour = 0,
    kScriptTypeScriptableObject = 1,
    kScriptTypeValid = 2,
    kScriptTypeNotInitialized = -1,
    kScriptTypeClassIsNotDerived = -2,
    kScriptTypeClassNotFound = -3,
    kScriptTypeClassIsAbstract = -4,
    kScriptTypeClassIsInterface = -5,
    kScriptTypeClassIsGeneric = -6,
    kScriptTypeNoClass = -7,
};

bool IsValidScriptType(int scriptType);
// The message of an unusable kind ("Unknown" stands for an empty class name);
// empty for the valid kinds.
EngineString GetScriptTypeErrorMessage(int scriptType, const char* className);

// What a script class is and which of its methods answer the engine's
// messages, looked up and checked once and shared by every script asset and
// behaviour of the class.
class alignas(16) MoxtarScriptCache
{
public:
    // The shared cache of the class (null for no class), with a reference
    // for the caller. A new cache reports its script errors against the
    // context object (may be null).
    static MoxtarScriptCache* Acquire(ScriptClass* klass, Object* context);
    // Gives back a reference from Acquire.
    static void Release(MoxtarScriptCache* cache);
    // Gives back one reference without asking the registry; true when that
    // was the last one and the cache is freed.
    static bool DropReference(MoxtarScriptCache* cache);

    MoxtarScriptCache() = default;
    MoxtarScriptCache(const MoxtarScriptCache&) = delete;
    MoxtarScriptCache& operator=(const MoxtarScriptCache&) = delete;
    ~MoxtarScriptCache();

    // One reference is the registry's side, held from the first Acquire until
    // the registry finds itself the last holder (none without a scripting
    // manager, where caches are not shared).
    std::atomic<int32_t> m_RefCount{1};
    ScriptClass* m_Class = nullptr;
    // Null where the class does not answer the message.
    dynamic_array<ScriptMethodRef> m_Methods;
    int32_t m_ScriptType = kScriptTypeNotInitialized;
    // "image:namespace:name", and its hash under which the cache is shared.
    EngineString m_ClassKey;
    uint32_t m_ClassKeyHash = 0;
    bool m_IsStateMachineBehaviour = false;
    bool m_SharedBetweenAnimators = false;
    // The field transfer plans of the class, built on first transfer and
    // installed once; they live as long as this cache.
    std::atomic<ScriptTransferCache*> m_TransferCache{nullptr};
};
