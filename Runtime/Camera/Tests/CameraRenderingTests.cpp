/*
 * Drives cameras through culling and rendering against a test device, then checks the events
 * raised, the state left on the device, the cull results and the logged errors. The usual path is
 * to make a camera, set its properties, cull into a CameraCullRecord and render from that record;
 * RenderOnRequest does both steps in one call and takes no record. Handlers put in onEvent run
 * inside those calls, which is how tests disable, nest or inspect a camera halfway through.
 * Graphics caps, render loop settings, player loop hooks and the global callback lists are shared
 * by the whole process, so several tests copy them first and put them back by hand.
 */
#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Camera/RenderLoops/Tests/TakenTexturesTestSupport.h"
#include "Runtime/Camera/Shadows/ShadowMapCache.h"
#include "Runtime/Camera/Tests/CameraRenderTestSupport.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"
#include "TestSupport/FakeColorSpaceSettings.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <cmath>
#include <vector>

namespace
{
// The tests count these two texts in the captured log, so a new wording where they are logged has
// to be repeated here.
constexpr const char* kRecursiveCullMessage = "Recursive culling with the same camera is not possible.";
constexpr const char* kReentrantRenderMessage =
    "Attempting to render from a camera that is currently rendering. Create a copy of the camera (Camera.CopyFrom) if "
    "you wish to do this.";

// Settings whose quality level has the given anti-aliasing, installed while
// they live.
class ScopedQualityAntiAliasing final : public RenderLoopSettings
{
public:
    // Installs a raw pointer to this object. The destructor installs null and not the settings
    // that were there before, so two of these must not overlap.
    explicit ScopedQualityAntiAliasing(int antiAliasing) : m_AntiAliasing(antiAliasing) { SetRenderLoopSettings(this); }
    ~ScopedQualityAntiAliasing() { SetRenderLoopSettings(nullptr); }

    int GetAntiAliasing() override { return m_AntiAliasing; }

private:
    int m_AntiAliasing;
};

// A vector gives EXPECT_EQ something it can compare and print number by number when a check fails.
std::vector<int> Values(const RectInt& r)
{
    return {r.x, r.y, r.width, r.height};
}

std::vector<float> Values(const Matrix4x4f& m)
{
    std::vector<float> values;
    // The first index runs fastest: i = 6 reads Get(2, 1). Both sides of a comparison pass through
    // here, so they share the order.
    for (int i = 0; i < 16; ++i)
        values.push_back(m.Get(i % 4, i / 4));
    return values;
}

bool GlobalKeywordEnabled(const char* name)
{
    // A missing global state reads as a disabled keyword, so an expectation of false also holds
    // when no state exists.
    const Lumacode::GlobalShaderState* state = Lumacode::GetGlobalShaderState();
    return state != nullptr && state->keywords.IsEnabled(GetShaderKeywordIndex(name));
}

// Changes the shared caps and leaves them changed. A caller that needs the old values has to copy
// them before this call.
void EnableDeferredPaths()
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasRenderToTexture = true;
    caps.hasRenderPathLightPrePass = true;
    caps.hasRenderPathDeferredShading = true;
}

using CameraCullingTest = CameraRenderTest;
using CameraRenderingTest = CameraRenderTest;

TEST_F(CameraCullingTest, CameraDisabledInOnPreCullIsNotCulledFurtherUnlessTheRequestSaysSo)
{
    Camera& camera = MakeCamera(0);
    // The camera is enabled when Cull starts and is switched off halfway, so the check under test
    // is one that comes after OnPreCull, not one at the entry.
    onEvent = [](const std::string& event, Camera& c) {
        if (event == "OnPreCull")
            c.SetEnabled(false);
    };
    CameraCullRecord results;
    camera.Cull(results);
    EXPECT_FALSE(results.culled);
    // The record was never filled, and Render has to notice that by itself: neither pre-render
    // event may appear.
    camera.Render(results, kRenderSetViewport);
    EXPECT_EQ(EventsNamed("FireOnPreCull"), std::vector<std::string>{"FireOnPreCull 0"}) << "scripts hear it too";
    EXPECT_EQ(EventsNamed("OnPreRender"), std::vector<std::string>{});
    EXPECT_EQ(EventsNamed("FireOnPreRender"), std::vector<std::string>{});

    // A standalone render culls and renders the disabled camera anyway.
    events.clear();
    // The handler is still installed and the camera is still disabled, yet the request has to go
    // all the way through to the post-render event.
    camera.RenderOnRequest(0, nullptr, -1);
    EXPECT_EQ(EventsNamed("FireOnPreCull"), std::vector<std::string>{"FireOnPreCull 0"});
    EXPECT_EQ(EventsNamed("FireOnPreRender"), std::vector<std::string>{"FireOnPreRender 0"});
    EXPECT_EQ(EventsNamed("FireOnPostRender"), std::vector<std::string>{"FireOnPostRender 0"});
}

