// The script side's mouse events: each frame the player loop's common method
// DoSendMouseEvents finds what lies under the pointer through every camera
// (here over the fake 3D and 2D ray casts) and sends the mouse messages.

#include "Managed/OrvexEngine/Renderer.h"
#include "Managed/OrvexEngine/SendMouseEvents.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Behaviour/Behaviour.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Modules/RegistrationLists.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Moxtar/ScriptObjectBinding.h"
#include "Runtime/Moxtar/ScriptingInvocation.h"
#include "Runtime/Player/Input/InputManager.h"
#include "Runtime/Scripting/Tests/ScopedNative.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "TestSupport/FakePhysics2D.h"
#include "TestSupport/FakeRaycast.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <optional>
#include <string>
#include <vector>

namespace ScriptingTests
{
namespace
{
using OrvexEngine::GameObject;

// Logs each mouse message its game object receives as "<object> <message>".
class MouseListener : public OrvexEngine::MoxtarBehaviour
{
public:
    void OnMousePress() { Log("press"); }
    void OnMouseClick() { Log("click"); }
    void OnMouseRelease() { Log("release"); }
    void OnMouseDrag() { Log("drag"); }
    void OnMouseOver() { Log("over"); }
    void OnMouseExit() { Log("exit"); }
    void OnMouseEnter() { Log("enter"); }

private:
    void Log(const char* message)
    {
        // The name is read when the message arrives, so a press on the object "A" becomes "A
        // press". The order of the entries is the order of delivery, which the tests compare
        // exactly.
        ScriptLog().push_back(Moxtar::ToUTF8(get_gameObject()->get_name()) + " " + message);
    }
};

// Registers the class during static initialization. Each handler needs its entry here to be
// reachable by name as a script method.
const auto s_MouseListener =
    Moxtar::ClassBuilder<MouseListener>("ScriptingTests.dll", "ScriptingTests", "MouseListener")
        .Parent<OrvexEngine::MoxtarBehaviour>()
        .Method<&MouseListener::OnMousePress>("OnMousePress")
        .Method<&MouseListener::OnMouseClick>("OnMouseClick")
        .Method<&MouseListener::OnMouseRelease>("OnMouseRelease")
        .Method<&MouseListener::OnMouseDrag>("OnMouseDrag")
        .Method<&MouseListener::OnMouseOver>("OnMouseOver")
        .Method<&MouseListener::OnMouseExit>("OnMouseExit")
        .Method<&MouseListener::OnMouseEnter>("OnMouseEnter");

// A camera's GUI layer as far as the mouse events see it: a component of its
// class whose hit test the test answers.
class TestGUILayer : public ::Behaviour
{
public:
    // The constants are those of GUILayer, so GetClassID reports that class although the object is
    // a TestGUILayer.
    DECLARE_CLASS_CONSTANTS(GUILayer)

