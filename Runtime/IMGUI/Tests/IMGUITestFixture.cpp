#include "Runtime/IMGUI/Tests/IMGUITestFixture.h"
#include "Runtime/Moxtar/Tests/ScriptRuntimeTestSupport.h"

#include "Managed/OrvexEngine/Event.h"
#include "Managed/OrvexEngine/GUI.h"
#include "Managed/OrvexEngine/GUILayout.h"
#include "Managed/OrvexEngine/GUISkin.h"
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
#include "Runtime/Player/Screen/ScreenManager.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"

#include <map>

namespace IMGUITests
{
namespace
{
constexpr char kGameImage[] = "IMGUITests.dll";

// AddComponent makes a panel without arguments, so its function is kept here, keyed by the panel's
// instance ID.
std::map<InstanceID, std::function<void()>>& Bodies()
{
    static std::map<InstanceID, std::function<void()>> bodies;
    return bodies;
}

// The frame calls SendMouseEvents.SetMouseMoved by name; the tests look up
// this recorder in its place, to see whether and when the frame calls it.
class GUIScripts : public System::Object
{
public:
    static void SetMouseMoved() { ScriptCalls().push_back("SetMouseMoved"); }
};

const auto s_GUIScripts = Moxtar::ClassBuilder<GUIScripts>(kGameImage, "IMGUITests", "GUIScripts")
                              .Method<&GUIScripts::SetMouseMoved>("SetMouseMoved");
const auto s_Panel = Moxtar::ClassBuilder<Panel>(kGameImage, "IMGUITests", "Panel")
                         .Parent<OrvexEngine::MoxtarBehaviour>()
                         .Method<&Panel::OnGUI>("OnGUI");
} // namespace

void Panel::OnGUI()
{
    // A panel without an entry does nothing. Inserting into a std::map leaves other entries in
    // place, so a body may add panels while it runs; clearing the map from a body would destroy
    // the function being executed.
    auto found = Bodies().find(GetInstanceID());
    if (found != Bodies().end() && found->second)
        found->second();
}

std::map<std::string, Object*>& Builtins()
{
    static std::map<std::string, Object*> builtins;
    return builtins;
}

Object* FindTestBuiltin(int classID, const char* name)
{
    // Uses find and not the index operator, which would insert a null entry for each unknown name.
    auto found = Builtins().find(name);
    if (found == Builtins().end() || found->second == nullptr)
        return nullptr;
    // The object is answered for its own class or a base of it; a request for an unrelated class
    // gets null even though the name matches.
    return IsDerivedFrom(found->second->GetClassID(), classID) ? found->second : nullptr;
}

// The script classes' static data lives for a run; each test starts without it.
void ResetGUIScriptStatics()
{
    // These would otherwise carry objects from one test into the next, such as a skin that
    // TearDown has already destroyed.
    OrvexEngine::GUI::s_Skin = nullptr;
    OrvexEngine::GUISkin::s_ActiveSkin = nullptr;
    OrvexEngine::GUISkin::s_ActivatedCallback = nullptr;
    OrvexEngine::GUILayoutUtility::s_LayoutRecords = nullptr;
    OrvexEngine::GUILayoutUtility::s_WindowRecords = nullptr;
    OrvexEngine::GUILayoutUtility::s_ActiveRecord = nullptr;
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
    // The callback swaps the method the frame calls for the recorder, found by name with zero
    // parameters.
    m_Manager = StartTestScriptRuntime(kGameImage, [](CommonScriptingClasses& common) {
        common.setMouseMoved = ScriptClassFindMethod(Moxtar::TypeOf<GUIScripts>(), "SetMouseMoved", 0);
    });
    ASSERT_NE(m_Manager, nullptr);
    // The behaviour's class set-up belongs between building the message registry and finalizing
    // the handlers, so these three calls keep their order.
    BuildMessageRegistry();
    ::MoxtarBehaviour::InitializeClass();
    FinalizeMessageHandlers();
    InitializeIMGUIModule();
    CreateScreenManager(new FixedScreen(m_ScreenWidth, m_ScreenHeight));
    // The default skin the GUI passes begin with, as the built-in table gives it.
    auto* skin = OrvexEngine::ScriptableObject::CreateInstance<OrvexEngine::GUISkin>();
    ASSERT_NE(skin, nullptr);
    // Listed by ID and not by pointer, so TearDown looks each object up anew when it destroys the
    // list.
    m_Objects.push_back(skin->GetInstanceID());
    skin->OnEnable();
    // The finder hands out native objects, so the map stores the one behind the script skin and
    // not the script object itself.
    Builtins()[kDefaultSkinName] = static_cast<Object*>(skin->GetCachedPtr());
    SetBuiltinObjectFinder(&FindTestBuiltin);
    m_Frames.Start();
    // Holds for the length of the test only; TearDown sets it back to true.
    ScriptExceptionsAreFatal = false;
    // The records are cleared last, so whatever start-up called or logged is not counted by a
    // test.
    ScriptCalls().clear();
    m_Console.Clear();
}

void IMGUITest::TearDown()
{
    // Newest first: panels' game objects go before the default skin, which SetUp listed first.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        ImmediateDestroyObject(FindLiveObject(*it), 0);
    // The functions may hold references to locals of the finished test, so they are dropped as
    // soon as the panels that could call them are gone.
    Bodies().clear();
    GetGUIEventManager().Clear();
    m_Frames.Stop();
    CleanupIMGUIModule();
    SetBuiltinObjectFinder(nullptr);
    Builtins().clear();
    ReleaseScreenManager();
    ResetGUIScriptStatics();
    // The master event lives for the run in the player; each test starts
    // without one, and the collection gives its record back.
    OrvexEngine::Event::s_Current = nullptr;
    OrvexEngine::Event::s_MasterEvent = nullptr;
    // Works only after both static references are dropped, since either would keep the event
    // reachable. The finalizers run here while the manager still exists; it is deleted last.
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
    // The body can be stored only after AddComponent, because the key is the new panel's ID. An
    // OnGUI arriving earlier would find no entry and do nothing.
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
    // Dispatch works on this copy, so the caller's event stays unchanged and can be sent again. A
    // returned type that differs from the one sent shows that the GUI changed the event.
    InputEvent copy = event;
    GetGUIDispatcher().Dispatch(copy, true);
    return copy.m_Type;
}
} // namespace IMGUITests
