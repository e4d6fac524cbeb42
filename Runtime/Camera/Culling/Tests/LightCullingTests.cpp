/*
 * Checks how lights are chosen for a view and shared out among the visible renderers. The tests of
 * per-renderer lists fill the active lights and visible entries by hand, build the lists once,
 * then read each renderer's run through its offsets. The gathering test starts earlier, from
 * lights in the global light manager, and the local light tests call sphere culling and the step
 * that turns its results into active lights directly. They share one camera, 60 degrees with clip
 * planes at 0.3 and 100, and job schedulers are global, so a test that creates one must have it
 * destroyed again.
 */
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Culling/LightCulling.h"
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Camera/Renderer/Tests/TestRenderer.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <iterator>
#include <memory>
#include <vector>

namespace
{
struct RangeCase
{
    int workers;
    int lights;
    int renderers;
    int ranges;
};

// Lights added to the scene's light list for one test.
class SceneLights
{
public:
    // The body runs before m_Lights is destroyed, so the global list lets go of the lights before
    // they are freed. It empties the whole list, including lights added by other means.
    ~SceneLights() { GetLightManager().GetLights().clear(); }
    Light& Add(LightType type, const Vector3f& position, float intensity)
    {
        // Each light has its own heap allocation, so the returned reference and the address seen
        // by the manager stay valid when the vector grows. Tests rely on this when they change a
        // light after adding it.
        Light& light = *m_Lights.emplace_back(std::make_unique<Light>());
        light.type = type;
        light.intensity = intensity;
        light.SetPositionAndRotation(position, Quaternionf());
        GetLightManager().AddLight(light);
        return light;
    }

private:
    std::vector<std::unique_ptr<Light>> m_Lights;
};

// A perspective camera at the origin looking down -z.
void SetUpPerspective(SceneCullInputs& parameters)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    // The camera sits unrotated at the origin, so there is no view transform to multiply in and
    // the projection alone takes world to clip space.
    parameters.worldToClip = projection;
    Plane planes[kFrustumPlaneCount];
    ExtractProjectionPlanes(projection, planes);
    StoreCullPlanes(parameters, planes, kFrustumPlaneCount);
}

// Point lights for local light culling, one per sphere, seen by the camera
// of SetUpPerspective.
struct CulledPointLights
{
    void Add(const LightSphere& sphere)
    {
        // lights[i], spheres[i] and later results[i] belong to the same light, so both lists must
        // grow together.
        Light& light = storage.emplace_back();
        light.position = sphere.center;
        light.range = sphere.radius;
        lights.push_back(&light);
        spheres.push_back(sphere);
    }
    void Cull(const SceneCullInputs& parameters, dynamic_array<LocalLightVisibility>& results) const
    {
        LightRectCamera camera;
        camera.worldToClip = parameters.worldToClip;
        camera.viewDirection = Vector3f(0, 0, -1);
        // Has to match the near clip given to SetPerspective in SetUpPerspective.
        camera.nearClip = 0.3f;
        JobFence fence;
        ScheduleLocalLightCulling(fence, parameters, camera, lights, spheres, results);
        // Waiting here lets callers read the results on return, with or without a job scheduler.
        SyncJobFence(fence);
    }

    // A deque keeps its elements in place when one is added at the end; the pointers in lights
    // would dangle with a vector.
    std::deque<Light> storage;
    dynamic_array<Light*> lights = dynamic_array<Light*>(kMemTempAlloc);
    dynamic_array<LightSphere> spheres = dynamic_array<LightSphere>(kMemTempAlloc);
};

class ObjectLightsTest : public RendererTest
{
protected:
    void TearDown() override
    {
        // Runs after each test of the fixture, though only the sorting test creates a scheduler
        // itself. It also covers a test that an ASSERT ended early.
        DestroyJobScheduler();
        RendererTest::TearDown();
    }

    // Lightmapping and culling mask are copied into the entry, so a test must set them on the
    // light before this call. Render mode and shadow type are not copied and stay reachable
    // through the light pointer.
    ActiveLight& AddDirectional(Light& light, float importance)
    {
        ActiveLight& active = lights.lights.emplace_back();
        active.light = &light;
        active.lightVisible = active.shadowVisible = true;
        active.lightmapping = light.lightmapping;
        active.cullingMask = light.cullingMask;
        active.baseImportance = importance;
        // The group counts say how the light list divides into groups, so they must add up to its
        // length.
        ++lights.groupCounts[kLightGroupDirectional];
        return active;
    }

