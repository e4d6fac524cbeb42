/*
 * Describes script classes with Moxtar::ClassBuilder objects at namespace scope and prepares the
 * scripting manager that loads their images. A builder ties a C++ class to an image, a namespace
 * and a script class name, then chains the parent, flags, attributes and methods that go with it.
 * The two AttributeHelperEngine functions answer component attribute queries with fixed results
 * for Hidden and Hiding. ScriptCacheTest::SetUp loads the images, finds the common classes,
 * rebuilds the class table and builds the message registry, in that order.
 */
#include "Runtime/Moxtar/Tests/ScriptCacheTestScripts.h"

#include "Runtime/Core/Objects/MessageHandlerRegistry.h"

namespace CacheScripts
{
namespace
{
// The builders and the name list in SetUp share these constants, so a class cannot end up in an
// image that the manager is not told to load.
constexpr char kEngineImage[] = "CacheTestEngine.dll";
constexpr char kGameImage[] = "CacheTestGame.dll";

template<class T>
Moxtar::ClassBuilder<T> Engine(const char* name)
{
    return Moxtar::ClassBuilder<T>(kEngineImage, "OrvexEngine", name);
}

// The argument is the namespace, not the class name: Game<ParameterChecks>("Parameters") describes
// Parameters.Foo.
template<class T>
Moxtar::ClassBuilder<T> Game(const char* nameSpace)
{
    return Moxtar::ClassBuilder<T>(kGameImage, nameSpace, "Foo");
}

const auto s_Object = Engine<Object>("Object");
const auto s_MoxtarBehaviour = Engine<MoxtarBehaviour>("MoxtarBehaviour").Parent<Object>();
const auto s_ScriptableObject = Engine<ScriptableObject>("ScriptableObject").Parent<Object>();
const auto s_RenderTexture = Engine<RenderTexture>("RenderTexture").Parent<Object>();
const auto s_Collider = Engine<Collider>("Collider").Parent<Object>();
const auto s_Collision = Engine<Collision>("Collision");
const auto s_Animator = Engine<Animator>("Animator").Parent<Object>();
const auto s_AnimatorStateInfo = Engine<AnimatorStateInfo>("AnimatorStateInfo");
// Spelled out in full because the Engine helper fixes the namespace to "OrvexEngine".
const auto s_AnimatorControllerPlayable = Moxtar::ClassBuilder<AnimatorControllerPlayable>(
    kEngineImage, "OrvexEngine.Experimental.Director", "AnimatorControllerPlayable");
const auto s_SharedBetweenAnimatorsAttribute =
    Engine<SharedBetweenAnimatorsAttribute>("SharedBetweenAnimatorsAttribute").Parent<System::Attribute>();
// OnStateIK is bound here and not on StateCallbacks, so a lookup from StateCallbacks can reach it
// only through the parent link.
const auto s_StateMachineBehaviour = Engine<StateMachineBehaviour>("StateMachineBehaviour")
                                         .Parent<ScriptableObject>()
                                         .Method<&StateMachineBehaviour::OnStateIK>("OnStateIK");
const auto s_AttributeHelperEngine = Engine<AttributeHelperEngine>("AttributeHelperEngine")
                                         .Method<&AttributeHelperEngine::GetRequiredComponents>("GetRequiredComponents")
                                         .Method<&AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion>(
                                             "GetParentTypeDisallowingMultipleInclusion");

// Methods are bound by name alone and the signature comes from the C++ member: Update takes an
// int32_t here, while LateUpdate takes nothing.
const auto s_ParameterChecks = Game<ParameterChecks>("Parameters")
                                   .Parent<MoxtarBehaviour>()
                                   .Method<&ParameterChecks::Update>("Update")
                                   .Method<&ParameterChecks::LateUpdate>("LateUpdate")
                                   .Method<&ParameterChecks::OnRenderImage>("OnRenderImage")
                                   .Method<&ParameterChecks::OnAudioFilterRead>("OnAudioFilterRead")
                                   .Method<&ParameterChecks::OnNetworkInstantiate>("OnNetworkInstantiate");
const auto s_WrongTypes =
    Game<WrongTypes>("WrongTypes").Parent<MoxtarBehaviour>().Method<&WrongTypes::OnRenderImage>("OnRenderImage");
// Awake returns void and the other three return an IEnumerator, so one class covers both kinds of
// return type.
const auto s_Coroutines = Game<Coroutines>("Coroutines")
                              .Parent<MoxtarBehaviour>()
                              .Method<&Coroutines::Awake>("Awake")
                              .Method<&Coroutines::Start>("Start")
                              .Method<&Coroutines::Main>("Main")
                              .Method<&Coroutines::Update>("Update");
const auto s_Hidden =
    Game<Hidden>("Hidden").Parent<MoxtarBehaviour>().Method<&Hidden::Update>("Update").Method<&Hidden::OnDestroy>(
        "OnDestroy");
// Only Update is declared again; OnDestroy stays reachable through the parent Hidden.
const auto s_Hiding = Game<Hiding>("Hiding").Parent<Hidden>().Method<&Hiding::Update>("Update");
// The flag alone makes the script class abstract, since the C++ class is an ordinary one.
const auto s_Abstract = Game<Abstract>("Abstract").Parent<MoxtarBehaviour>().Flags(Moxtar::kClassAbstract);
const auto s_StateCallbacks = Game<StateCallbacks>("States")
                                  .Parent<StateMachineBehaviour>()
                                  .Attribute<SharedBetweenAnimatorsAttribute>()
                                  .Method<&StateCallbacks::OnStateEnter>("OnStateEnter")
                                  .Method<&StateCallbacks::OnStateExit>("OnStateExit")
                                  .Method<&StateCallbacks::OnStateUpdate>("OnStateUpdate")
                                  .Method<&StateCallbacks::OnStateMove>("OnStateMove")
                                  .Method<&StateCallbacks::OnStateMachineEnter>("OnStateMachineEnter")
                                  .Method<&StateCallbacks::OnStateMachineExit>("OnStateMachineExit");
const auto s_Plain = Game<Plain>("Plain");
const auto s_Asset = Game<Asset>("Asset").Parent<ScriptableObject>();
// The Game helper would name these three "Foo", so they are built directly. They share the class
// name "Collider" and differ in namespace and parent: MoxtarBehaviour, ScriptableObject and plain
// Object.
const auto s_ColliderBehaviour =
    Moxtar::ClassBuilder<ColliderBehaviour>(kGameImage, "Behaviours", "Collider").Parent<MoxtarBehaviour>();
const auto s_ColliderAsset =
    Moxtar::ClassBuilder<ColliderAsset>(kGameImage, "Assets", "Collider").Parent<ScriptableObject>();
const auto s_ColliderObject = Moxtar::ClassBuilder<ColliderObject>(kGameImage, "Objects", "Collider").Parent<Object>();
const auto s_Messages = Game<Messages>("Messages")
                            .Parent<MoxtarBehaviour>()
                            .Method<&Messages::OnTriggerEnter>("OnTriggerEnter")
                            .Method<&Messages::OnTriggerExit>("OnTriggerExit")
                            .Method<&Messages::OnCollisionEnter>("OnCollisionEnter")
                            .Method<&Messages::OnCollisionStay>("OnCollisionStay")
                            .Method<&Messages::OnBecameVisible>("OnBecameVisible")
                            .Method<&Messages::OnLevelWasLoaded>("OnLevelWasLoaded")
                            .Method<&Messages::OnApplicationPause>("OnApplicationPause")
                            .Method<&Messages::OnApplicationFocus>("OnApplicationFocus")
                            .Method<&Messages::OnApplicationQuit>("OnApplicationQuit")
                            .Method<&Messages::OnTransformChanged>("OnTransformChanged");
// Image and namespace are the same for the colliding pair, which leaves the names to tell them
// apart. One has only Update and the other only Awake, so mixing them up shows in the method
// found.
const auto s_CollidingA = Moxtar::ClassBuilder<CollidingA>("Game.dll", "Tests", kCollidingNameA)
                              .Parent<MoxtarBehaviour>()
                              .Method<&CollidingA::Update>("Update");
const auto s_CollidingB = Moxtar::ClassBuilder<CollidingB>("Game.dll", "Tests", kCollidingNameB)
                              .Parent<MoxtarBehaviour>()
                              .Method<&CollidingB::Awake>("Awake");
const auto s_Startup = Moxtar::ClassBuilder<Startup>(kGameImage, "Boot", "Startup")
                           .Method<&Startup::EngineBefore>("EngineBefore")
                           .Method<&Startup::EngineAfter>("EngineAfter")
                           .Method<&Startup::GameBefore>("GameBefore")
                           .Method<&Startup::GameAfter>("GameAfter");
} // namespace

System::Array* AttributeHelperEngine::GetRequiredComponents(System::Type* type)
{
    // The type is dereferenced unchecked, so callers must pass a real one. Types other than Hidden
    // get null, not an empty array.
    if (type->m_TypeHandle != Moxtar::TypeOf<Hidden>())
        return nullptr;
    // Elements are references, hence the pointer size. Slot 0 gets Collider, and slot 1 is left as
    // allocated to serve as the entry without a class.
    ScriptArray* types = ScriptArrayNew(Moxtar::TypeOf<System::Type>(), sizeof(void*), 2);
    ScriptArraySetReference(types, 0, Moxtar::TypeOf<Collider>()->GetTypeObject());
    return types;
}

System::Type* AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(System::Type* type)
{
    // Compares exact class handles, so Hidden itself gets null although it is the type reported
    // for Hiding.
    return type->m_TypeHandle == Moxtar::TypeOf<Hiding>() ? Moxtar::TypeOf<Hidden>()->GetTypeObject() : nullptr;
}

void ScriptCacheTest::SetUp()
{
    // The base set-up runs first because the lines below already use m_Manager.
    BridgeTest::SetUp();
    // The order matters: the engine image, which holds the parent classes, comes ahead of the game
    // images. The names must be set before LoadAssemblies is called.
    m_Manager->SetAssemblyNames({kEngineImage, "", kGameImage, "Game.dll"});
    m_Manager->LoadAssemblies();
    // The common classes as the manager's awake finds them; these tests look
    // at the script errors only, not at what this small engine lacks.
    FindCommonScriptingClasses(m_Manager->GetCommonScriptingClasses());
    m_Console.Clear();
    // Runs after the console is cleared, so whatever the rebuild reports is still there for the
    // test to inspect.
    m_Manager->RebuildClassTable();
    BuildMessageRegistry();
}
} // namespace CacheScripts