// What a render on request raises, in order: the UI canvas module's two
// pre-render hooks, then the global lists of the request, the culling, the
// visible renderers of a type and the render's begin, each once.
std::vector<std::string>* gRaised = nullptr;
// The hooks and lists take plain function pointers, which cannot carry state, so these functions
// reach the test's vector through gRaised. It must be set before any of them is registered. Their
// labels matter only for the comparison at the end of the test.
void NoteCanvasPlacement()
{
    gRaised->push_back("canvas placement");
}
void NoteCanvasWillRender()
{
    gRaised->push_back("canvas will render");
}
void NoteRequested(Camera*)
{
    gRaised->push_back("list 22");
}
void NoteCullDone(const CullSurvivorLists&, const RendererListView*)
{
    gRaised->push_back("list 23");
}
void NoteVisibleRenderers(BaseRenderer* const*, size_t, Camera*)
{
    gRaised->push_back("list 24");
}
void NoteRenderBegins(Camera*)
{
    gRaised->push_back("list 21");
}

TEST_F(CameraRenderingTest, ARenderOnRequestRaisesTheCanvasHooksAndItsGlobalListsOnceInOrder)
{
    Camera& camera = MakeCamera(0);
    std::vector<std::string> raised;
    gRaised = &raised;
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    // Copies the whole hook table, so one assignment at the end restores the two hooks replaced
    // below along with the rest.
    const PlayerLoopHooks saved = hooks;
    hooks.CanvasCameraSpaceTransformsHook = &NoteCanvasPlacement;
    hooks.CanvasWillRenderHook = &NoteCanvasWillRender;
    GlobalCallbacks& lists = GetGlobalCallbacks();
    lists.requestedRenderBegins.Register(&NoteRequested);
    lists.sceneCullDone.Register(&NoteCullDone);
    // Only the list of renderer type 0 is watched, so a single "list 24" entry is expected even if
    // other types have visible renderers.
    lists.visibleRenderersOfType[0].Register(&NoteVisibleRenderers);
    lists.cameraRenderBegins.Register(&NoteRenderBegins);

    camera.RenderOnRequest(0, nullptr, -1);

    // The functions have to leave the lists before gRaised becomes null; one left behind would
    // write through the null pointer at the next cull or render.
    lists.cameraRenderBegins.Unregister(&NoteRenderBegins);
    lists.visibleRenderersOfType[0].Unregister(&NoteVisibleRenderers);
    lists.sceneCullDone.Unregister(&NoteCullDone);
    lists.requestedRenderBegins.Unregister(&NoteRequested);
    hooks = saved;
    gRaised = nullptr;
    // "list 21" comes last although its number is the lowest: the render begins only after the
    // culling and its renderer lists are done.
    EXPECT_EQ(raised, (std::vector<std::string>{"canvas placement", "canvas will render", "list 22", "list 23",
                                                "list 24", "list 21"}));
}

