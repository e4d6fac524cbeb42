/*
 * Checks the script-side Camera class against the native camera it wraps. Most tests create
 * cameras through the script API, change state on the native object and read it back through the
 * script properties, or drive the native side and look at what reached script code. The fixture
 * supplies a 1920x1080 screen and a camera render manager, which the pixel, ordering and rendering
 * checks depend on. Callbacks record their calls in the shared script log, so order is checked by
 * comparing strings. A derived fixture adds objects along a ray and uses fake physics modules to
 * see which casts are made and with what arguments.
 */
#include "Managed/OrvexEngine/Values/Screen.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/GameObject/GameObject.h"
#include "Runtime/Core/Modules/CameraScriptHooks.h"
#include "Runtime/Moxtar/InternalCallRegistry.h"
#include "Runtime/Player/Screen/ScreenManager.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "TestSupport/FakePhysics2D.h"
#include "TestSupport/FakeRaycast.h"

#include <functional>
#include <string>

namespace ScriptingTests
{
namespace
{
using OrvexEngine::CameraClearFlags;
using OrvexEngine::Component;
using OrvexEngine::Object;
using OrvexEngine::Vector3;

// The tag that makes a camera a candidate for get_main; NewCamera's default tag of 0 leaves it
// out.
constexpr uint16_t kMainCameraTag = 5;

// Cameras made by script code on a 1920x1080 screen.
class CameraApi : public ScriptingTest
{
protected:
    void SetUp() override
    {
        // The active game objects' lists, where the main camera is looked for.
        ::GameObject::InitializeClass();
        CreateScreenManager(new FixedScreen(1920, 1080));
        // The managers are set up before the base fixture and taken down after it, so they exist
        // for as long as script objects are being made and torn down.
        InitializeCameraRenderManager();
        ScriptingTest::SetUp();
    }
    void TearDown() override
    {
        ScriptingTest::TearDown();
        CleanupCameraRenderManager();
        ReleaseScreenManager();
    }

