/*
 * Describes a small engine assembly and a game assembly to the script runtime, and implements the
 * fixture that runs behaviours from them. The file-level builders name the classes, parents,
 * fields and methods that native code can look up. SetUp then loads both images, finds the common
 * classes, builds the message registry and starts the frame loop, in that order. The scripts
 * append to one shared log, which tests empty with TakeLog. Game objects made through the fixture
 * are remembered by instance ID and destroyed in TearDown.
 */
#include "Runtime/Moxtar/Tests/BehaviourTestScripts.h"

#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Moxtar/ScriptingBridgeHandles.h"
#include "Runtime/Moxtar/ScriptingConversions.h"

namespace BehaviourScripts
{
namespace
{
// SetUp hands these two names to the manager. A class described under any other image name would
// not be in the assemblies it loads.
constexpr char kEngineImage[] = "BehaviourTestEngine.dll";
constexpr char kGameImage[] = "BehaviourTestGame.dll";

// Engine and Game differ only in the image and namespace they fill in, so a class lands on the
// engine or the game side by which of the two describes it.
template<class T>
Moxtar::ClassBuilder<T> Engine(const char* name)
{
    return Moxtar::ClassBuilder<T>(kEngineImage, "OrvexEngine", name);
}

template<class T>
Moxtar::ClassBuilder<T> Game(const char* name)
{
    return Moxtar::ClassBuilder<T>(kGameImage, "BehaviourTests", name);
}

// Within one source file these constants are initialised from top to bottom, and each parent
// stands above the classes that name it. Keep that order when adding a class.
const auto s_Object = Engine<EngineObject>("Object");
const auto s_Component = Engine<EngineComponent>("Component").Parent<EngineObject>();
const auto s_Behaviour = Engine<EngineBehaviour>("Behaviour").Parent<EngineComponent>();
const auto s_MoxtarBehaviour = Engine<EngineMoxtarBehaviour>("MoxtarBehaviour").Parent<EngineBehaviour>();
const auto s_ScriptableObject = Engine<EngineScriptableObject>("ScriptableObject").Parent<EngineObject>();
const auto s_WaitForSeconds = Engine<WaitForSeconds>("WaitForSeconds").Field("m_Seconds", &WaitForSeconds::m_Seconds);
const auto s_WaitForFixedUpdate = Engine<WaitForFixedUpdate>("WaitForFixedUpdate");
const auto s_WaitForEndOfFrame = Engine<WaitForEndOfFrame>("WaitForEndOfFrame");
const auto s_Coroutine = Engine<EngineCoroutine>("Coroutine");
const auto s_AsyncOperation = Engine<EngineAsyncOperation>("AsyncOperation");
const auto s_WWW = Engine<EngineWWW>("WWW");
const auto s_Collision = Engine<EngineCollision>("Collision");
const auto s_ContactPoint = Engine<ScriptContactPoint>("ContactPoint");
const auto s_SetupCoroutine =
    Engine<SetupCoroutine>("SetupCoroutine").Method<&SetupCoroutine::InvokeMember>("InvokeMember");

// Native code finds script methods by the names given here, so a new method on a script also needs
// an entry in its builder.
const auto s_Recorder = Game<Recorder>("Recorder")
                            .Parent<EngineMoxtarBehaviour>()
                            .Method<&Recorder::Awake>("Awake")
                            .Method<&Recorder::OnEnable>("OnEnable")
                            .Method<&Recorder::Start>("Start")
                            .Method<&Recorder::Update>("Update")
                            .Method<&Recorder::FixedUpdate>("FixedUpdate")
                            .Method<&Recorder::LateUpdate>("LateUpdate")
                            .Method<&Recorder::OnDisable>("OnDisable")
                            .Method<&Recorder::OnDestroy>("OnDestroy")
                            .Method<&Recorder::OnJointBreak>("OnJointBreak")
                            .Method<&Recorder::OnAnimatorIK>("OnAnimatorIK");
const auto s_CollisionListener = Game<CollisionListener>("CollisionListener")
                                     .Parent<EngineMoxtarBehaviour>()
                                     .Method<&CollisionListener::OnCollisionEnter>("OnCollisionEnter");
// Has fields instead of message methods.
const auto s_Scored = Game<Scored>("Scored")
                          .Parent<EngineMoxtarBehaviour>()
                          .Field("partner", &Scored::partner)
                          .Field("score", &Scored::score);
// Lists no methods of its own, so the messages it handles are those of its parent, Recorder.
const auto s_DerivedRecorder = Game<DerivedRecorder>("DerivedRecorder").Parent<Recorder>();
const auto s_ThrowingAwake = Game<ThrowingAwake>("ThrowingAwake")
                                 .Parent<EngineMoxtarBehaviour>()
                                 .Method<&ThrowingAwake::Awake>("Awake")
                                 .Method<&ThrowingAwake::OnEnable>("OnEnable");
const auto s_ThrowingUpdate =
    Game<ThrowingUpdate>("ThrowingUpdate").Parent<EngineMoxtarBehaviour>().Method<&ThrowingUpdate::Update>("Update");
const auto s_Yielder = Game<Yielder>("Yielder")
                           .Parent<EngineMoxtarBehaviour>()
                           .Method<&Yielder::YieldNull>("YieldNull")
                           .Method<&Yielder::WaitZeroSeconds>("WaitZeroSeconds")
                           .Method<&Yielder::WaitForEnd>("WaitForEnd")
                           .Method<&Yielder::FinishAtOnce>("FinishAtOnce")
                           .Method<&Yielder::WaitFor>("WaitFor")
                           .Method<&Yielder::Update>("Update")
                           .Method<&Yielder::LateUpdate>("LateUpdate");
// Steps is listed twice, under its own name and as OnBecameVisible, so the same coroutine can be
// started by name or by that message.
const auto s_Receiver = Game<Receiver>("Receiver")
                            .Parent<EngineMoxtarBehaviour>()
                            .Method<&Receiver::TakeFloat>("TakeFloat")
                            .Method<&Receiver::TakeInt>("TakeInt")
                            .Method<&Receiver::Ping>("Ping")
                            .Method<&Receiver::DestroyOwner>("DestroyOwner")
                            .Method<&Receiver::Steps>("Steps")
                            .Method<&Receiver::Steps>("OnBecameVisible");
// The one class here that lists a constructor, so creating an instance through the runtime can run
// script code before Awake.
const auto s_Settings = Game<Settings>("Settings")
                            .Parent<EngineScriptableObject>()
                            .Constructor<&Settings::_ctor>()
                            .Method<&Settings::Awake>("Awake")
                            .Method<&Settings::OnEnable>("OnEnable")
                            .Method<&Settings::OnDisable>("OnDisable")
                            .Method<&Settings::OnDestroy>("OnDestroy");
const auto s_Alpha = Game<Alpha>("Alpha").Parent<EngineMoxtarBehaviour>().Method<&Alpha::Awake>("Awake");
const auto s_Beta = Game<Beta>("Beta").Parent<EngineMoxtarBehaviour>().Method<&Beta::Awake>("Awake");
// Has no parent, so it is neither a behaviour nor an engine object.
const auto s_Plain = Game<Plain>("Plain");
const auto s_Rendered = Game<Rendered>("Rendered")
                            .Parent<EngineMoxtarBehaviour>()
                            .Method<&Rendered::Start>("Start")
                            .Method<&Rendered::OnGUI>("OnGUI")
                            .Method<&Rendered::OnRenderObject>("OnRenderObject")
                            .Method<&Rendered::OnRenderImage>("OnRenderImage")
                            .Method<&Rendered::OnAudioFilterRead>("OnAudioFilterRead");
} // namespace

std::vector<std::string>& ScriptLog()
{
    // Created on first use, so it does not depend on the order in which source files are
    // initialised. All tests in the process share it, which is why SetUp clears it.
    static std::vector<std::string> log;
    return log;
}

void Log(const std::string& entry)
{
    ScriptLog().push_back(entry);
}

// Logs the member's name and returns null without calling the member. The target and the argument
// are ignored.
System::Object* SetupCoroutine::InvokeMember(System::Object*, System::String* name, System::Object*)
{
    Log("InvokeMember " + Moxtar::ToUTF8(name));
    return nullptr;
}

// The enumerator's first step runs up to the co_yield, and the second runs from there to the end.
// The yielded object tells the engine what to wait for; null stands for the next frame.
System::Collections::IEnumerator* Yielder::YieldNull()
{
    Log("YieldNull 0");
    co_yield nullptr;
    Log("YieldNull 1");
}

System::Collections::IEnumerator* Yielder::WaitZeroSeconds()
{
    Log("WaitZeroSeconds 0");
    // A wait of zero seconds still suspends the coroutine until the next frame.
    co_yield Moxtar::New<WaitForSeconds>(0.0f);
    Log("WaitZeroSeconds 1");
}

System::Collections::IEnumerator* Yielder::WaitForEnd()
{
    Log("WaitForEnd 0");
    co_yield Moxtar::New<WaitForEndOfFrame>();
    Log("WaitForEnd 1");
}

System::Collections::IEnumerator* Yielder::FinishAtOnce()
{
    Log("FinishAtOnce 0");
    // Makes the function a coroutine although it yields nothing. Without it the body would be an
    // ordinary function that returns no enumerator.
    co_return;
}

// Yields whatever it is given. Despite the parameter's name, tests also pass script operations and
// web requests.
System::Collections::IEnumerator* Yielder::WaitFor(System::Object* coroutine)
{
    Log("WaitFor 0");
    co_yield coroutine;
    Log("WaitFor 1");
}

// Destroys the game object while a method of its own script is still running. The log entry is
// written first, and nothing touches the script or its component after the call.
void Receiver::DestroyOwner()
{
    Log("DestroyOwner");
    ImmediateDestroyObject(static_cast<::Component*>(m_CachedPtr)->GetGameObjectPtr(), 0);
}

System::Collections::IEnumerator* Receiver::Steps()
{
    Log("Steps 0");
    co_yield nullptr;
    Log("Steps 1");
}

void BehaviourTest::SetUp()
{
    BridgeTest::SetUp();
    m_Manager->SetAssemblyNames({kEngineImage, "", kGameImage});
    m_Manager->LoadAssemblies();
    // The common classes as the manager's awake finds them in this small
    // engine assembly, keeping the stack-trace helpers the bridge fixture set.
    CommonScriptingClasses& common = m_Manager->GetCommonScriptingClasses();
    // A copy, not a reference: the next call fills the same structure, and the three helpers below
    // are then put back from this copy.
    const CommonScriptingClasses bridgeCommon = common;
    FindCommonScriptingClasses(common);
    common.setProjectFolder = bridgeCommon.setProjectFolder;
    common.postprocessStacktrace = bridgeCommon.postprocessStacktrace;
    common.extractStringFromExceptionInternal = bridgeCommon.extractStringFromExceptionInternal;
    // Done only after the assemblies are loaded and the common classes are found.
    m_Manager->RebuildClassTable();
    // Behaviour message handlers are added by InitializeClass, so it has to run between building
    // the registry and finalising it.
    BuildMessageRegistry();
    ::MoxtarBehaviour::InitializeClass();
    FinalizeMessageHandlers();
    m_Frames.Start();
    // Past the frame that only starts the clocks.
    Frame();
    Frame();
    // Drops what the setup itself logged, so tests can compare the whole log and count console
    // lines exactly.
    ScriptLog().clear();
    m_Console.Clear();
}

void BehaviourTest::TearDown()
{
    // Newest first, and while the frame loop and the script runtime are still up, because
    // destroying a behaviour can call its OnDisable and OnDestroy.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        ImmediateDestroyObject(FindLiveObject(*it), 0);
    m_Frames.Stop();
    BridgeTest::TearDown();
}

GameObject& BehaviourTest::MakeObject(const char* name)
{
    GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
    // Keeps the ID and not the pointer, since a test may destroy the object itself before TearDown
    // looks it up.
    m_Objects.push_back(gameObject->GetInstanceID());
    return *gameObject;
}

GameObject& BehaviourTest::MakeChild(GameObject& parent, const char* name)
{
    GameObject& child = MakeObject(name);
    // Takes back the ID that MakeObject has just added. The child is destroyed together with its
    // parent, so TearDown must not handle it separately.
    m_Objects.pop_back();
    child.GetTransform()->SetParent(parent.GetTransform(), kWorldPositionStays);
    return child;
}

// Adds the native behaviour component and passes the script class along, which decides the script
// instance it gets. If the component cannot be added, the test failure shows the reason from
// `error`.
MoxtarBehaviour& BehaviourTest::AddScriptOfClass(GameObject& gameObject, ScriptClass* klass)
{
    EngineString error;
    ::Component* component =
        AddComponentWithRequirements(gameObject, ::MoxtarBehaviour::kClassID, ToBridge(klass), &error);
    EXPECT_NE(component, nullptr) << error;
    return *static_cast<::MoxtarBehaviour*>(component);
}

std::vector<std::string> BehaviourTest::TakeLog()
{
    std::vector<std::string> log;
    // Swapping hands over the entries and leaves the shared log empty in one step, so each call
    // returns only what was logged since the one before.
    log.swap(ScriptLog());
    return log;
}
} // namespace BehaviourScripts