    void AddVisible(TestRenderer& renderer)
    {
        // Refreshed first, so that the entry takes the renderer's current position and not an
        // older one.
        renderer.RefreshTransformInfo();
        VisibleEntry& entry = visible.emplace_back();
        entry.renderer = &renderer;
        entry.transformInfo = renderer.GetTransformInfo();
    }

    // The run of node i: (active light index, importance).
    std::vector<std::pair<int, float>> RunOf(size_t node)
    {
        JobFence fence;
        // The first call builds the lists for all renderers and later calls only read them, so
        // every light and renderer must be added before it. With no renderers the offsets stay
        // empty and there is no run to ask for.
        if (offsets.empty())
        {
            BuildObjectLightLists(fence, kRenderPathForward, visible, lights, perObjectLights, offsets);
            SyncJobFence(fence);
        }
        std::vector<std::pair<int, float>> run;
        // A run ends where the next begins, so offsets has one entry more than there are
        // renderers, and two equal neighbours mean an empty run.
        for (int i = offsets[node]; i < offsets[node + 1]; ++i)
            run.emplace_back(perObjectLights[size_t(i)].activeLightIndex, perObjectLights[size_t(i)].importance);
        return run;
    }

    Light lightA, lightB, lightC, lightD;
    ActiveLights lights;
    dynamic_array<VisibleEntry> visible = dynamic_array<VisibleEntry>(kMemTempJobAlloc);
    dynamic_array<ObjectLightRef> perObjectLights = dynamic_array<ObjectLightRef>(kMemTempJobAlloc);
    dynamic_array<int32_t> offsets = dynamic_array<int32_t>(kMemTempJobAlloc);
};
} // namespace

TEST(ObjectLightRangesTest, OneRangePerStartedFiveHundredPairs)
{
    // The worker count limits the split: the same 80000 pairs give 16 ranges with 7 workers, 4
    // with one and a single range with none.
    const RangeCase cases[] = {
        {7, 1, 499, 1}, {7, 1, 501, 3}, {7, 2, 499, 3}, {7, 8, 10000, 16}, {0, 8, 10000, 1}, {1, 8, 10000, 4},
    };
    for (const RangeCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.workers << " workers, " << c.lights << " x " << c.renderers);
        // Holds exactly the largest count expected above; a case with more ranges needs a larger
        // array.
        BlockRange ranges[16];
        const int count = ConfigureObjectLightRanges(ranges, c.workers, c.lights, c.renderers);
        EXPECT_EQ(count, c.ranges);
        // The last range must end at the last renderer, or the renderers after it would get no
        // lights.
        EXPECT_EQ(ranges[count - 1].startIndex + ranges[count - 1].rangeSize, c.renderers);
    }
}

TEST_F(ObjectLightsTest, RunsSortByImportanceWithRenderModeAndShadowWeights)
{
    CreateJobScheduler(3);
    lightB.renderMode = kLightRenderImportant;
    lightC.renderMode = kLightRenderNotImportant;
    lightD.shadowType = kLightShadowsHard;
    AddDirectional(lightA, 1.0f);
    AddDirectional(lightB, 0.1f);
    AddDirectional(lightC, 10.0f);
    AddDirectional(lightD, 1.0f);
    for (int i = 0; i < 600; ++i)
        AddVisible(MakeRenderer("lit"));

    // 600 renderers with 4 lights make 2400 pairs, enough to be split into ranges. The last
    // renderer's run is only right if the ranges' results are joined in order.
    const std::vector<std::pair<int, float>> run = RunOf(599);
    ASSERT_EQ(run.size(), 4u);
    EXPECT_EQ(run[0].first, 1);
    // An important light gains 1000 on its base of 0.1, which puts it before brighter lights.
    EXPECT_FLOAT_EQ(run[0].second, 1000.1f);
    // A directional light that casts shadows weighs 16 times.
    EXPECT_EQ(run[1].first, 3);
    EXPECT_FLOAT_EQ(run[1].second, 16.0f);
    EXPECT_EQ(run[2].first, 0);
    EXPECT_EQ(run[3].first, 2);
    // Not important takes 1000 off: 10 - 1000 = -990, so the light with the highest base
    // importance comes last.
    EXPECT_FLOAT_EQ(run[3].second, -990.0f);
    EXPECT_EQ(offsets.back(), 4 * 600);
}