    // The tag is set before the camera component is added, so the camera starts out on an object
    // that already carries it.
    Camera* NewCamera(const char16_t* name, uint16_t tag = 0)
    {
        OrvexEngine::GameObject* gameObject = NewGameObject(name);
        Native<::GameObject>(gameObject)->SetTag(tag);
        return static_cast<Camera*>(gameObject->AddComponent(OrvexEngine::TypeOf<Camera>()));
    }
    // Dereferences without a check, so the camera's native object must still be alive.
    static ::Camera& NativeOf(Camera* camera) { return *Native<::Camera>(camera); }
};

// Compares a script vector with a native one, component by component, since the two are different
// types and the results are rounded floats.
void ExpectNear(Vector3 actual, Vector3f expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

TEST_F(CameraApi, PropertiesReadTheNativeCamera)
{
    Camera* camera = NewCamera(u"Camera");
    ::Camera& native = NativeOf(camera);
    native.SetNear(0.5f);
    native.SetFar(250.0f);
    native.SetDepth(-2.0f);
    // The top bit is set on purpose: script code sees the mask as a signed integer, and the same
    // 32 bits must come back, here as -2147483647.
    native.SetCullingMask(0x80000001u);
    native.SetEventMask(0x30u);
    native.SetClearFlags(::Camera::kClearDepthOnly);
    native.SetNormalizedViewportRect(Rectf(0.25f, 0.5f, 0.5f, 1.0f));

    EXPECT_EQ(camera->get_nearClipPlane(), 0.5f);
    EXPECT_EQ(camera->get_farClipPlane(), 250.0f);
    EXPECT_EQ(camera->get_depth(), -2.0f);
    EXPECT_EQ(camera->get_cullingMask(), int32_t(0x80000001u));
    EXPECT_EQ(camera->get_eventMask(), 0x30);
    EXPECT_EQ(camera->get_clearFlags(), CameraClearFlags::Depth);
    EXPECT_EQ(camera->get_targetTexture(), nullptr);
    // The upper half of the viewport lies off the screen and is clipped.
    const OrvexEngine::Rect pixels = camera->get_pixelRect();
    // On 1920x1080 the rect starts at 0.25 * 1920 = 480 and 0.5 * 1080 = 540 and is 0.5 * 1920 =
    // 960 wide. Its full height of 1080 would end at 1620, so clipping at 1080 leaves 540.
    EXPECT_EQ(pixels.x, 480.0f);
    EXPECT_EQ(pixels.y, 540.0f);
    EXPECT_EQ(pixels.width, 960.0f);
    EXPECT_EQ(pixels.height, 540.0f);
}

TEST_F(CameraApi, ScreenPointsConvertAsTheNativeCameraDoes)
{
    Camera* camera = NewCamera(u"Camera");
    ::Camera& native = NativeOf(camera);
    native.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    camera->get_transform()->set_position({1, 2, -10});

    struct Case
    {
        Vector3 screen;
        Vector3 viewport;
    };
    // The viewport is the right half of the screen, 960 pixels wide from x = 960, so a point maps
    // to ((x - 960) / 960, y / 1080) and z passes through. For x = 0, y = 1620 that gives -1 and
    // 1.5: points outside the viewport are not clamped.
    const Case cases[] = {
        {{960, 0, 3}, {0, 0, 3}},
        {{1440, 540, 0}, {0.5f, 0.5f, 0}},
        {{1920, 1080, -1}, {1, 1, -1}},
        {{0, 1620, 7}, {-1, 1.5f, 7}},
    };
    for (const Case& c : cases)
    {
        ExpectNear(camera->ScreenToViewportPoint(c.screen), Vector3f(c.viewport.x, c.viewport.y, c.viewport.z));
        Vector3f origin, direction;
        // The native result is the expected value here, so this shows that both sides agree; the
        // centre ray after the loop checks an actual direction.
        native.ScreenPointToRay(c.screen.x, c.screen.y, origin, direction);
        const OrvexEngine::Ray ray = camera->ScreenPointToRay(c.screen);
        ExpectNear(ray.origin, origin);
        ExpectNear(ray.direction, direction);
    }
    // The centre of the viewport looks down the view axis.
    const OrvexEngine::Ray centre = camera->ScreenPointToRay({1440, 540, 0});
    EXPECT_NEAR(centre.direction.z, 1.0f, 1e-5f);
}

TEST_F(CameraApi, MainIsTheFirstEnabledCameraTaggedMainCamera)
{
    EXPECT_EQ(Camera::get_main(), nullptr);
    NewCamera(u"Untagged");
    Camera* disabled = NewCamera(u"Disabled", kMainCameraTag);
    disabled->set_enabled(false);
    EXPECT_EQ(Camera::get_main(), nullptr);

    Camera* main = NewCamera(u"Main", kMainCameraTag);
    EXPECT_EQ(Camera::get_main(), main);
    // This camera was made before "Main" but enabled after it, and still wins: the order of
    // enabling does not decide.
    disabled->set_enabled(true);
    EXPECT_EQ(Camera::get_main(), disabled);
    Object::DestroyImmediate(disabled->get_gameObject());
    EXPECT_EQ(Camera::get_main(), main);
}

TEST_F(CameraApi, AllCamerasFillsTheArrayInRenderOrder)
{
    Camera* front = NewCamera(u"Front");
    Camera* back = NewCamera(u"Back");
    NativeOf(back).SetDepth(-1.0f);
    // A disabled camera is not in the list, so switching it off and on enters it again, now with
    // its depth of -1.
    back->set_enabled(false);
    back->set_enabled(true);
    NewCamera(u"Off")->set_enabled(false);
    ASSERT_EQ(Camera::get_allCamerasCount(), 2);

    // One slot more than there are cameras, to show that the rest of the array stays null.
    auto* cameras = Moxtar::Array<Camera*>::New(3);
    EXPECT_EQ(Camera::GetAllCameras(cameras), 2);
    EXPECT_EQ((*cameras)[0], back);
    EXPECT_EQ((*cameras)[1], front);
    EXPECT_EQ((*cameras)[2], nullptr);

    EXPECT_EQ(RaisedMessage([] { Camera::GetAllCameras(nullptr); }), "NullReferenceException: (null)");
    // Two cameras do not fit into one slot, and the call raises instead of filling part of the
    // array.
    EXPECT_EQ(RaisedMessage([] { Camera::GetAllCameras(Moxtar::Array<Camera*>::New(1)); }),
              "ArgumentException: Passed in array to fill with cameras is to small to hold the number of cameras. Use "
              "Camera.allCamerasCount to get the needed size.");
}

// The script wrapper outlives its native camera, so calls on it must raise and not touch the
// destroyed object.
TEST_F(CameraApi, DestroyedCameraRaisesNullReference)
{
    Camera* camera = NewCamera(u"Camera");
    Object::DestroyImmediate(camera);
    EXPECT_EQ(RaisedMessage([camera] { camera->get_nearClipPlane(); }), "NullReferenceException: ");
    EXPECT_EQ(RaisedMessage([camera] { camera->get_pixelRect(); }), "NullReferenceException: ");
}
// The two loggers differ in their prefix, so a log entry tells which callback ran and for which
// camera.
void LogFirst(Camera* camera)
{
    ScriptLog().push_back("first " + Moxtar::ToUTF8(camera->get_name()));
}

void LogSecond(Camera* camera)
{
    ScriptLog().push_back("second " + Moxtar::ToUTF8(camera->get_name()));
}

TEST_F(CameraApi, RenderCallbacksRunInTheOrderCombined)
{
    Camera* camera = NewCamera(u"Eye");
    Camera::FireOnPreCull(camera); // nothing set
    Camera::onPreRender = static_cast<Camera::CameraCallback*>(System::Delegate::Combine(
        Camera::CameraCallback::Create<&LogFirst>(), Camera::CameraCallback::Create<&LogSecond>()));
    Camera::FireOnPreRender(camera);
    // No post-render callback is set, so this must add nothing to the log.
    Camera::FireOnPostRender(camera);
    // The callbacks are static and TearDown does not reset them; one left behind would also run
    // for the cameras of later tests.
    Camera::onPreRender = nullptr;
    EXPECT_EQ(ScriptLog(), (std::vector<std::string>{"first Eye", "second Eye"}));
}

// Here the events enter through the native hook table instead of the script class's own Fire
// methods. Pre-render has no callback, so three events leave two log entries.
TEST_F(CameraApi, NativeCameraEventsReachTheScriptCallbacks)
{
    Camera* camera = NewCamera(u"Eye");
    Camera::onPreCull = Camera::CameraCallback::Create<&LogFirst>();
    Camera::onPostRender = Camera::CameraCallback::Create<&LogSecond>();
    ASSERT_NE(GetCameraScriptEvents(), nullptr);
    GetCameraScriptEvents()->Fire(kCameraFireOnPreCull, NativeOf(camera));
    GetCameraScriptEvents()->Fire(kCameraFireOnPreRender, NativeOf(camera));
    GetCameraScriptEvents()->Fire(kCameraFireOnPostRender, NativeOf(camera));
    Camera::onPreCull = nullptr;
    Camera::onPostRender = nullptr;
    EXPECT_EQ(ScriptLog(), (std::vector<std::string>{"first Eye", "second Eye"}));
}
// Logs each OnRenderObject call with its game object's name.
class RenderObjectWatcher : public OrvexEngine::MoxtarBehaviour
{
public:
    void OnRenderObject() { ScriptLog().push_back("OnRenderObject " + Moxtar::ToUTF8(get_name())); }
};
// The builder runs during static initialisation, so the class and its OnRenderObject are
// registered before a test adds the component.
const auto s_RenderObjectWatcher =
    Moxtar::ClassBuilder<RenderObjectWatcher>("ScriptingTests.dll", "ScriptingTests", "RenderObjectWatcher")
        .Parent<OrvexEngine::MoxtarBehaviour>()
        .Method<&RenderObjectWatcher::OnRenderObject>("OnRenderObject");

TEST_F(CameraApi, BehavioursWithOnRenderObjectRunAfterEachCamerasRenderLoop)
{
    // Equal depths render in the order the cameras were added.
    NewCamera(u"First");
    NewCamera(u"Second");
    RenderObjectWatcher* watcher = NewGameObject(u"Watcher")->AddComponent<RenderObjectWatcher>();
    Camera::onPostRender = Camera::CameraCallback::Create<&LogFirst>();
    GetCameraRenderManager()->RenderOnscreenList();
    EXPECT_EQ(ScriptLog(), (std::vector<std::string>{"first First", "OnRenderObject Watcher", "first Second",
                                                     "OnRenderObject Watcher"}))
        << "after each camera's post-render callback";

    ScriptLog().clear();
    // With the watcher gone a second pass must log the camera callbacks alone, which shows that
    // rendering no longer calls into the destroyed behaviour.
    Object::DestroyImmediate(watcher);
    GetCameraRenderManager()->RenderOnscreenList();
    Camera::onPostRender = nullptr;
    EXPECT_EQ(ScriptLog(), (std::vector<std::string>{"first First", "first Second"})) << "a destroyed behaviour left";
}
} // namespace
} // namespace ScriptingTests

namespace ScriptingTests
{
namespace
{
TEST_F(CameraApi, TheScreenClassReadsTheScreenManager)
{
    EXPECT_EQ(OrvexEngine::Screen::get_width(), 1920);
    EXPECT_EQ(OrvexEngine::Screen::get_height(), 1080);
}

TEST_F(CameraApi, WithoutARenderManagerThereAreNoCameras)
{
    NewCamera(u"Camera");
    CleanupCameraRenderManager();
    EXPECT_EQ(Camera::get_allCamerasCount(), 0);
    EXPECT_EQ(Camera::GetAllCameras(Moxtar::Array<Camera*>::New(0)), 0);
    // Put back because TearDown expects a render manager to clean up, and the camera made above is
    // still alive until then.
    InitializeCameraRenderManager();
}

// A camera looking down +z at (0, 0, -10) with two objects along its ray:
// the first on "Ignore Raycast" (layer 2), the second on layer 0.
class MouseEventRays : public CameraApi
{
protected:
    void SetUp() override
    {
        // Must come first, since NewCamera needs the screen and render managers.
        CameraApi::SetUp();
        camera = NewCamera(u"Eye");
        NativeOf(camera).SetCullingMask(0xFFFFFFFFu);
        NativeOf(camera).SetEventMask(0xFFFFFFFFu);
        ignored = NewGameObject(u"Ignored");
        Native<::GameObject>(ignored)->SetLayer(2);
        target = NewGameObject(u"Target");
    }

