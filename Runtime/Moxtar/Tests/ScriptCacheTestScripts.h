#pragma once

// Script classes for the method cache, the script asset and the start-up
// methods: a small engine assembly (the bases the cache tells script kinds
// by, and parameter types) and game classes, each named "Foo" in its own
// namespace so that the reports read as they would for one game script.

#include "Platform/Moxtar/Array.h"
#include "Platform/Moxtar/Coroutine.h"
#include "Runtime/Moxtar/Tests/BridgeTestScripts.h"

#include <string>
#include <vector>

namespace CacheScripts
{
// The engine assembly.
class Object : public System::Object
{
public:
    int32_t m_InstanceID;
    void* m_CachedPtr;
};
class MoxtarBehaviour : public Object
{
};
class ScriptableObject : public Object
{
};
class RenderTexture : public Object
{
};
class Collider : public Object
{
};
class Collision : public System::Object
{
};
class Animator : public Object
{
};
class AnimatorStateInfo : public System::Object
{
};
class AnimatorControllerPlayable : public System::Object
{
};
class SharedBetweenAnimatorsAttribute : public System::Attribute
{
};
// Declares one state callback of its own, which derived classes need not
// override.
class StateMachineBehaviour : public ScriptableObject
{
public:
    void OnStateIK(Animator*, AnimatorStateInfo*, int32_t) {}
};
// What script code answers about component attributes: Hidden requires a
// Collider and a type without a class; Hiding is limited to one per game
// object through its base Hidden.
class AttributeHelperEngine : public System::Object
{
public:
    static System::Array* GetRequiredComponents(System::Type* type);
    static System::Type* GetParentTypeDisallowingMultipleInclusion(System::Type* type);
};

// Game classes.
class ParameterChecks : public MoxtarBehaviour
{
public:
    void Update(int32_t) {}
    void LateUpdate() {}
    void OnRenderImage(RenderTexture*) {}
    void OnAudioFilterRead(Moxtar::Array<float>*, int32_t) {}
    void OnNetworkInstantiate(System::Object*) {}
};
class WrongTypes : public MoxtarBehaviour
{
public:
    void OnRenderImage(int32_t, RenderTexture*) {}
};
class Coroutines : public MoxtarBehaviour
{
public:
    void Awake() {}
    System::Collections::IEnumerator* Start() { return nullptr; }
    System::Collections::IEnumerator* Main() { return nullptr; }
    System::Collections::IEnumerator* Update() { return nullptr; }
};
class Hidden : public MoxtarBehaviour
{
public:
    void Update() {}
    void OnDestroy() {}
};
class Hiding : public Hidden
{
public:
    void Update() {}
};
class Abstract : public MoxtarBehaviour
{
};
// State callbacks with and without the last parameter, at other counts, and
// with a parameter of the wrong type; OnStateIK is only its base's.
class StateCallbacks : public StateMachineBehaviour
{
public:
    void OnStateEnter(Animator*, AnimatorStateInfo*, int32_t) {}
    void OnStateExit(Animator*, AnimatorStateInfo*, int32_t, AnimatorControllerPlayable*) {}
    void OnStateUpdate(Animator*) {}
    void OnStateMove(Animator*, int32_t, int32_t) {}
    void OnStateMachineEnter(Animator*, int32_t) {}
    void OnStateMachineExit(Animator*, int32_t, int32_t) {}
};
class Plain : public System::Object
{
};
class Asset : public ScriptableObject
{
};
// Game classes named "Collider" like a native class, on either side of the
// behaviour divide.
class ColliderBehaviour : public MoxtarBehaviour
{
};
class ColliderAsset : public ScriptableObject
{
};
class ColliderObject : public Object
{
};
class Messages : public MoxtarBehaviour
{
public:
    void OnTriggerEnter(Collider*) {}
    void OnTriggerExit(RenderTexture*) {}
    void OnCollisionEnter(int32_t) {}
    void OnCollisionStay(Collision*) {}
    void OnBecameVisible(int32_t) {}
    void OnLevelWasLoaded(int32_t, int32_t) {}
    void OnApplicationPause(bool) {}
    void OnApplicationFocus(System::Object*) {}
    void OnApplicationQuit() {}
    void OnTransformChanged() {}
};
// Two classes whose keys hash alike.
class CollidingA : public MoxtarBehaviour
{
public:
    void Update() {}
};
class CollidingB : public MoxtarBehaviour
{
public:
    void Awake() {}
};
constexpr char kCollidingNameA[] = "Collide65737";
constexpr char kCollidingNameB[] = "Collide160256";

// Start-up methods record their runs.
class Startup : public System::Object
{
public:
    static void EngineBefore() { s_Runs.push_back("EngineBefore"); }
    static void EngineAfter() { s_Runs.push_back("EngineAfter"); }
    static void GameBefore() { s_Runs.push_back("GameBefore"); }
    static void GameAfter() { s_Runs.push_back("GameAfter"); }

    static inline std::vector<std::string> s_Runs;
};

// The runtime with the engine assembly first and the game assemblies after
// it, as the scripting manager loads them, and the engine's messages
// registered.
class ScriptCacheTest : public BridgeScripts::BridgeTest
{
protected:
    void SetUp() override;
};
} // namespace CacheScripts