TEST_F(CameraCullingTest, InactiveGameObjectIsCulledOnlyWithTheCullWhenDisabledFlag)
{
    Camera& camera = MakeCamera(0);
    // Deactivates the game object and not the camera component, the other way for a camera to be
    // out of use.
    camera.GetGameObjectPtr()->SetActive(false);
    // Flags of 0 must leave the record unculled, and kCullWhenDisabled must fill it, so the
    // expected result is simply flags != 0.
    for (const uint32_t flags : {0u, uint32_t(CameraCullRequest::kCullWhenDisabled)})
    {
        // A new record for each pass, so that a culled mark from one pass cannot be taken for the
        // result of the next.
        CameraCullRecord results;
        camera.CullWithRequest({&camera, flags, nullptr, -1}, results);
        EXPECT_EQ(results.culled, flags != 0) << flags;
    }
}

TEST_F(CameraCullingTest, CullingACameraFromItsOwnCullingIsRefused)
{
    Camera& camera = MakeCamera(0);
    // These are static because cullAgain has to stay without captures to be registered as a plain
    // function, and such a lambda can still use static locals.
    static Camera* s_Nested = nullptr;
    // Starts at -1 to tell a callback that never ran from a nested cull that was refused, which
    // stores 0.
    static int s_NestedCulled = -1;
    s_Nested = &camera;
    // Runs from inside the outer Cull, while the camera is still marked as culling, and asks the
    // same camera to cull into a second record.
    const auto cullAgain = [](BaseRenderer* const*, size_t, Camera*) {
        CameraCullRecord nested;
        s_Nested->Cull(nested);
        s_NestedCulled = nested.culled ? 1 : 0;
    };
    GetGlobalCallbacks().visibleRenderersOfType[0].Register(cullAgain);
    LogCapture log;
    CameraCullRecord results;
    camera.Cull(results);
    // Unregistering needs the same function that was registered, which is why the lambda is kept
    // in a variable.
    GetGlobalCallbacks().visibleRenderersOfType[0].Unregister(cullAgain);

    EXPECT_EQ(log.Count(kRecursiveCullMessage), 1);
    EXPECT_EQ(s_NestedCulled, 0);
    EXPECT_TRUE(results.culled) << "the outer culling goes on";
    // One OnPreCull for two Cull calls: the nested call is turned away before it sends the message
    // to scripts.
    EXPECT_EQ(EventsNamed("OnPreCull"), std::vector<std::string>{"OnPreCull 0"});

    // Culling again afterwards is fine.
    CameraCullRecord again;
    // Shows that the mark which refused the nested call is taken off when the outer one ends; if
    // it stayed, this cull would fail too.
    camera.Cull(again);
    EXPECT_TRUE(again.culled);
}

TEST_F(CameraCullingTest, LayerDistancesArePlanesBeyondTheCameraOrSpheresAsGiven)
{
    Camera& camera = MakeCamera(0);
    TransformOf(camera).SetPosition(Vector3f(0.0f, 0.0f, 5.0f));
    // Zero means that a layer has no distance of its own, so layer 3 is the only one with a limit
    // here.
    float distances[32] = {};
    distances[3] = 100.0f;
    camera.SetLayerCullDistances(distances);

    SceneCullInputs planar;
    camera.FillCullingParameters(planar);
    EXPECT_EQ(planar.layerCullMode, kLayerCullPlanar);
    // The camera looks down +z from z = 5: the far plane of a layer lies that far ahead of it.
    EXPECT_FLOAT_EQ(planar.layerCullDistances[3], 105.0f);
    EXPECT_FLOAT_EQ(planar.layerCullDistances[0], 1005.0f) << "0 culls at the far plane";
    EXPECT_EQ(planar.cullingPlaneCount, 6);
    // The planes lie in world space as well: the default near distance of 0.3 puts the near plane
    // at z = 5.3, so a point there has distance 0.
    EXPECT_NEAR(planar.cullingPlanes[kPlaneNear].GetDistanceToPoint(Vector3f(0.0f, 0.0f, 5.3f)), 0.0f, 1e-4f);
    EXPECT_NEAR(planar.cullingPlanes[kPlaneFar].GetDistanceToPoint(Vector3f(0.0f, 0.0f, 1005.0f)), 0.0f, 1e-3f);
    EXPECT_EQ(planar.viewportPixelHeight, 1080);

    camera.SetLayerCullSpherical(true);
    SceneCullInputs spherical;
    camera.FillCullingParameters(spherical);
    EXPECT_EQ(spherical.layerCullMode, kLayerCullSpherical);
    // Spherical distances are radii around the camera, so its position is not added: 100 stays
    // 100, and 0 is passed on as 0 without the far plane in its place.
    EXPECT_EQ(spherical.layerCullDistances[3], 100.0f);
    EXPECT_EQ(spherical.layerCullDistances[0], 0.0f);
}

