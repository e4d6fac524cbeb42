#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Moxtar/Tests/ScriptRuntimeTestSupport.h"

#include "Platform/Moxtar/GarbageCollector.h"
#include "Runtime/Animation/AnimationRegistration.h"
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Canvas/CanvasRegistration.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Player/Input/GUIEventManager.h"
#include "Runtime/Player/PlayerRegistration.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "Runtime/Text/TextRegistration.h"

namespace ScriptingTests
{
namespace
{
constexpr char kGameImage[] = "ScriptingTests.dll";

const auto s_Counter = Moxtar::ClassBuilder<Counter>(kGameImage, "ScriptingTests", "Counter")
                           .Parent<OrvexEngine::MoxtarBehaviour>()
                           .Field("total", &Counter::total)
                           .Method<&Counter::Update>("Update")
                           .Method<&Counter::Add>("Add")
                           .Method<&Counter::Ping>("Ping")
                           .Method<&Counter::Tick>("Tick");

// Out of line so that its frame lies where the body's frames were.
[[gnu::noinline]] void ClearDeadStack()
{
    volatile unsigned char dead[256 * 1024];
    for (volatile unsigned char& byte : dead)
        byte = 0;
}
} // namespace

std::vector<std::string>& ScriptLog()
{
    static std::vector<std::string> log;
    return log;
}

System::Collections::IEnumerator* Counter::Tick()
{
    for (;;)
    {
        ScriptLog().push_back("Tick");
        co_yield nullptr;
    }
}

std::string RaisedMessage(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const Moxtar::ManagedException& e)
    {
        return Moxtar::ToUTF8(e.Get()->GetType()->get_Name()) + ": " + Moxtar::ToUTF8(e.Get()->get_Message());
    }
    return "no exception";
}

void RegisterScriptingTestClasses()
{
    RegisterMoxtarBridge();
    RegisterScripting();
    // The player's classes and its scene manager: scripts load scenes.
    RegisterPlayer();
    // Textures, sprites, meshes, shaders and materials that scripts make and read.
    RegisterGraphics();
    RegisterMesh();
    RegisterShaders();
    RegisterCamera();
    // Canvases and fonts that the UI natives reach.
    RegisterCanvas();
    RegisterText();
    // A frame run through the player loop empties the GUI's event queue.
    RegisterGUIEventManagerStartup();
    // Animators and their controllers, which scripts drive.
    RegisterAnimation();
}

void ScriptingTest::SetUp()
{
    m_Manager = StartTestScriptRuntime(kGameImage);
    ASSERT_NE(m_Manager, nullptr);
    BuildMessageRegistry();
    ::MoxtarBehaviour::InitializeClass();
    FinalizeMessageHandlers();
    m_Frames.Start();
    ScriptExceptionsAreFatal = false;
    // Past the frame that only starts the clocks.
    Frame();
    Frame();
    ScriptLog().clear();
    m_Console.Clear();
}

void ScriptingTest::TearDown()
{
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        ImmediateDestroyObject(FindLiveObject(*it), 0);
    m_Frames.Stop();
    // Script handles of engine records (coroutines) give their records back
    // when they are finalized.
    Moxtar::CollectGarbage();
    Moxtar::RunPendingFinalizers();
    ScriptExceptionsAreFatal = true;
    DeleteObject(m_Manager);
}

void ScriptingTest::RunThenClearStack(const std::function<void()>& body)
{
    body();
    ClearDeadStack();
}

OrvexEngine::GameObject* ScriptingTest::NewGameObject(const char16_t* name)
{
    OrvexEngine::GameObject* gameObject =
        Moxtar::New<OrvexEngine::GameObject>(name != nullptr ? Moxtar::NewString(name) : nullptr);
    m_Objects.push_back(gameObject->GetInstanceID());
    return gameObject;
}
} // namespace ScriptingTests
