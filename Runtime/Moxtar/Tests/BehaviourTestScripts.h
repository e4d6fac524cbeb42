#pragma once

// Script components and the small engine assembly they stand on, and a
// fixture that runs frames as the player loop does: time, the start-up pass
// of delayed calls, fixed update, update, late update and the end of frame,
// each followed by its delayed-call pass.

#include "Platform/Moxtar/Coroutine.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/Tests/BridgeTestScripts.h"
#include "TestSupport/BehaviourFrames.h"
#include "TestSupport/StandInBehaviour.h"

#include <string>
#include <vector>

namespace BehaviourScripts
{
// The engine assembly.
class EngineObject : public System::Object
{
public:
    int32_t m_InstanceID;
    void* m_CachedPtr;
};
class EngineComponent : public EngineObject
{
};
class EngineBehaviour : public EngineComponent
{
};
class EngineMoxtarBehaviour : public EngineBehaviour
{
};
class EngineScriptableObject : public EngineObject
{
};
class WaitForSeconds : public System::Object
{
public:
    void _ctor(float seconds) { m_Seconds = seconds; }
    float m_Seconds;
};
class WaitForFixedUpdate : public System::Object
{
};
class WaitForEndOfFrame : public System::Object
{
};
class EngineCoroutine : public System::Object
{
public:
    void* m_Ptr;
};
class EngineAsyncOperation : public System::Object
{
public:
    void* m_Ptr;
};
class EngineWWW : public System::Object
{
public:
    void* m_Ptr;
};
// What script code does with a SendMessage argument native code could not pass.
class SetupCoroutine : public System::Object
{
public:
    static System::Object* InvokeMember(System::Object* target, System::String* name, System::Object* argument);
};

// The script-side collision, in the layout the conversion writes.
class EngineCollision : public System::Object
{
public:
    Vector3f m_Impulse;
    Vector3f m_RelativeVelocity;
    System::Object* m_Rigidbody;
    System::Object* m_Collider;
    System::Array* m_Contacts;
};

// Everything the game scripts do is logged here as "<what>" or "<what> <value>".
std::vector<std::string>& ScriptLog();
void Log(const std::string& entry);

// Game scripts.
class Recorder : public EngineMoxtarBehaviour
{
public:
    void Awake() { Log("Awake"); }
    void OnEnable() { Log("OnEnable"); }
    void Start() { Log("Start"); }
    void Update() { Log("Update"); }
    void FixedUpdate() { Log("FixedUpdate"); }
    void LateUpdate() { Log("LateUpdate"); }
    void OnDisable() { Log("OnDisable"); }
    void OnDestroy() { Log("OnDestroy"); }
    void OnJointBreak(float force) { Log("OnJointBreak " + std::to_string(force)); }
    void OnAnimatorIK(int32_t layer) { Log("OnAnimatorIK " + std::to_string(layer)); }
};
// Logs the collisions it is told of.
class CollisionListener : public EngineMoxtarBehaviour
{
public:
    void OnCollisionEnter(EngineCollision* collision)
    {
        Log(collision != nullptr ? "OnCollisionEnter impulse " + std::to_string(collision->m_Impulse.x)
                                 : "OnCollisionEnter null");
    }
};
// Keeps a value in a serialized field.
class Scored : public EngineMoxtarBehaviour
{
public:
    EngineObject* partner;
    int32_t score;
};
class DerivedRecorder : public Recorder
{
};
class ThrowingAwake : public EngineMoxtarBehaviour
{
public:
    void Awake() { Moxtar::ThrowInvalidOperation("Awake failed"); }
    void OnEnable() { Log("OnEnable"); }
};
class ThrowingUpdate : public EngineMoxtarBehaviour
{
public:
    void Update()
    {
        Log("ThrowingUpdate");
        Moxtar::ThrowInvalidOperation("Update failed");
    }
};
class Yielder : public EngineMoxtarBehaviour
{
public:
    // Steps "<name> 0", "<name> 1", ... with the yielded value between.
    System::Collections::IEnumerator* YieldNull();
    System::Collections::IEnumerator* WaitZeroSeconds();
    System::Collections::IEnumerator* WaitForEnd();
    System::Collections::IEnumerator* FinishAtOnce();
    System::Collections::IEnumerator* WaitFor(System::Object* coroutine);
    void Update() { Log("Update"); }
    void LateUpdate() { Log("LateUpdate"); }
};
class Receiver : public EngineMoxtarBehaviour
{
public:
    void TakeFloat(float value) { Log("TakeFloat " + std::to_string(value)); }
    void TakeInt(int32_t value) { Log("TakeInt " + std::to_string(value)); }
    void Ping() { Log("Ping"); }
    void DestroyOwner();
    System::Collections::IEnumerator* Steps();
};
class Settings : public EngineScriptableObject
{
public:
    void _ctor() { m_Constructed = true; }
    void Awake() { Log("Awake"); }
    void OnEnable() { Log("OnEnable"); }
    void OnDisable() { Log("OnDisable"); }
    void OnDestroy() { Log("OnDestroy"); }
    bool m_Constructed;
};
// Two behaviours that say who awoke, for the order of their scripts.
class Alpha : public EngineMoxtarBehaviour
{
public:
    void Awake() { Log("Alpha Awake"); }
};
class Beta : public EngineMoxtarBehaviour
{
public:
    void Awake() { Log("Beta Awake"); }
};
// Not an engine object class.
class Plain : public System::Object
{
};
// Takes part in rendering, the GUI and sound.
class Rendered : public EngineMoxtarBehaviour
{
public:
    void Start() { Log("Start"); }
    void OnGUI() { Log("OnGUI"); }
    void OnRenderObject() { Log("OnRenderObject"); }
    void OnRenderImage(System::Object*, System::Object*) { Log("OnRenderImage"); }
    void OnAudioFilterRead(System::Object*, int32_t channels) { Log("OnAudioFilterRead " + std::to_string(channels)); }
};

// A camera with a factory, so that a test can put one on a game object.
using StandInCamera = StandInBehaviour<ClassID::Camera>;

class BehaviourTest : public BridgeScripts::BridgeTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An active game object with a transform, destroyed after the test.
    GameObject& MakeObject(const char* name);
    GameObject& MakeChild(GameObject& parent, const char* name);
    // A script component of the class, bound to a new script asset.
    template<class T>
    MoxtarBehaviour& AddScript(GameObject& gameObject)
    {
        return AddScriptOfClass(gameObject, Moxtar::TypeOf<T>());
    }
    MoxtarBehaviour& AddScriptOfClass(GameObject& gameObject, ScriptClass* klass);
    // Null once the object was destroyed.
    template<class T>
    static T* Find(InstanceID instanceID)
    {
        return static_cast<T*>(FindLiveObject(instanceID));
    }

    void Frame(double seconds = 0.02) { m_Frames.Run(seconds); }
    DelayedCallManager& DelayedCalls() { return m_Frames.DelayedCalls(); }
    // The log since the last call.
    std::vector<std::string> TakeLog();

    BehaviourFrames m_Frames;
    std::vector<InstanceID> m_Objects;
};
} // namespace BehaviourScripts