TEST_F(CameraCullingTest, CullingTheCameraCullsTheCullingGroupsWithItsPlanes)
{
    // The list may exist already. The test destroys it at the end only if it was the one to create
    // it.
    const bool ownsList = GetCullingGroupList() == nullptr;
    if (ownsList)
        CreateCullingGroupList();
    Camera& camera = MakeCamera(0);
    // The camera sits at the origin and looks down +z, so the first sphere lies ahead of it and
    // the second behind it.
    std::vector<SphereBounds> spheres = {{Vector3f(0, 0, 5), 1.0f}, {Vector3f(0, 0, -5), 1.0f}};
    CullingGroup group;
    // The group names its camera by instance ID, and this ties it to the culling below.
    group.targetCamera = camera.GetInstanceID();
    group.SetSpheres(spheres.data(), int(spheres.size()));
    AddCullingGroup(group);
    CameraCullRecord results;
    camera.Cull(results);
    EXPECT_EQ(group.states[0], kSphereVisible);
    EXPECT_EQ(group.states[1], 0);
    if (ownsList)
        DestroyCullingGroupList();
}

TEST_F(CameraCullingTest, EffectiveRenderingPathFallsBackToForwardWhereTheDeferredPathsCannotRun)
{
    struct Row
    {
        int path;
        bool orthographic;
        bool deferredCaps;
        int expected;
    };
    // The first row falls back for want of the caps and the second because the camera is
    // orthographic, although its caps are there. The next two show both deferred paths kept when
    // neither obstacle applies. The last two show that vertex lit and forward are never replaced.
    const Row rows[] = {
        {3, false, false, kRenderPathForward},        {2, true, true, kRenderPathForward},
        {3, false, true, kRenderPathDeferredShading}, {2, false, true, kRenderPathLightPrePass},
        {0, true, false, kRenderPathVertexLit},       {1, false, true, kRenderPathForward},
    };
    for (const Row& row : rows)
    {
        // This has to be a copy, not a reference, and be taken before EnableDeferredPaths;
        // otherwise the caps of one row would leak into the next.
        GraphicsCaps saved = GetGraphicsCaps();
        if (row.deferredCaps)
            EnableDeferredPaths();
        Camera& camera = MakeCamera(0);
        camera.SetRenderingPath(row.path);
        camera.SetOrthographic(row.orthographic);
        CameraCullRecord results;
        camera.Cull(results);
        EXPECT_EQ(results.sceneCullingParameters.renderPath, row.expected) << row.path << " " << row.orthographic;
        // Vertex lit does not count as the forward path: the row with path 0 expects false here.
        EXPECT_EQ(results.sceneCullingParameters.isForwardPath, row.expected == kRenderPathForward);
        GetGraphicsCaps() = saved;
    }
}

TEST_F(CameraCullingTest, ObliqueNearPlaneRendersForward)
{
    EnableDeferredPaths();
    Camera& camera = MakeCamera(0);
    camera.SetRenderingPath(kRenderPathDeferredShading);
    Matrix4x4f oblique = camera.GetProjectionTransform();
    // An ordinary perspective matrix holds 0 in this entry. A value here tilts the near plane, and
    // that alone must rule out deferred shading, since the caps and the chosen path both allow it.
    oblique.Get(2, 0) = 0.25f;
    camera.SetExplicitProjectionTransform(oblique);
    EXPECT_EQ(camera.GetEffectiveRenderingPath(), kRenderPathForward);
}