    explicit TestGUILayer(MemoryLabel label) : ::Behaviour(label) {}
    int GetClassID() const override { return kClassID; }
    // Left empty together with RemoveFromManager, so that enabling or disabling the layer enters
    // it in no manager.
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

// The element that the hit test of gHitLayer finds; other layers find none.
OrvexEngine::GUILayer* gHitLayer = nullptr;
// Both pointers are plain references to objects of the running test. SetUp sets them back to null,
// as those objects do not outlive their test.
OrvexEngine::Behaviour* gGUIElement = nullptr;

// Takes the place of the native hit test and ignores the pointer position: the answer depends on
// the layer alone. Null means that nothing was found.
OrvexEngine::Behaviour* HitTestGUIElement(OrvexEngine::GUILayer* layer, const Vector3f*)
{
    return layer == gHitLayer ? gGUIElement : nullptr;
}

constexpr int kMouseButton0Key = 323;
// Two different layers let a camera's mask take one target and leave out the other: 1u << 8 is
// 0x100 and 1u << 9 is 0x200.
constexpr int kLayerA = 8;
constexpr int kLayerB = 9;

// Cameras on a 1920x1080 screen, an input manager for the pointer and the
// first mouse button, and the fake ray casts; each frame is the player
// loop's mouse-event step followed by the end of the frame's input.
class MouseEvents : public ScriptingTest
{
protected:
    void SetUp() override
    {
        ::GameObject::InitializeClass();
        CreateScreenManager(new FixedScreen(1920, 1080));
        InitializeCameraRenderManager();
        m_Input->Reset();
        // Script code reads the pointer and the button through the manager in this slot, so it has
        // to be in place before the first frame runs.
        SetManagerPtrInContext(ManagerContext::kInputManager, m_Input.object);
        ScriptingTest::SetUp();
        // After the start-up registration, which would replace it.
        m_HitTest.emplace("OrvexEngine.GUILayer::INTERNAL_CALL_HitTest", &HitTestGUIElement);
        gHitLayer = nullptr;
        gGUIElement = nullptr;
        // Whatever an earlier test left pressed or hovered is gone with its objects.
        MouseFrame();
        // Drops what the flushing frame logged, so that each test starts with an empty log.
        ScriptLog().clear();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order: the replaced hit test goes first, while the scripting
        // side it is registered with still stands, and the screen goes last.
        m_HitTest.reset();
        ScriptingTest::TearDown();
        SetManagerPtrInContext(ManagerContext::kInputManager, nullptr);
        CleanupCameraRenderManager();
        ReleaseScreenManager();
    }

    // Makes a camera that takes part in the events with no layer left out. Cameras with a lower
    // depth are asked first, so a camera of depth 1 can overrule the hits of one of depth 0.
    OrvexEngine::Camera* NewEventCamera(const char16_t* name, float depth)
    {
        OrvexEngine::Camera* camera =
            static_cast<OrvexEngine::Camera*>(NewGameObject(name)->AddComponent(OrvexEngine::TypeOf<Camera>()));
        ::Camera& native = *Native<::Camera>(camera);
        native.SetDepth(depth);
        // A ray is cast with the layers found in both masks. With all bits set in each, a test
        // narrows just the mask it is about.
        native.SetCullingMask(0xFFFFFFFFu);
        native.SetEventMask(0xFFFFFFFFu);
        // The render manager sorts its cameras by depth when they are enabled.
        camera->set_enabled(false);
        camera->set_enabled(true);
        return camera;
    }
    ::GameObject* NewTarget(const char16_t* name, int layer)
    {
        GameObject* target = NewGameObject(name);
        target->AddComponent(OrvexEngine::TypeOf<MouseListener>());
        ::GameObject* native = Native<::GameObject>(target);
        native->SetLayer(layer);
        return native;
    }

    // One frame with the pointer at (x, y) and the first button as given;
    // the player loop skips the cameras that render into textures.
    void MouseFrame(float x, float y, bool held, int32_t skipTextureCameras = 1)
    {
        // The pointer and the button must be set before the call, because the script method reads
        // them while it runs.
        m_Input->SetMousePosition({x, y});
        m_Input->SetKeyState(kMouseButton0Key, held);
        const CommonScriptingClasses& common = m_Manager->GetCommonScriptingClasses();
        ScriptingInvocation invocation(common.doSendMouseEvents);
        invocation.m_Arguments.AddInt(skipTextureCameras);
        invocation.InvokeChecked();
        // Ends the frame's input, so that a button still held in the next frame no longer counts
        // as newly pressed. Two held frames thus give a press and then a drag.
        m_Input->InputEndFrame();
    }
    void MouseFrame(bool held = false) { MouseFrame(960, 540, held); }

    // The messages of the frame, cleared for the next one.
    std::vector<std::string> Messages()
    {
        // Copied before the log is cleared, so a second call without a frame in between gives an
        // empty list.
        std::vector<std::string> messages = ScriptLog();
        ScriptLog().clear();
        return messages;
    }
    using Log = std::vector<std::string>;