TEST_F(ObjectLightsTest, LightmapsAndLayersKeepLightsOut)
{
    lightA.lightmapping = kLightmappingBakedOnly;
    lightB.lightmapping = kLightmappingMixed;
    lightD.cullingMask = ~(1u << 5);
    AddDirectional(lightA, 1.0f);
    AddDirectional(lightB, 1.0f);
    AddDirectional(lightC, 1.0f);
    AddDirectional(lightD, 1.0f);
    TestRenderer& lightmapped = MakeRenderer("lightmapped");
    lightmapped.SetLightmapIndex(0);
    TestRenderer& realtime = MakeRenderer("realtime");
    lightmapped.GetGameObjectPtr()->SetLayer(5);
    AddVisible(lightmapped);
    AddVisible(realtime);

    std::vector<int> indices;
    for (const auto& light : RunOf(0))
        indices.push_back(light.first);
    // The baked-only light is in the lightmap; the mask leaves out layer 5.
    EXPECT_EQ(indices, (std::vector<int>{1, 2}));
    // Without a lightmap the baked-only light counts too, and this renderer is not on the layer
    // that the fourth light's mask leaves out.
    EXPECT_EQ(RunOf(1).size(), 4u);
}

TEST_F(ObjectLightsTest, PointLightsReachOnlyTheRenderersTheyTouch)
{
    Light point;
    point.type = kLightPoint;
    point.range = 2.0f;
    point.SetPositionAndRotation(Vector3f(0, 0, -5), Quaternionf());
    ActiveLight& active = lights.lights.emplace_back();
    active.light = &point;
    active.cullingMask = point.cullingMask;
    active.baseImportance = 1.0f;
    active.sphereCenter = point.position;
    active.sphereRadius = point.range;
    active.worldBounds = AABB(point.position, Vector3f(2, 2, 2));
    // Entered as off-screen, so that a renderer it reaches must be flagged as lit by off-screen
    // lights.
    lights.groupCounts[kLightGroupPointOffScreen] = 1;
    AddVisible(MakeRenderer("near", Vector3f(0, 0, -6)));
    AddVisible(MakeRenderer("far", Vector3f(10, 0, -5)));

    const std::vector<std::pair<int, float>> run = RunOf(0);
    ASSERT_EQ(run.size(), 1u);
    // Attenuated by 1 / (1 + 25 d^2 / range^2) at the distance 1 of the box centre.
    EXPECT_FLOAT_EQ(run[0].second, 1.0f / (1.0f + 25.0f / 4.0f));
    EXPECT_TRUE(visible[0].litByOffscreenLights);
    // The far renderer is 10 away from a light of range 2.
    EXPECT_TRUE(RunOf(1).empty());
    EXPECT_FALSE(visible[1].litByOffscreenLights);
}

TEST_F(ObjectLightsTest, NoVisibleRenderersOrNoLightsLeaveTheListsEmpty)
{
    AddDirectional(lightA, 1.0f);
    JobFence fence;
    BuildObjectLightLists(fence, kRenderPathForward, visible, lights, perObjectLights, offsets);
    // With a light but no renderers no job is scheduled, so there is nothing to wait for.
    EXPECT_TRUE(fence.IsEmpty());
    EXPECT_TRUE(offsets.empty());
}