TEST_F(CameraRenderingTest, HDRNeedsTheFormatAndNoForwardAntiAliasingOrTheDeferredHDRCapability)
{
    struct Row
    {
        const char* name;
        bool hdr;
        int path;
        int antiAliasing;
        bool hdrDeferredCap;
        bool expected;
    };
    // Anti-aliasing blocks HDR on the forward path alone: deferred shading keeps it at a level of
    // 4. The HDR capability in turn matters to deferred shading alone, as forward and light
    // pre-pass get HDR without it.
    const Row rows[] = {
        {"forward with anti-aliasing 4", true, 1, 4, true, false},
        {"forward without anti-aliasing", true, 1, 0, false, true},
        {"deferred shading with the capability", true, 3, 4, true, true},
        {"deferred shading without it", true, 3, 0, false, false},
        {"light pre-pass needs no capability", true, 2, 4, false, true},
        {"off", false, 1, 0, true, false},
    };
    for (const Row& row : rows)
    {
        GraphicsCaps saved = GetGraphicsCaps();
        EnableDeferredPaths();
        // Turned on for every row, so that a false result comes from the row's own values and not
        // from a missing format.
        GetGraphicsCaps().supportsRenderTextureFormat[m_Device.GetDefaultHDRRenderTextureFormat()] = true;
        GetGraphicsCaps().hasHDRDeferredShading = row.hdrDeferredCap;
        // Lives until the end of the pass, so the same anti-aliasing level holds for the decision
        // and for the render after it.
        ScopedQualityAntiAliasing quality(row.antiAliasing);
        Camera& camera = MakeCamera(0);
        camera.SetHDR(row.hdr);
        camera.SetRenderingPath(row.path);
        // Checked in three places: the decision before rendering, the state the camera keeps after
        // it, and the keyword the shaders see.
        EXPECT_EQ(camera.DecideHDR(), row.expected) << row.name;
        CullAndRender(camera);
        EXPECT_EQ(camera.GetUsesHDR(), row.expected) << row.name;
        EXPECT_EQ(GlobalKeywordEnabled("ORVEX_HDR_ON"), row.expected) << row.name;
        GetGraphicsCaps() = saved;
    }

    // Without a half-float target format there is no HDR at all.
    Camera& camera = MakeCamera(0);
    camera.SetHDR(true);
    // Set explicitly, because the loop has put back the caps it found, and those may support the
    // format.
    GetGraphicsCaps().supportsRenderTextureFormat[m_Device.GetDefaultHDRRenderTextureFormat()] = false;
    EXPECT_FALSE(camera.DecideHDR());
}

TEST_F(CameraRenderingTest, ClearModesClearTheirBuffers)
{
    struct Row
    {
        uint32_t clearMode;
        bool colorOnly;
        std::vector<int64_t> clears;
    };
    // The colour part of a mask is 1 and the depth-only clear is 6, so 7 is both. With colorOnly
    // just the 1 is kept: 7 becomes 1, while 6 leaves nothing and no clear is issued. The skybox
    // mode clears like a solid colour here, as this call leaves the sky out.
    const Row rows[] = {
        {Camera::kClearSkybox, false, {7}},    {Camera::kClearSolidColor, false, {7}},
        {Camera::kClearDepthOnly, false, {6}}, {Camera::kClearNothing, false, {}},
        {Camera::kClearSolidColor, true, {1}}, {Camera::kClearDepthOnly, true, {}},
    };
    Camera& camera = MakeCamera(0);
    for (const Row& row : rows)
    {
        // One camera and one device serve all the rows, so the calls of the row before have to be
        // dropped first.
        m_Device.ClearRecordedCalls();
        camera.SetClearFlags(row.clearMode);
        camera.ClearWithoutSky(row.colorOnly);
        EXPECT_EQ(RecordedClears(), row.clears) << row.clearMode << " " << row.colorOnly;
        EXPECT_FALSE(m_Device.IsScissorEnabled()) << "the scissor is off again";
    }
}