    // The ignored object leads the list, so a cast that let layer 2 through would answer it and
    // not the target.
    std::vector<::GameObject*> Along() const { return {Native<::GameObject>(ignored), Native<::GameObject>(target)}; }

    Camera* camera = nullptr;
    OrvexEngine::GameObject* ignored = nullptr;
    OrvexEngine::GameObject* target = nullptr;
    // The direction has length 2, so a test can tell whether it was normalised before the cast.
    const OrvexEngine::Ray ray{{0, 0, -10}, {0, 0, 2}};
};

TEST_F(MouseEventRays, RayCastsSkipIgnoreRaycastAndUseTheCamerasMasks)
{
    // The fakes are never handed to the camera: while they exist, its casts reach them, and
    // without them nothing is hit.
    FakeRaycast raycast;
    FakePhysics2D physics2D;
    raycast.along = Along();
    physics2D.along = Along();

    EXPECT_EQ(camera->RaycastTry(ray, 100.0f, 0), target);
    EXPECT_EQ(camera->RaycastTry2D(ray, 100.0f, 0), target);
    ASSERT_EQ(raycast.casts.size(), 1u);
    // Both masks have every bit set, and layer 2 is bit 1 << 2 = 4, so what remains is ~4, or
    // 0xFFFFFFFB.
    EXPECT_EQ(raycast.casts[0].layerMask, ~4u) << "culling AND event mask without layer 2";
    EXPECT_EQ(raycast.casts[0].ray.direction, Vector3f(0, 0, 1)) << "normalised";
    EXPECT_EQ(raycast.casts[0].maxDistance, 100.0f);
    ASSERT_EQ(physics2D.casts.size(), 1u);
    EXPECT_EQ(physics2D.casts[0].layerMask, ~4u);

    // The argument's mask is not used; the camera's masks are.
    NativeOf(camera).SetEventMask(~1u);
    // An event mask of ~1 drops layer 0, the target's, and layer 2 is always left out, so neither
    // object remains. The argument -1 would select every layer if it counted.
    EXPECT_EQ(camera->RaycastTry(ray, 100.0f, -1), nullptr);
    EXPECT_EQ(camera->RaycastTry2D(ray, 100.0f, -1), nullptr);
    NativeOf(camera).SetEventMask(0xFFFFFFFFu);
    NativeOf(camera).SetCullingMask(4u);
    EXPECT_EQ(camera->RaycastTry(ray, 100.0f, -1), nullptr) << "layer 2 alone is never hit";
}

TEST_F(MouseEventRays, TheScriptCastAsksForTheDefaultTriggerHandlingWhichTheNativePassesOn)
{
    FakeRaycast raycast;
    raycast.along = Along();
    EXPECT_EQ(camera->RaycastTry(ray, 100.0f, 0), target);
    using Native3D = ScriptObject* (*)(ScriptObject*, const ::Ray*, float, int32_t, int32_t);
    const auto native = reinterpret_cast<Native3D>(ResolveInternalCall(
        "OrvexEngine.Camera::INTERNAL_CALL_RaycastTry(OrvexEngine.Camera,OrvexEngine.Ray&,System.Single,System.Int32,"
        "OrvexEngine.QueryTriggerInteraction)"));
    ASSERT_NE(native, nullptr);
    const ::Ray nativeRay{{0, 0, -10}, {0, 0, 2}};
    constexpr int32_t kCollideWithTriggers = 2;
    // Calls the native directly, since the script call above takes no trigger argument; a value
    // other than the default 0 shows that it is passed on unchanged.
    native(reinterpret_cast<ScriptObject*>(camera), &nativeRay, 100.0f, 0, kCollideWithTriggers);
    ASSERT_EQ(raycast.casts.size(), 2u);
    EXPECT_EQ(raycast.casts[0].triggerInteraction, 0);
    EXPECT_EQ(raycast.casts[1].triggerInteraction, kCollideWithTriggers);
}

TEST_F(MouseEventRays, TinyDistancesAndZeroDirectionsCastNothing)
{
    FakeRaycast raycast;
    FakePhysics2D physics2D;
    raycast.along = Along();
    physics2D.along = Along();
    // Too short a direction to normalise, while the distance used with it is valid, so the two
    // reasons for casting nothing are tested apart.
    const OrvexEngine::Ray still{{0, 0, -10}, {0, 0, 1e-6f}};
    EXPECT_EQ(camera->RaycastTry(ray, 0.0f, 0), nullptr);
    EXPECT_EQ(camera->RaycastTry2D(ray, 1e-8f, 0), nullptr);
    EXPECT_EQ(camera->RaycastTry(still, 100.0f, 0), nullptr);
    EXPECT_EQ(camera->RaycastTry2D(still, 100.0f, 0), nullptr);
    // Objects do lie along the ray, so the null answers alone could hide a cast; the empty records
    // show that the physics modules were not asked.
    EXPECT_TRUE(raycast.casts.empty());
    EXPECT_TRUE(physics2D.casts.empty());
}

TEST_F(MouseEventRays, WithoutPhysicsModulesNothingIsHit)
{
    EXPECT_EQ(camera->RaycastTry(ray, 100.0f, 0), nullptr);
    EXPECT_EQ(camera->RaycastTry2D(ray, 100.0f, 0), nullptr);
}
} // namespace
} // namespace ScriptingTests
