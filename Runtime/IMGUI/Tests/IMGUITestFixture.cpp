#include "Runtime/IMGUI/Tests/IMGUITestFixture.h"

#include "Managed/OrvexEngine/Event.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Platform/Moxtar/GarbageCollector.h"
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Player/Input/GUIEventManager.h"
#include "Runtime/Player/Input/PlayerInputRegistration.h"
#include "Runtime/Player/PlayerRegistration.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"

#include <map>

namespace IMGUITests
{
namespace
{
constexpr char kGameImage[] = "IMGUITests.dll";

std::map<InstanceID, std::function<void()>>& Bodies()
{
    static std::map<InstanceID, std::function<void()>> bodies;
    return bodies;
}

// The script side's frame methods, as the GUI frame calls them by name.
class GUIScripts : public System::Object
{
public:
    static void BeginGUI(int32_t, int32_t, int32_t) { ScriptCalls().push_back("BeginGUI"); }
    static void EndGUI(int32_t) { ScriptCalls().push_back("EndGUI"); }
    static void SetMouseMoved() { ScriptCalls().push_back("SetMouseMoved"); }
    // Windows record their ID and the size and nesting they run with.
    static void CallWindowDelegate(System::Object*, int32_t id, System::Object*, int32_t, float width, float height,
                                   System::Object*)
    {
        ScriptCalls().push_back("Window " + std::to_string(id) + " " + std::to_string(int(width)) + "x" +
                                std::to_string(int(height)) + " nesting " + std::to_string(GetGUIState().m_GUINesting));
    }
};

const auto s_GUIScripts = Moxtar::ClassBuilder<GUIScripts>(kGameImage, "IMGUITests", "GUIScripts")
                              .Method<&GUIScripts::BeginGUI>("BeginGUI")
                              .Method<&GUIScripts::EndGUI>("EndGUI")
                              .Method<&GUIScripts::SetMouseMoved>("SetMouseMoved")
                              .Method<&GUIScripts::CallWindowDelegate>("CallWindowDelegate");
const auto s_Panel = Moxtar::ClassBuilder<Panel>(kGameImage, "IMGUITests", "Panel")
                         .Parent<OrvexEngine::MoxtarBehaviour>()
                         .Method<&Panel::OnGUI>("OnGUI");
} // namespace

void Panel::OnGUI()
{
    auto found = Bodies().find(GetInstanceID());
    if (found != Bodies().end() && found->second)
        found->second();
}

std::vector<std::string>& ScriptCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

void RegisterIMGUITestClasses()
{
    RegisterMoxtarBridge();
    RegisterScripting();
    RegisterPlayer();
    RegisterPlayerInput();
    RegisterGraphics();
    RegisterMesh();
    RegisterShaders();
    RegisterCamera();
}

void IMGUITest::SetUp()
{
    const char* arguments[] = {""};
    InitializeScriptRuntime("Managed", "Managed", 1, arguments);
    m_Manager = static_cast<MoxtarManager*>(
        CreateObjectOfClass(MoxtarManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(m_Manager, nullptr);
    m_Manager->SetAssemblyNames({"OrvexEngine.dll", "", kGameImage});
    m_Manager->LoadAssemblies();
    CommonScriptingClasses& common = m_Manager->GetCommonScriptingClasses();
    FindCommonScriptingClasses(common);
    ScriptClass* scripts = Moxtar::TypeOf<GUIScripts>();
    common.beginGUI = ScriptClassFindMethod(scripts, "BeginGUI", 3);
    common.endGUI = ScriptClassFindMethod(scripts, "EndGUI", 1);
    common.setMouseMoved = ScriptClassFindMethod(scripts, "SetMouseMoved", 0);
    common.callWindowDelegate = ScriptClassFindMethod(scripts, "CallWindowDelegate", 7);
    m_Manager->RebuildClassTable();
    BuildMessageRegistry();
    ::MoxtarBehaviour::InitializeClass();
    FinalizeMessageHandlers();
    InitializeIMGUIModule();
    m_Frames.Start();
    ScriptExceptionsAreFatal = false;
    ScriptCalls().clear();
    m_Console.Clear();
}

void IMGUITest::TearDown()
{
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        ImmediateDestroyObject(FindLiveObject(*it), 0);
    Bodies().clear();
    GetGUIEventManager().Clear();
    m_Frames.Stop();
    CleanupIMGUIModule();
    // The master event lives for the run in the player; each test starts
    // without one, and the collection gives its record back.
    OrvexEngine::Event::s_Current = nullptr;
    OrvexEngine::Event::s_MasterEvent = nullptr;
    Moxtar::CollectGarbage();
    Moxtar::RunPendingFinalizers();
    ScriptExceptionsAreFatal = true;
    DeleteObject(m_Manager);
}

Panel* IMGUITest::AddPanel(std::function<void()> body)
{
    auto* gameObject = Moxtar::New<OrvexEngine::GameObject>(Moxtar::NewString(u"GUI"));
    m_Objects.push_back(gameObject->GetInstanceID());
    Panel* panel = gameObject->AddComponent<Panel>();
    Bodies()[panel->GetInstanceID()] = std::move(body);
    return panel;
}

InputEvent IMGUITest::MakeEvent(int type, float x, float y)
{
    InputEvent event;
    event.m_Type = type;
    event.m_MousePosition = Vector2f(x, y);
    return event;
}

int IMGUITest::DispatchInput(const InputEvent& event)
{
    InputEvent copy = event;
    GetGUIDispatcher().Dispatch(copy, true);
    return copy.m_Type;
}
} // namespace IMGUITests