TEST_F(CameraRenderingTest, BackgroundIsClearedInTheActiveColorSpace)
{
    Camera& camera = MakeCamera(0);
    camera.SetClearFlags(Camera::kClearSolidColor);
    // The two 0.5 channels fall on the power curve of the sRGB conversion and 0.02 on its linear
    // segment, so both branches are covered.
    camera.SetBackgroundColor(ColorRGBAf(0.5f, 0.5f, 0.02f, 0.5f));
    camera.ClearWithoutSky(false);
    {
        // Linear space holds for this block only. The render after it is expected in gamma space
        // again.
        FakeColorSpaceSettings linear;
        linear.playerSettingsColorSpace = 1;
        linear.graphicsCapsAllow = true;
        camera.ClearWithoutSky(false);
        CullAndRender(camera);
        EXPECT_FALSE(GlobalKeywordEnabled("ORVEX_COLORSPACE_GAMMA"));
    }
    CullAndRender(camera);
    EXPECT_TRUE(GlobalKeywordEnabled("ORVEX_COLORSPACE_GAMMA"));
    // Each render clears too, through its forward loop.
    ASSERT_EQ(m_Device.clearColors.size(), 4u);
    // The colours lie in call order: 0 is the direct clear in gamma space, 1 the direct clear in
    // linear space, 2 the render in linear space and 3 the render in gamma space.
    const ColorRGBAf gamma = m_Device.clearColors[0];
    EXPECT_FLOAT_EQ(gamma.r, 0.5f);
    EXPECT_NEAR(m_Device.clearColors[2].r, 0.214041f, 1e-6f) << "the render in linear space";
    EXPECT_FLOAT_EQ(m_Device.clearColors[3].r, 0.5f) << "the render in gamma space";
    const ColorRGBAf linear = m_Device.clearColors[1];
    // sRGB to linear for 0.5: ((0.5 + 0.055) / 1.055) ^ 2.4 = 0.214041.
    EXPECT_NEAR(linear.r, 0.214041f, 1e-6f);
    EXPECT_NEAR(linear.g, 0.214041f, 1e-6f);
    EXPECT_NEAR(linear.b, 0.02f / 12.92f, 1e-7f) << "the linear segment below 0.04045";
    EXPECT_EQ(linear.a, 0.5f) << "alpha stays";
}

TEST_F(CameraRenderingTest, RenderingACameraFromItsOwnOnPostRenderIsRefused)
{
    Camera& camera = MakeCamera(0);
    int nestedRenders = 0;
    onEvent = [&](const std::string& event, Camera& c) {
        // Only the first OnPostRender nests. Without the counter, a nested render that was let
        // through would raise the event again and recurse without end.
        if (event == "OnPostRender" && nestedRenders++ == 0)
            c.RenderOnRequest(0, nullptr, -1);
    };
    LogCapture log;
    CullAndRender(camera);
    EXPECT_EQ(log.Count(kReentrantRenderMessage), 1);
    EXPECT_EQ(EventsNamed("OnPreRender"), std::vector<std::string>{"OnPreRender 0"}) << "the nested render stopped";
    EXPECT_FALSE(camera.GetIsRendering()) << "the outer render finished";
    // The refused render must not disturb the current camera either.
    EXPECT_EQ(GetCameraRenderManager()->GetCurrentCamera(), &camera);
}

TEST_F(CameraRenderingTest, StandaloneRenderWithAReplacementShaderSendsNoRenderCallbacks)
{
    Camera& camera = MakeCamera(0);
    ScopedObject<Shader> shader;
    // The cull events still go out with a replacement shader; only the four render events are held
    // back.
    camera.RenderOnRequest(0, &*shader, -1);
    EXPECT_EQ(EventsNamed("FireOnPreCull"), std::vector<std::string>{"FireOnPreCull 0"});
    EXPECT_EQ(EventsNamed("OnPreRender"), std::vector<std::string>{});
    EXPECT_EQ(EventsNamed("FireOnPreRender"), std::vector<std::string>{});
    EXPECT_EQ(EventsNamed("OnPostRender"), std::vector<std::string>{});
    EXPECT_EQ(EventsNamed("FireOnPostRender"), std::vector<std::string>{});

    events.clear();
    // The same camera without the shader sends them, which shows that the shader argument caused
    // the silence above.
    camera.RenderOnRequest(0, nullptr, -1);
    EXPECT_EQ(EventsNamed("OnPreRender"), std::vector<std::string>{"OnPreRender 0"});
    EXPECT_EQ(EventsNamed("OnPostRender"), std::vector<std::string>{"OnPostRender 0"});
}

