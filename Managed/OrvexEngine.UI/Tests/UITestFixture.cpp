/*
 * Builds a script runtime round each UI test and takes it down again. Class registration is a step
 * of its own, apart from the per-test work. SetUp loads the assemblies, fills the message registry
 * and runs two frames before it empties the logs, so a test begins with a running clock and no old
 * entries. Objects made during the test hang under roots the fixture remembers. TearDown destroys
 * those first, then empties the UI queues, stops the frames, collects garbage and deletes the
 * manager last.
 */
#include "Managed/OrvexEngine.UI/Tests/UITestFixture.h"

#include "Managed/OrvexEngine.UI/Core/CanvasUpdateRegistry.h"
#include "Managed/OrvexEngine.UI/Core/ClipperRegistry.h"
#include "Managed/OrvexEngine.UI/Tests/EventTestScripts.h"
#include "Managed/OrvexEngine.UI/Tests/TestPlatform.h"
#include "Managed/OrvexEngine.UI/UIAssembly.h"
#include "Platform/Moxtar/GarbageCollector.h"
#include "Runtime/Camera/CameraRegistration.h"
#include "Runtime/Canvas/Canvas.h"
#include "Runtime/Canvas/CanvasGroup.h"
#include "Runtime/Canvas/CanvasRegistration.h"
#include "Runtime/Canvas/CanvasRenderer.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Graphics/GraphicsRegistration.h"
#include "Runtime/Mesh/MeshRegistration.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/MoxtarBridgeRegistration.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Player/Input/GUIEventManager.h"
#include "Runtime/Player/PlayerRegistration.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Shaders/Assets/ShadersRegistration.h"
#include "Runtime/Text/TextRegistration.h"

namespace UITests
{
std::vector<std::string>& ScriptLog()
{
    static std::vector<std::string> log;
    return log;
}

void RegisterUITestClasses()
{
    RegisterMoxtarBridge();
    RegisterScripting();
    RegisterPlayer();
    RegisterGraphics();
    RegisterMesh();
    RegisterShaders();
    RegisterCamera();
    RegisterCanvas();
    RegisterText();
    // A frame run through the player loop empties the GUI's event queue.
    RegisterGUIEventManagerStartup();
    RegisterFakePhysicsCasts();
    RegisterTestPlatform();
}

void UITest::SetUp()
{
    const char* arguments[] = {""};
    InitializeScriptRuntime("Managed", "Managed", 1, arguments);
    m_Manager = static_cast<MoxtarManager*>(
        CreateObjectOfClass(MoxtarManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // A fatal failure in SetUp makes gtest skip the test body.
    ASSERT_NE(m_Manager, nullptr);
    // The names have to be set before LoadAssemblies reads them. The last one is the image under
    // which the test scripts register their classes, so a script class built with another image
    // name would not belong to it.
    m_Manager->SetAssemblyNames({"OrvexEngine.dll", OrvexEngine::UI::kUIAssemblyName, kTestImage});
    m_Manager->LoadAssemblies();
    FindCommonScriptingClasses(m_Manager->GetCommonScriptingClasses());
    m_Manager->RebuildClassTable();
    // The InitializeClass calls stand between building the registry and finalizing it. Another
    // native class whose messages a test needs belongs in the same stretch.
    BuildMessageRegistry();
    ::MoxtarBehaviour::InitializeClass();
    ::RectTransform::InitializeClass();
    UI::Canvas::InitializeClass();
    UI::CanvasRenderer::InitializeClass();
    UI::CanvasGroup::InitializeClass();
    FinalizeMessageHandlers();
    m_Frames.Start();
    // Lets a test have a script throw, as RecordingElement can, and go on to check the outcome.
    // TearDown sets the flag back.
    ScriptExceptionsAreFatal = false;
    // Past the frame that only starts the clocks.
    Frame();
    // The second frame leaves a real frame time behind, which a tween started at the top of a test
    // reads in its first step.
    Frame();
    ScriptLog().clear();
    m_Console.Clear();
}

void UITest::TearDown()
{
    // Destroyed rects notify the layout, which queues their roots: the queues
    // are emptied after.
    for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
        DestroyGameObjectHierarchy(**it);
    // The pointers are dead once their hierarchies are destroyed.
    m_Roots.clear();
    using OrvexEngine::UI::CanvasUpdateRegistry;
    // The registry may not exist when the test had no use for it, so the instance is checked
    // rather than created here.
    if (CanvasUpdateRegistry::s_Instance != nullptr)
    {
        CanvasUpdateRegistry::s_Instance->m_LayoutRebuildQueue->Clear();
        CanvasUpdateRegistry::s_Instance->m_GraphicRebuildQueue->Clear();
    }
    if (OrvexEngine::UI::ClipperRegistry::s_Instance != nullptr)
        OrvexEngine::UI::ClipperRegistry::s_Instance->m_Clippers->Clear();
    m_Frames.Stop();
    // Collection comes after the queues have dropped their entries, so they no longer hold the
    // test's elements, and the finalizers run while the manager still exists.
    Moxtar::CollectGarbage();
    Moxtar::RunPendingFinalizers();
    ScriptExceptionsAreFatal = true;
    DeleteObject(m_Manager);
    ScriptLog().clear();
}

OrvexEngine::RectTransform* UITest::MakeRect(const char* name, OrvexEngine::RectTransform* parent)
{
    ::GameObject* object = CreateGameObject(name, "RectTransform", nullptr);
    // A child is left out of m_Roots because destroying its root takes it along; listing it too
    // would destroy it twice. GetCachedPtr leads from the parent's script object to the native
    // transform that SetParent works on.
    if (parent != nullptr)
        object->GetTransform()->SetParent(static_cast<::Transform*>(parent->GetCachedPtr()), 0);
    else
        m_Roots.push_back(object);
    // Tests work with script types, so the native transform is handed back as its script object,
    // which is made if there is none yet.
    return Moxtar::As<OrvexEngine::RectTransform>(
        reinterpret_cast<System::Object*>(GetOrCreateScriptObject(object->GetTransform())));
}
} // namespace UITests