    static OrvexEngine::GUILayer* AddGUILayer(OrvexEngine::Camera* camera)
    {
        // The cast holds because the component asked for is of the very type it is cast to.
        return static_cast<OrvexEngine::GUILayer*>(
            camera->get_gameObject()->AddComponent(OrvexEngine::TypeOf<OrvexEngine::GUILayer>()));
    }
    // A GUI element of the target: its listener.
    static OrvexEngine::Behaviour* ElementOf(::GameObject* target)
    {
        // The listener serves as the element because the hit test has to return a behaviour, and
        // it also logs what its game object then receives.
        auto* gameObject = static_cast<GameObject*>(GetOrCreateScriptObject(target));
        return gameObject->template GetComponent<MouseListener>();
    }

    ScopedObject<InputManager> m_Input;
    // Optional so that it can be put in place after the base class has registered its methods and
    // be removed before the base class shuts down.
    std::optional<ScopedNative> m_HitTest;
    // In both fakes "along" is what the test places under the pointer and "casts" records the rays
    // that were asked for.
    FakeRaycast m_Raycast;
    FakePhysics2D m_Physics2D;
};

TEST_F(MouseEvents, TheEngineFindsBothEntryPoints)
{
    const CommonScriptingClasses& common = m_Manager->GetCommonScriptingClasses();
    EXPECT_TRUE(common.doSendMouseEvents);
    EXPECT_TRUE(common.setMouseMoved);
}

// The button's messages come before the hover messages of the same frame. The five frames take the
// button through up, newly down, still down, newly up and up again, while "over" repeats as long
// as the pointer stays on the object.
TEST_F(MouseEvents, PressAndReleaseOverOneObjectClickBeforeTheRelease)
{
    NewEventCamera(u"Eye", 0);
    m_Raycast.along = {NewTarget(u"A", kLayerA)};

    MouseFrame(false);
    EXPECT_EQ(Messages(), (Log{"A enter", "A over"}));
    MouseFrame(true);
    EXPECT_EQ(Messages(), (Log{"A press", "A over"}));
    MouseFrame(true);
    EXPECT_EQ(Messages(), (Log{"A drag", "A over"}));
    MouseFrame(false);
    EXPECT_EQ(Messages(), (Log{"A click", "A release", "A over"}));
    MouseFrame(false);
    EXPECT_EQ(Messages(), (Log{"A over"}));
}

TEST_F(MouseEvents, ReleaseOverAnotherObjectGivesNoClickAndDragFollowsThePressedObject)
{
    NewEventCamera(u"Eye", 0);
    ::GameObject* a = NewTarget(u"A", kLayerA);
    ::GameObject* b = NewTarget(u"B", kLayerB);
    m_Raycast.along = {a};
    // The first frame already has the button down, so the press and the enter fall together, the
    // press first.
    MouseFrame(true);
    EXPECT_EQ(Messages(), (Log{"A press", "A enter", "A over"}));

    // Off A and over nothing, then over B: A keeps getting the drag.
    m_Raycast.along = {};
    MouseFrame(true);
    EXPECT_EQ(Messages(), (Log{"A drag", "A exit"}));
    m_Raycast.along = {b};
    MouseFrame(true);
    EXPECT_EQ(Messages(), (Log{"A drag", "B enter", "B over"}));
    MouseFrame(false);
    // The release goes to A, where the press began. B is the one under the pointer, so the two
    // differ and no click is sent.
    EXPECT_EQ(Messages(), (Log{"A release", "B over"}));
}

// The 3D and the 2D cast each fill a slot of their own, and each slot compares its hit with its
// own hit of the last frame.
TEST_F(MouseEvents, EachHitSlotKeepsItsOwnHitsAndMovingBetweenObjectsExitsFirst)
{
    NewEventCamera(u"Eye", 0);
    ::GameObject* a = NewTarget(u"A", kLayerA);
    ::GameObject* b = NewTarget(u"B", kLayerB);
    m_Raycast.along = {a};
    m_Physics2D.along = {b};
    MouseFrame();
    EXPECT_EQ(Messages(), (Log{"A enter", "A over", "B enter", "B over"}));

    m_Raycast.along = {b};
    m_Physics2D.along = {};
    MouseFrame();
    // The 3D slot moves from A to B and is handled first; then the 2D slot loses B. B is therefore
    // entered and left within one frame, as the slots do not know of each other.
    EXPECT_EQ(Messages(), (Log{"A exit", "B enter", "B over", "B exit"}));
}

TEST_F(MouseEvents, ACameraThatMissesKeepsAnEarlierHitUnlessItClearsColour)
{
    OrvexEngine::Camera* first = NewEventCamera(u"First", 0);
    OrvexEngine::Camera* second = NewEventCamera(u"Second", 1);
    // The target is on layer A, so the first camera hits it and the second, asked later, misses it
    // in each case.
    Native<::Camera>(first)->SetCullingMask(1u << kLayerA);
    Native<::Camera>(second)->SetCullingMask(1u << kLayerB);
    m_Raycast.along = {NewTarget(u"A", kLayerA)};
    // The same target in both fakes fills both slots, which is why each expected message appears
    // twice.
    m_Physics2D.along = m_Raycast.along;

    struct Case
    {
        uint32_t clearFlags;
        Log messages;
    };
    // The order of the rows matters, since each starts from the hover state the row before it
    // left. Depth only keeps the hit and enters A, nothing keeps it again and gives just "over",
    // and the skybox drops it and exits. The second depth-only row enters A once more so that the
    // solid colour has something to exit.
    const Case cases[] = {
        {::Camera::kClearDepthOnly, {"A enter", "A over", "A enter", "A over"}},
        {::Camera::kClearNothing, {"A over", "A over"}},
        {::Camera::kClearSkybox, {"A exit", "A exit"}},
        {::Camera::kClearDepthOnly, {"A enter", "A over", "A enter", "A over"}},
        {::Camera::kClearSolidColor, {"A exit", "A exit"}},
    };
    for (const Case& c : cases)
    {
        Native<::Camera>(second)->SetClearFlags(c.clearFlags);
        MouseFrame();
        EXPECT_EQ(Messages(), c.messages) << "clear flags " << c.clearFlags;
    }
}

TEST_F(MouseEvents, AnEventMaskOfZeroCastsNoRays)
{
    OrvexEngine::Camera* camera = NewEventCamera(u"Eye", 0);
    // The culling mask still takes all layers, so the missing casts come from the event mask
    // alone.
    Native<::Camera>(camera)->SetEventMask(0);
    m_Raycast.along = {NewTarget(u"A", kLayerA)};
    m_Physics2D.along = m_Raycast.along;
    MouseFrame();
    EXPECT_EQ(Messages(), Log{});
    // An empty log could also mean that the rays missed; the empty records show that none were
    // cast.
    EXPECT_TRUE(m_Raycast.casts.empty());
    EXPECT_TRUE(m_Physics2D.casts.empty());
}

TEST_F(MouseEvents, AnEventMaskOfZeroStillAsksTheGUILayer)
{
    OrvexEngine::Camera* camera = NewEventCamera(u"Eye", 0);
    Native<::Camera>(camera)->SetEventMask(0);
    gHitLayer = AddGUILayer(camera);
    gGUIElement = ElementOf(NewTarget(u"Button", kLayerA));
    m_Raycast.along = {NewTarget(u"A", kLayerA)};
    MouseFrame(true);
    EXPECT_EQ(Messages(), (Log{"Button press", "Button enter", "Button over"}));
    // A lies along the ray but gets no message, so the button was found through the GUI layer
    // alone.
    EXPECT_TRUE(m_Raycast.casts.empty());
}

TEST_F(MouseEvents, ALaterCamerasGUILayerThatFindsNothingEmptiesTheSlot)
{
    OrvexEngine::Camera* first = NewEventCamera(u"First", 0);
    OrvexEngine::Camera* second = NewEventCamera(u"Second", 1);
    gHitLayer = AddGUILayer(first);
    gGUIElement = ElementOf(NewTarget(u"Button", kLayerA));
    MouseFrame();
    EXPECT_EQ(Messages(), (Log{"Button enter", "Button over"}));
    // Until now the second camera had no GUI layer and left the first camera's hit alone. With
    // one, its hit test returns null, and that null replaces the button.
    OrvexEngine::GUILayer* secondLayer = AddGUILayer(second);
    MouseFrame();
    EXPECT_EQ(Messages(), (Log{"Button exit"}));
    // The roles swap: the first camera finds nothing, then the second finds the button and fills
    // the slot again.
    gHitLayer = secondLayer;
    MouseFrame();
    EXPECT_EQ(Messages(), (Log{"Button enter", "Button over"}));
}

TEST_F(MouseEvents, TheRaysUseTheCamerasMasksAndReachTheFarPlane)
{
    OrvexEngine::Camera* camera = NewEventCamera(u"Eye", 0);
    ::Camera& native = *Native<::Camera>(camera);
    // The masks share bits 6 and 7: 0x0F0 has bits 4 to 7 and 0x3C0 has bits 6 to 9, which leaves
    // 0x0C0.
    native.SetCullingMask(0x0F0u);
    native.SetEventMask(0x3C0u);
    native.SetNear(1.0f);
    // The ray starts on the near plane, so its length is 51 - 1 = 50 and not 51.
    native.SetFar(51.0f);
    MouseFrame();
    ASSERT_EQ(m_Raycast.casts.size(), 1u);
    ASSERT_EQ(m_Physics2D.casts.size(), 1u);
    // The pointer is at the centre: the ray runs down the view axis.
    EXPECT_NEAR(m_Raycast.casts[0].maxDistance, 50.0f, 1e-3f);
    EXPECT_NEAR(m_Physics2D.casts[0].distance, 50.0f, 1e-3f);
    EXPECT_EQ(m_Raycast.casts[0].layerMask, 0x0C0u);
    EXPECT_EQ(m_Physics2D.casts[0].layerMask, 0x0C0u);
}

// The call holds for one frame: that frame tests no hits and uses up the mark, and the frame after
// it casts again.
TEST_F(MouseEvents, AfterSetMouseMovedTheNextFrameHitsNothing)
{
    NewEventCamera(u"Eye", 0);
    m_Raycast.along = {NewTarget(u"A", kLayerA)};
    MouseFrame(true);
    EXPECT_EQ(Messages(), (Log{"A press", "A enter", "A over"}));

    OrvexEngine::SendMouseEvents::SetMouseMoved();
    MouseFrame(true);
    // With no hit the hover ends, but the pressed object is remembered apart from it and still
    // gets the drag.
    EXPECT_EQ(Messages(), (Log{"A drag", "A exit"}));
    EXPECT_EQ(m_Raycast.casts.size(), 1u) << "the consumed frame casts nothing";
    OrvexEngine::SendMouseEvents::SetMouseMoved();
    MouseFrame(false);
    EXPECT_EQ(Messages(), (Log{"A release"})) << "no click without a hit";
    MouseFrame(false);
    // The mark is used up, so the ray is cast again and A is entered anew.
    EXPECT_EQ(Messages(), (Log{"A enter", "A over"}));
}

TEST_F(MouseEvents, ThePixelRectangleHoldsItsLeftAndBottomEdgesOnly)
{
    OrvexEngine::Camera* camera = NewEventCamera(u"Eye", 0);
    Native<::Camera>(camera)->SetNormalizedViewportRect(Rectf(0.25f, 0.25f, 0.5f, 0.5f));
    m_Raycast.along = {NewTarget(u"A", kLayerA)};
    // Pixels 480 to 1440 across and 270 to 810 up.
    struct Case
    {
        float x, y;
        bool inside;
    };
    // The edges come from 0.25 * 1920 = 480, 480 + 960 = 1440, 0.25 * 1080 = 270 and 270 + 540 =
    // 810. Exactly 480 and 270 are inside, exactly 1440 and 810 are outside, and the other rows
    // lie a tenth of a pixel from an edge.
    const Case cases[] = {
        {480, 270, true},  {1439.9f, 809.9f, true}, {1440, 500, false},
        {600, 810, false}, {479.9f, 500, false},    {600, 269.9f, false},
    };
    for (const Case& c : cases)
    {
        // The fake keeps its casts over all cases, so each case counts what its own frame added.
        const size_t castsBefore = m_Raycast.casts.size();
        MouseFrame(c.x, c.y, false);
        EXPECT_EQ(m_Raycast.casts.size() - castsBefore, c.inside ? 1u : 0u) << c.x << ", " << c.y;
    }
}

TEST_F(MouseEvents, ACameraThatRendersIntoATextureIsNotAskedWhenTheLoopSkipsThem)
{
    OrvexEngine::Camera* camera = NewEventCamera(u"Eye", 0);
    ScopedObject<RenderTexture> texture;
    // The same size as the screen, so the pointer is inside the camera's pixels with the texture
    // as well.
    texture->SetWidth(1920);
    texture->SetHeight(1080);
    Native<::Camera>(camera)->SetTargetBuffers(&*texture);
    gHitLayer = AddGUILayer(camera);
    gGUIElement = ElementOf(NewTarget(u"Button", kLayerA));
    m_Raycast.along = {NewTarget(u"A", kLayerA)};
    m_Physics2D.along = m_Raycast.along;

    MouseFrame(960, 540, false);
    EXPECT_EQ(Messages(), Log{});
    EXPECT_TRUE(m_Raycast.casts.empty());
    EXPECT_TRUE(m_Physics2D.casts.empty());
    // Without the skip the same camera finds what lies under the pointer.
    MouseFrame(960, 540, false, 0);
    // One pair for each slot, in the order in which they are handled: the GUI element, the 3D hit
    // and the 2D hit.
    EXPECT_EQ(Messages(), (Log{"Button enter", "Button over", "A enter", "A over", "A enter", "A over"}));
    EXPECT_EQ(m_Raycast.casts.size(), 1u);
    // The texture goes at the end of this scope while the camera lives until TearDown, so the
    // camera must let go of it first.
    Native<::Camera>(camera)->SetTargetBuffers(nullptr);
}

TEST_F(MouseEvents, DestroyedHitsGetNoReleaseOrExit)
{
    NewEventCamera(u"Eye", 0);
    ::GameObject* a = NewTarget(u"A", kLayerA);
    m_Raycast.along = {a};
    MouseFrame(true);
    EXPECT_EQ(Messages(), (Log{"A press", "A enter", "A over"}));
    // The fake refers to A as well, so it is emptied before A is destroyed.
    m_Raycast.along = {};
    ImmediateDestroyObject(a, 0);
    // A was both pressed and hovered, so without the destruction this frame would log "A release"
    // and "A exit".
    MouseFrame(false);
    EXPECT_EQ(Messages(), Log{});
}
} // namespace

// Registers TestGUILayer under the class of the GUI layer, so that adding that component creates
// the test's class. It must run before a test adds a GUI layer, and it sits outside the unnamed
// namespace so that it can be called from elsewhere.
void RegisterGUILayerTestClass()
{
    SetObjectClassRegistrars<TestGUILayer>();
}
} // namespace ScriptingTests