TEST_F(ObjectLightsTest, GatheringSortsTheSceneLightsIntoGroups)
{
    SceneLights scene;
    scene.Add(kLightDirectional, Vector3f(), 0.5f);
    Light& brightest = scene.Add(kLightDirectional, Vector3f(), 2.0f);
    brightest.shadowType = kLightShadowsHard;
    // The highest intensity of the three, yet not important, so it must not take the first place
    // from the light of intensity 2.
    scene.Add(kLightDirectional, Vector3f(), 9.0f).renderMode = kLightRenderNotImportant;
    Light& onScreen = scene.Add(kLightPoint, Vector3f(0, 0, -20), 1.0f);
    onScreen.shadowType = kLightShadowsHard;
    // 6 outside the right plane: within twice its range of the view.
    scene.Add(kLightPoint, Vector3f(12.7f, 0, -10), 1.0f).range = 4.0f;
    scene.Add(kLightPoint, Vector3f(0, 0, 500), 1.0f);
    // 30 beyond the far plane: its culling sphere of half the range is
    // dropped, where the whole range would fade in.
    Light& spot = scene.Add(kLightSpot, Vector3f(0, 0, -130), 1.0f);
    // The culling radius is 20 x 0.5 = 10. The distance of 30 is past twice that, but within twice
    // the full range.
    spot.range = 20.0f;
    spot.spotSphereFactor = 0.5f;
    scene.Add(kLightArea, Vector3f(0, 0, -5), 1.0f);
    scene.Add(LightType(7), Vector3f(0, 0, -5), 1.0f);

    CameraCullRecord record;
    SetUpPerspective(record.sceneCullingParameters);
    LogCapture log;
    GatherViewLights(record.sceneCullingParameters, record);
    EXPECT_EQ(log.Count("Unsupported light type"), 1);
    const ActiveLights& active = record.activeLights;
    // Nine lights go in and five remain: three directional, then the on-screen point light at
    // index 3 and the off-screen one at index 4. The area light and the unknown type get no entry
    // and cause one message between them.
    ASSERT_EQ(active.GetLightCount(), 5);
    EXPECT_EQ(active.groupCounts[kLightGroupDirectional], 3);
    EXPECT_EQ(active.groupCounts[kLightGroupPointOnScreen], 1);
    EXPECT_EQ(active.groupCounts[kLightGroupPointOffScreen], 1);
    EXPECT_TRUE(active.hasMainLight);
    EXPECT_TRUE(active.hasShadowedDirectional);
    EXPECT_EQ(active.lights[0].light, &brightest);
    EXPECT_EQ(active.lights[3].light, &onScreen);
    EXPECT_TRUE(active.lights[3].lightVisible);
    EXPECT_FALSE(active.lights[4].lightVisible);
    // Without shadows in the quality level only directional lights get entries.
    ASSERT_EQ(record.shadowedLights.size(), 1u);
    // The entry points into the record's own array, which therefore must not reallocate once the
    // pointers are set.
    EXPECT_EQ(active.lights[0].shadowEntry, &record.shadowedLights[0]);
    EXPECT_EQ(active.lights[3].shadowEntry, nullptr);
}

TEST(LocalLightCullingTest, SpheresBesideTheViewFadeAndFartherOnesDrop)
{
    SceneCullInputs parameters;
    SetUpPerspective(parameters);
    // Distances outside the right plane, in radii of 2.
    struct Case
    {
        float radiiOutside;
        int state;
        // Full up to one radius outside, then 2 minus the distance in radii: 2 - 1.25 = 0.75 and 2
        // - 1.75 = 0.25.
        float fade;
    } cases[] = {{-1.0f, 1, 1.0f}, {0.5f, 1, 1.0f}, {1.25f, 2, 0.75f}, {1.75f, 2, 0.25f}, {2.5f, 0, 0.0f}};
    const Plane& right = parameters.cullingPlanes[kPlaneRight];
    CulledPointLights local;
    for (const Case& c : cases)
    {
        // A point of the plane 20 deep, moved out along its normal.
        const Vector3f onPlane(20.0f * std::tan(30.0f * 3.14159265f / 180.0f), 0.0f, -20.0f);
        // The plane's normal points into the view, so subtracting moves the centre out; the case
        // of -1 moves it one radius inside.
        local.Add({onPlane - right.m_Normal * (2.0f * c.radiiOutside), 2.0f});
    }
    dynamic_array<LocalLightVisibility> results(kMemTempAlloc);
    local.Cull(parameters, results);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(results[i].state, cases[i].state) << cases[i].radiiOutside;
        EXPECT_NEAR(results[i].fade, cases[i].fade, 1e-3f) << cases[i].radiiOutside;
        // Only visible lights get a rectangle, at the right edge of the view.
        EXPECT_EQ(results[i].hasScreenRect, cases[i].state == kLocalLightVisible) << cases[i].radiiOutside;
        if (results[i].hasScreenRect)
        {
            EXPECT_GT(results[i].screenRect.x + results[i].screenRect.width, 0.99f) << cases[i].radiiOutside;
        }
    }
}

