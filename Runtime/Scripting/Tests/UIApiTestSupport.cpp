/*
 * Sets up and takes down the engine state that the UI native tests run on, and makes the canvases,
 * assets and text generators they use. SetUp brings up the native calls, component classes,
 * screen, managers and font library on top of the base fixture; TearDown releases what the helpers
 * recorded before it shuts those services down. Objects made through the helpers therefore need no
 * cleanup in the tests themselves.
 */
#include "Runtime/Scripting/Tests/UIApiTestSupport.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Canvas/CanvasManager.h"
#include "Runtime/Core/GameObject/ComponentUtility.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandlerRegistry.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Moxtar/MoxtarBehaviour.h"
#include "Runtime/Moxtar/ScriptingAccessLayer.h"
#include "Runtime/Text/FontFaces.h"

namespace ScriptingTests
{
namespace
{
constexpr char kTestImage[] = "ScriptingTests.dll";

// The records the natives write, as the engine's own structures, so that
// tests make script lists and arrays of them; the natives themselves make
// arrays of the engine assembly's classes.
const auto s_UIVertex = Moxtar::ClassBuilder<UIVertex>(kTestImage, "ScriptingTests", "UIVertex");
const auto s_UICharInfo = Moxtar::ClassBuilder<UICharInfo>(kTestImage, "ScriptingTests", "UICharInfo");
const auto s_UILineInfo = Moxtar::ClassBuilder<UILineInfo>(kTestImage, "ScriptingTests", "UILineInfo");
const auto s_CharacterInfo =
    Moxtar::ClassBuilder<CharacterInfoRecord>(kTestImage, "ScriptingTests", "CharacterInfoRecord");
const auto s_TextGeneratorHolder =
    Moxtar::ClassBuilder<TextGeneratorHolder>(kTestImage, "ScriptingTests", "TextGeneratorHolder");
} // namespace

void UIApiTest::SetUp()
{
    ScriptingTest::SetUp();
    RegisterAllInternalCalls();

    // The class initialisers run between building the message registry and finalising it; a new
    // component class belongs inside this bracket.
    BuildMessageRegistry();
    ::MoxtarBehaviour::InitializeClass();
    ::Camera::InitializeClass();
    RectTransform::InitializeClass();
    UI::Canvas::InitializeClass();
    UI::CanvasRenderer::InitializeClass();
    UI::CanvasGroup::InitializeClass();
    FinalizeMessageHandlers();
    CreateScreenManager(new FixedScreen(kScreenWidth, kScreenHeight));
    // Noted before the initialiser runs, so that TearDown cleans up a manager only if this fixture
    // made it.
    m_MadeCameraManager = GetCameraRenderManager() == nullptr;
    InitializeCameraRenderManager();
    m_MadeCanvasManager = GetCanvasManagerPtr() == nullptr;
    InitializeCanvasManager();
    InitializeFreeType();
}

void UIApiTest::TearDown()
{
    // The native block is disposed of through the handle's target, so the handle is freed last.
    for (ScriptGCHandle handle : m_Generators)
    {
        NativeCall<void(ScriptObject*)>("OrvexEngine.TextGenerator::Dispose_cpp")(ScriptGCHandleTarget(handle));
        ScriptGCHandleFree(handle);
    }
    m_Generators.clear();
    // Children are not listed here; they go with their root's hierarchy.
    for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
        DestroyGameObjectHierarchy(**it);
    // Newest first, so an asset goes before the ones made ahead of it, such as a material before
    // its shader.
    for (auto it = m_Assets.rbegin(); it != m_Assets.rend(); ++it)
        ImmediateDestroyObject(*it, 0);
    // With the fonts gone; the operating system's fonts it listed go with it.
    CleanupFreeType();
    if (m_MadeCanvasManager)
        CleanupCanvasManager();
    if (m_MadeCameraManager)
        CleanupCameraRenderManager();
    ReleaseScreenManager();
    ScriptingTest::TearDown();
}

::GameObject& UIApiTest::MakeUIObject(const char* name, ::GameObject* parent)
{
    ::GameObject* object = CreateGameObject(name, "RectTransform", nullptr);
    // A parented object must stay out of m_Roots, or TearDown would destroy it a second time after
    // its root.
    if (parent != nullptr)
        object->GetTransform()->SetParent(parent->GetTransform(), 0);
    else
        m_Roots.push_back(object);
    return *object;
}

::Object* UIApiTest::AddComponentByNameForTest(::GameObject& object, const char* className)
{
    return AddComponentByName(object, className, nullptr);
}

UI::Canvas& UIApiTest::MakeCanvas(int renderMode)
{
    auto& canvas = AddComponent<UI::Canvas>(MakeUIObject("Canvas"), "Canvas");
    canvas.SetRenderMode(renderMode);
    // Done here so that the canvas's rect already reflects the render mode and screen when the
    // caller adds children.
    canvas.UpdateCanvasRectTransform(true);
    return canvas;
}

TextGeneratorHolder* UIApiTest::NewTextGenerator()
{
    auto* generator = Moxtar::New<TextGeneratorHolder>();
    NativeCall<void(ScriptObject*)>("OrvexEngine.TextGenerator::Init")(generator);
    // The handle keeps the generator reachable after the caller's own references are gone, until
    // TearDown disposes of it.
    m_Generators.push_back(ScriptGCHandleNew(generator));
    return generator;
}

::Object* UIApiTest::MakeAssetOfClass(int classID)
{
    ::Object* object = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
    object->Reset();
    m_Assets.push_back(object);
    return object;
}
} // namespace ScriptingTests