TEST_F(CameraRenderingTest, StandaloneRenderPutsTheDeviceAndCurrentCameraBack)
{
    Camera& current = MakeCamera(0);
    Camera& camera = MakeCamera(1);
    // Half the screen wide, so the camera's own viewport differs from the one set below and a
    // missing restore would show.
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    GetCameraRenderManager()->SetCurrentCamera(&current);
    const RectInt viewport{10, 20, 30, 40};
    m_Device.SetViewport(viewport);
    Matrix4x4f world;
    world.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    m_Device.SetWorldMatrix(world);

    // Counts the handler's runs. Its expectations would pass unnoticed if OnPreRender never came,
    // so the count is checked after the render.
    int renders = 0;
    onEvent = [&](const std::string& event, Camera& c) {
        if (event != "OnPreRender")
            return;
        ++renders;
        EXPECT_EQ(&c, &camera);
        // Looks at the manager in mid-render, when the rendering camera has to have taken the
        // place of the current one.
        EXPECT_EQ(GetCameraRenderManager()->GetCurrentCamera(), &camera);
    };
    camera.RenderOnRequest(0, nullptr, -1);
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(GetCameraRenderManager()->GetCurrentCamera(), &current);
    EXPECT_EQ(Values(m_Device.GetViewport()), Values(viewport));
    EXPECT_EQ(Values(m_Device.GetWorldMatrix()), Values(world));
    EXPECT_FALSE(m_Device.IsInsideFrame()) << "the frame it began is ended";
}

TEST_F(CameraRenderingTest, FrameRenderSetsTheViewportAndMatricesOfTheCamera)
{
    Camera& camera = MakeCamera(0);
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    TransformOf(camera).SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    CullAndRender(camera);
    // The normalised rectangle scaled to a 1920x1080 screen: x = 0.5 * 1920 = 960, width 960 and
    // the full height.
    EXPECT_EQ(Values(m_Device.GetViewport()), (std::vector<int>{960, 0, 960, 1080}));
    EXPECT_EQ(Values(m_Device.GetViewMatrix()), Values(camera.GetViewTransform()));
    EXPECT_EQ(Values(m_Device.GetProjectionMatrix()), Values(camera.GetProjectionTransform()));
    EXPECT_TRUE(m_Device.IsInsideFrame()) << "the frame walk ends the frame, not the camera";
}