TEST(LocalLightCullingTest, JobsGiveWhatOneThreadGives)
{
    SceneCullInputs parameters;
    SetUpPerspective(parameters);
    CulledPointLights local;
    // Centres cover x from -20 to 19 and depths from 0 to 24, with radii of 1 to 3, so that lights
    // fall inside, beside and well outside the view.
    for (int i = 0; i < 1000; ++i)
        local.Add({Vector3f(float(i % 40) - 20.0f, float(i % 7) - 3.0f, -float(i / 40)), 1.0f + float(i % 3)});
    dynamic_array<LocalLightVisibility> alone(kMemTempAlloc), onJobs(kMemTempAlloc);
    local.Cull(parameters, alone);
    CreateJobScheduler(4);
    local.Cull(parameters, onJobs);
    // Destroyed before the first ASSERT, which would leave the test early and keep the scheduler
    // alive for later tests.
    DestroyJobScheduler();
    ASSERT_EQ(alone.size(), onJobs.size());
    int fading = 0, withRect = 0;
    for (size_t i = 0; i < alone.size(); ++i)
    {
        EXPECT_EQ(alone[i].state, onJobs[i].state) << i;
        // Compared exactly: splitting the work must not change the arithmetic for a light.
        EXPECT_EQ(alone[i].fade, onJobs[i].fade) << i;
        EXPECT_EQ(alone[i].hasScreenRect, onJobs[i].hasScreenRect) << i;
        EXPECT_EQ(alone[i].screenRect, onJobs[i].screenRect) << i;
        fading += alone[i].state == kLocalLightFading;
        withRect += alone[i].hasScreenRect;
    }
    // Equal results would prove little if no light were fading or had a rectangle.
    EXPECT_GT(fading, 0);
    EXPECT_GT(withRect, 0);
}

TEST(LocalActiveLightsTest, ShadowsNeedTheShadowDistanceBeyondNearAndOnlyBakedMixedLightsLeaveTheView)
{
    SceneCullInputs parameters;
    SetUpPerspective(parameters);
    ShadowCullContext context;
    context.viewDirection = Vector3f(0, 0, -1);
    context.cameraNear = 0.3f;
    context.cameraFar = 100.0f;
    // Shadow planes that hold the whole scene.
    Matrix4x4f everything;
    // Planes this wide never reject the light, which leaves the shadow distance to decide.
    everything.SetOrtho(-1000.0f, 1000.0f, -1000.0f, 1000.0f, -1000.0f, 1000.0f);
    ExtractProjectionPlanes(everything, context.shadowDistancePlanes);

    struct Case
    {
        const char* name;
        float shadowDistance;
        LightmappingMode lightmapping;
        bool baked;
        bool shadowVisible;
        // False only when the light is mixed, baked and without visible shadows; changing any one
        // of the three keeps it in view.
        bool onScreen;
    } cases[] = {
        {"real-time, shadows in reach", 50.0f, kLightmappingRealtime, false, true, true},
        {"shadow distance not past the near clip", 0.2f, kLightmappingRealtime, false, false, true},
        {"mixed but not in the lightmaps", 0.2f, kLightmappingMixed, false, false, true},
        {"mixed and baked, shadows out of reach", 0.2f, kLightmappingMixed, true, false, false},
        {"mixed and baked with visible shadows", 50.0f, kLightmappingMixed, true, true, true},
    };
    for (const Case& c : cases)
    {
        context.shadowDistance = c.shadowDistance;
        CulledPointLights local;
        // Straddling the camera, so its nearest point is nearer than any shadow distance.
        local.Add({Vector3f(0, 0, -1), 2.0f});
        local.storage[0].type = kLightPoint;
        local.storage[0].lightmapping = c.lightmapping;
        local.storage[0].baked = c.baked;
        dynamic_array<LocalLightVisibility> results(kMemTempAlloc);
        // The culling result is written by hand as fully visible, so whatever differs between the
        // cases comes from AddLocalActiveLights.
        LocalLightVisibility& visible = results.emplace_back();
        visible.state = kLocalLightVisible;
        visible.fade = 1.0f;
        visible.hasScreenRect = true;
        visible.screenRect = Rectf(0.25f, 0.25f, 0.5f, 0.5f);
        ActiveLights lights;
        AddLocalActiveLights(&context, parameters, local.lights, local.spheres, results, lights);
        // The light keeps its place in the on-screen group even where lightVisible turns false;
        // only its rectangle is emptied.
        ASSERT_EQ(lights.groupCounts[kLightGroupPointOnScreen], 1) << c.name;
        const ActiveLight& active = lights.lights[0];
        EXPECT_EQ(active.shadowVisible, c.shadowVisible) << c.name;
        EXPECT_EQ(active.lightVisible, c.onScreen) << c.name;
        EXPECT_EQ(active.screenRect, c.onScreen ? Rectf(0.25f, 0.25f, 0.5f, 0.5f) : Rectf()) << c.name;
    }
}