TEST_F(CameraRenderingTest, RenderWritesTheCameraBuiltinShaderValues)
{
    Camera& camera = MakeCamera(0);
    camera.SetNear(0.5f);
    camera.SetFar(100.0f);
    TransformOf(camera).SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    CullAndRender(camera);
    // Looks a vector up by its shader name. An unknown name fails the expectation and yields a
    // default vector, so index -1 is never used for a read.
    const auto vector = [&](const char* name) {
        int index = -1;
        EXPECT_TRUE(IsBuiltinVector(name, &index)) << name;
        const BuiltinVector v = index >= 0 ? m_Device.GetBuiltinParamValues().GetVectorParam(index) : BuiltinVector();
        return std::vector<float>{v.x, v.y, v.z, v.w};
    };
    EXPECT_EQ(vector("_WorldSpaceCameraPos"), (std::vector<float>{1.0f, 2.0f, 3.0f, 0.0f}));
    // The last three values are near, far and 1 / far: 0.5, 100 and 0.01.
    EXPECT_EQ(vector("_ProjectionParams"), (std::vector<float>{1.0f, 0.5f, 100.0f, 0.01f}));
    EXPECT_EQ(vector("_ScreenParams"),
              (std::vector<float>{1920.0f, 1080.0f, 1.0f + 1.0f / 1920.0f, 1.0f + 1.0f / 1080.0f}));
    // Far over near is 200.
    EXPECT_EQ(vector("_ZBufferParams"), (std::vector<float>{-199.0f, 200.0f, -1.99f, 2.0f}));
    EXPECT_EQ(vector("orvex_OrthoParams")[3], 0.0f) << "a perspective projection";

    int cameraToWorld = -1;
    // An assertion and not an expectation, because the index is used right after it.
    ASSERT_TRUE(IsBuiltinMatrix("_CameraToWorld", &cameraToWorld));
    const Matrix4x4f& matrix = m_Device.GetBuiltinParamValues().GetMatrixParam(cameraToWorld);
    EXPECT_EQ(matrix.GetPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(matrix.GetAxisZ(), Vector3f(0.0f, 0.0f, 1.0f)) << "looks down +z as the transform does";
}

TEST_F(CameraRenderingTest, ShadowMapsLastOneRender)
{
    Camera& camera = MakeCamera(0);
    bool inserted = false;
    // Put in by hand so that the cache holds something before the render; an empty cache would
    // pass the last check without proving anything.
    camera.GetShadowMapCache().Insert(CachedShadowMap(), nullptr, inserted);
    ASSERT_TRUE(inserted);
    EXPECT_EQ(&camera.GetRenderPathContext().camera, &camera);
    CullAndRender(camera);
    EXPECT_TRUE(camera.GetShadowMapCache().IsEmpty());
}

// At namespace scope, so that the hook can count without capturing anything.
int gGIPostRenderHookCalls = 0;

TEST_F(CameraRenderingTest, TheGIPostRenderHookRunsOnceAfterEachRenderLoopWhileInstalled)
{
    Camera& camera = MakeCamera(0);
    gGIPostRenderHookCalls = 0;
    SetGIPostRenderHook([] { ++gGIPostRenderHookCalls; });
    CullAndRender(camera);
    EXPECT_EQ(gGIPostRenderHookCalls, 1);
    SetGIPostRenderHook(nullptr);
    // Renders again without the hook; the count staying at 1 shows that it is no longer called.
    CullAndRender(camera);
    EXPECT_EQ(gGIPostRenderHookCalls, 1);
}

TEST_F(CameraRenderingTest, UnculledResultsAreNotRendered)
{
    Camera& camera = MakeCamera(0);
    // Left as constructed, without a Cull. Render must return before it raises an event or begins
    // a frame on the device.
    CameraCullRecord results;
    camera.Render(results, kRenderSetViewport);
    EXPECT_EQ(events, std::vector<std::string>{});
    EXPECT_FALSE(m_Device.IsInsideFrame());
}
} // namespace

TEST_F(CameraCullingTest, ReleasingAfterARenderHandsBackTheTemporariesOfItsLightsBuffers)
{
    Camera& camera = MakeCamera();
    TakenTemporaryTextures taken;
    RenderingCommandBuffer* buffer = new RenderingCommandBuffer();
    // Lists a taken texture as one of the buffer's temporaries, as if the buffer had got it while
    // running.
    buffer->m_TemporaryRenderTextures.push_back({FastPropertyName(), taken.first.object});
    CommandBufferLists lightBuffers;
    lightBuffers.Add(kCameraEventBeforeDepthTexture, *buffer);
    // Gives up the test's own reference. The buffer is still reached through lightBuffers below,
    // so the lists have to keep it alive.
    buffer->Release();
    Light light;
    light.commandBuffers = &lightBuffers;
    Light withoutBuffers;
    CameraCullRecord results;
    // The light without buffers comes first, so the walk has to pass over it and still reach the
    // one that has them.
    results.activeLights.lights.emplace_back().light = &withoutBuffers;
    results.activeLights.lights.emplace_back().light = &light;

    // Without cull results the lights are not known.
    camera.ReleaseRenderResources(nullptr);
    EXPECT_TRUE(taken.StillTaken(*taken.first));
    camera.ReleaseRenderResources(&results);
    EXPECT_FALSE(taken.StillTaken(*taken.first));
    // Exactly one release: a second one would hand back a texture that may already belong to
    // someone else.
    EXPECT_EQ(taken.ReleaseCount(*taken.first), 1);
}
