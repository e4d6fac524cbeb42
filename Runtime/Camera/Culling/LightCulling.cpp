/*
 * Turns the scene's lights into the active light list of a camera, then into a sorted run of
 * lights for each visible renderer. GatherViewLights collects the lights, appends the directional
 * ones, culls spot and point lights on jobs and appends the survivors group by group.
 * BuildObjectLightLists needs that finished list, because its jobs walk it by group counts, and it
 * yields one flat array of light references plus offsets. Both passes split their work into block
 * ranges that write to separate places, so the jobs need no locks, and a combine step frees the
 * job data at the end.
 */
#include "Runtime/Camera/Culling/LightCulling.h"

#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Camera/RenderLoops/RendererLightProbes.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/Runtime/ShaderInstance.h"
#include "Runtime/Shaders/Runtime/ShaderPass.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
// Sizes the range arrays of both job structs and the per-range light lists, so a pass can never be
// split into more ranges than this.
constexpr int kMaxLightRanges = 16;
constexpr int kMinimumLightsPerCullingJob = 16;
// A shadowed directional light of luminance 1 scores 16, so it sorts ahead of an unshadowed one of
// luminance 10.
constexpr float kDirectionalShadowWeight = 16.0f;

// The bias is added to the importance, not multiplied, so it decides the order as long as the
// scaled luminances stay well below 1000.
float RenderModeBias(LightRenderMode mode)
{
    switch (mode)
    {
    case kLightRenderImportant: return 1000.0f;
    case kLightRenderNotImportant: return -1000.0f;
    default: return 0.0f;
    }
}

// The five points of a spot light's pyramid: apex first.
void SpotPyramidPoints(const Light& light, Vector3f* points)
{
    Matrix4x4f matrix;
    matrix.SetTR(light.position, light.rotation);
    // Range divided by the cotangent is range times the tangent of the half angle: at 45 degrees
    // and range 10 the base corners lie 10 to each side, at depth 10.
    const float side = light.range / light.GetCotanHalfSpotAngle();
    points[0] = light.position;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i)
        points[i + 1] = MatrixMultiplyPoint(matrix, Vector3f(corners[i][0] * side, corners[i][1] * side, light.range));
}

// Needs at least one point, since the first one seeds both corners. The box is built from its
// centre and half extents, hence the two factors of 0.5.
AABB BoundsOfPoints(const Vector3f* points, int count)
{
    Vector3f low = points[0], high = points[0];
    for (int i = 1; i < count; ++i)
        for (int axis = 0; axis < 3; ++axis)
        {
            low[axis] = std::min(low[axis], points[i][axis]);
            high[axis] = std::max(high[axis], points[i][axis]);
        }
    return AABB((low + high) * 0.5f, (high - low) * 0.5f);
}

// Without a shadow context the view direction is that of the projection's
// depth row, which is the view direction for a perspective camera.
LightRectCamera MakeLightRectCamera(const ShadowCullContext* context, const SceneCullInputs& parameters)
{
    LightRectCamera camera;
    camera.worldToClip = parameters.worldToClip;
    camera.position = parameters.position;
    // Without a context nearClip keeps the value that LightRectCamera gives it.
    if (context != nullptr)
    {
        camera.viewDirection = context->viewDirection;
        camera.nearClip = context->cameraNear;
    }
    else
    {
        const Matrix4x4f& m = parameters.worldToClip;
        const Vector3f depthRow{m.Get(3, 0), m.Get(3, 1), m.Get(3, 2)};
        const float length = Magnitude(depthRow);
        // An orthographic projection has zeros in this row, so its length is 0 and dividing by it
        // would give no direction; +Z stands in.
        camera.viewDirection = length > 0.0f ? depthRow * (1.0f / length) : Vector3f(0, 0, 1);
    }
    return camera;
}

// Fills one spot or point light's entry. The order matters: the depth range comes first, the
// shadow test uses it together with the world bounds, and the mixed light check at the end uses
// the shadow result. The fade and the rectangle are taken over from the culling results.
void InitLocalActiveLight(ActiveLight& active, Light& light, const LightSphere& sphere,
                          const ShadowCullContext* context, const SceneCullInputs& parameters, bool onScreen,
                          const Rectf& rect, float fade)
{
    active.fade = fade;
    active.light = &light;
    active.lightmapping = light.lightmapping;
    active.cullingMask = light.cullingMask;
    active.baseImportance = light.GetLuminance();
    active.sphereCenter = sphere.center;
    active.sphereRadius = sphere.radius;
    active.lightVisible = onScreen;
    active.screenRect = onScreen ? rect : Rectf();

    // Without a shadow context there are no camera clip distances: near becomes 0 and far so large
    // that the far tests practically never fire.
    const Vector3f viewDirection = context != nullptr ? context->viewDirection : Vector3f(0, 0, 1);
    const float nearClip = context != nullptr ? context->cameraNear : 0.0f;
    const float farClip = context != nullptr ? context->cameraFar : 1e30f;
    const float z = Dot(sphere.center - parameters.position, viewDirection);
    float nearest = z - sphere.radius;
    if (light.type == kLightPoint)
    {
        active.worldBounds = AABB(sphere.center, Vector3f(sphere.radius, sphere.radius, sphere.radius));
        // The factors 1.001 and 0.999 make both tests err towards intersecting. With near 0.3 and
        // radius 10, a centre at depth 12.9 counts as crossing the near plane (12.9 - 12.7 = 0.2),
        // one at depth 14 does not (1.3).
        active.intersectsNear = nearClip * 1.001f >= z - 1.27f * sphere.radius;
        active.intersectsFar = farClip * 0.999f <= z + 1.27f * sphere.radius;
    }
    else
    {
        Vector3f points[5];
        SpotPyramidPoints(light, points);
        float lowest = 1e30f, highest = -1e30f;
        for (const Vector3f& point : points)
        {
            // A pyramid's extreme depths lie at its points, so the apex and the four base corners
            // are enough to find its depth range.
            const float depth = Dot(point - parameters.position, viewDirection);
            lowest = std::min(lowest, depth);
            highest = std::max(highest, depth);
        }
        active.intersectsNear = nearClip * 1.001f >= lowest;
        active.intersectsFar = farClip * 0.999f <= highest;
        // Sphere and pyramid each give a nearest depth for the light. The larger one is the
        // tighter bound, and the far and shadow distance tests below use it.
        nearest = std::max(lowest, nearest);
        if (nearest > farClip)
        {
            // The light is only marked invisible, not removed: its caller counts it in its group
            // either way, and the group counts must match the array.
            active.lightVisible = false;
            active.screenRect = Rectf();
        }
        active.worldBounds = BoundsOfPoints(points, 5);
    }

    // Shadows draw only when the shadow distance reaches past the near clip.
    const bool shadowsReachView = context != nullptr && context->shadowDistance > context->cameraNear;
    active.shadowVisible = false;
    if (shadowsReachView && nearest < context->shadowDistance)
    {
        // Two spheres are apart when their centres are further away than the sum of their radii. A
        // light of radius 5 and a culling sphere of radius 20 part at 25; comparing squares saves
        // the root.
        const float reach = sphere.radius + context->cullingSphereRadius;
        if (context->useCullingSphere != 0 &&
            SqrMagnitude(sphere.center - context->cullingSphereCenter) > reach * reach)
            active.shadowVisible = false;
        else
            active.shadowVisible = BoxInsideSixPlanes(active.worldBounds, context->shadowDistancePlanes);
    }
    // A mixed light in the current lightmaps without visible shadows lights
    // the view through the lightmaps.
    if (GetLightBakeState(light) == kLightBakeMixed && !active.shadowVisible)
    {
        // This has to follow the shadow test. Without a shadow context shadowVisible is false for
        // every local light, so every mixed one ends up here.
        active.lightVisible = false;
        active.screenRect = Rectf();
    }
}

// Holds plain pointers into the caller's arrays. They must stay alive and keep their size until
// the fence is synced.
struct LightCullingJob
{
    const SceneCullInputs* parameters;
    LightRectCamera rectCamera;
    Light* const* lights;
    const LightSphere* spheres;
    LocalLightVisibility* results;
    BlockRange ranges[kMaxLightRanges];
};

// Each range writes only its own lights' results: visible lights with their
// screen rectangles, lights within twice their radius of the view with their
// fades, the rest culled.
void CullLocalLightsJob(void* userData, unsigned index)
{
    LightCullingJob& job = *static_cast<LightCullingJob*>(userData);
    const BlockRange& range = job.ranges[index];
    const SceneCullInputs& parameters = *job.parameters;
    for (int i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
    {
        const LightSphere& sphere = job.spheres[i];
        const float outside =
            PointOutsideDistance(sphere.center, parameters.cullingPlanes, parameters.cullingPlaneCount);
        LocalLightVisibility& result = job.results[i];
        // The reset makes culled the result of a light that takes neither branch below.
        result = LocalLightVisibility();
        // The comparison is strict, so a sphere that only touches the view from outside is not
        // visible; it starts fading at 1 instead.
        if (sphere.radius > outside)
        {
            result.state = kLocalLightVisible;
            result.fade = 1.0f;
            result.hasScreenRect = ComputeLightScreenRect(job.rectCamera, *job.lights[i], result.screenRect);
        }
        else if (outside < 2.0f * sphere.radius)
        {
            result.state = kLocalLightFading;
            // Falls from 1 at one radius outside to 0 at two. Radius 4 at distance 5 gives 1 - (5
            // - 4) / 4 = 0.75. A radius of 0 cannot get here, as no distance is then both at least
            // 0 and below 0.
            result.fade = 1.0f - (outside - sphere.radius) / sphere.radius;
        }
    }
}

// Every range wrote its results in place, in light order, so combining the
// ranges only frees the job's data.
void CombineLocalLightCulling(void* userData)
{
    // No destructor runs here, unlike in CombineObjectLights, so a member that owns memory would
    // leak if it were added to LightCullingJob.
    FreeWithLabel(userData, kMemTempJobAlloc);
}

// Per-object light lists.
struct ObjectLightsJob
{
    // One flag per visible node, filled before the jobs start and only read by them.
    dynamic_array<uint8_t> needsLights = dynamic_array<uint8_t>(kMemTempJobAlloc);
    VisibleEntry* visibleNodes = nullptr;
    const ActiveLights* lights = nullptr;
    int32_t renderPath = 0;
    SceneLightProbeFlags probeFlags;
    dynamic_array<ObjectLightRef>* perObjectLights = nullptr;
    dynamic_array<int32_t>* perObjectLightOffsets = nullptr;
    // One list per range, so that each job appends to its own without locking.
    dynamic_array<ObjectLightRef> batchLists[kMaxLightRanges];
    // Where each node's run starts within its range's list. CombineObjectLights turns these into
    // positions in the joined array.
    dynamic_array<int32_t> localOffsets = dynamic_array<int32_t>(kMemTempJobAlloc);
    BlockRange ranges[kMaxLightRanges];
    int rangeCount = 0;
};

// In the deferred paths only renderers drawn forward need lights: those with
// a transparent material or a shader without the path's subshader.
bool NeedsLightsInDeferredPath(const BaseRenderer& renderer, int renderPath)
{
    const int family =
        renderPath == kRenderPathLightPrePass ? Lumacode::kFamilyLightPrePass : Lumacode::kFamilyDeferred;
    // One material drawn forward is enough to need lights. A renderer without materials falls
    // through and needs none.
    for (int i = 0; i < renderer.GetMaterialCount(); ++i)
    {
        Material* material = FindLiveMaterial(renderer.GetMaterialID(i));
        if (material == nullptr)
            material = Material::GetDefaultMaterial();
        // With no default material either, nothing can be said about the path, so the renderer
        // keeps its lights.
        if (material == nullptr)
            return true;
        if (material->GetActualRenderQueue() > kLastOpaqueRenderQueue)
            return true;
        const Shader* shader = material->GetShader();
        const Lumacode::ShaderInstance* instance = shader != nullptr ? shader->GetShaderInstance() : nullptr;
        if (instance == nullptr || instance->GetPathSubShader(family) == -1)
            return true;
    }
    return false;
}

// Tests one light against one renderer, with a cheap world box test ahead of the exact one.
// Directional lights reach everything; the default case takes both point light groups.
bool LightReachesNode(const ActiveLight& active, int group, const VisibleEntry& node)
{
    switch (group)
    {
    case kLightGroupDirectional: return true;
    case kLightGroupSpotOnScreen:
    case kLightGroupSpotOffScreen:
    {
        if (!BoxesOverlapStrict(node.transformInfo.worldAABB, active.worldBounds))
            return false;
        const Light& light = *active.light;
        Matrix4x4f projection, flip, toLight, clip;
        // The near plane scales with the range but never drops below 0.0001: range 20 gives
        // 0.0002, while range 5 would give 0.00005 and is raised.
        projection.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), std::max(light.range * 0.00001f, 0.0001f),
                                       light.range);
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        // The flip is needed because the spot's pyramid extends along +Z in light space. The
        // variable clip serves twice, first for projection times flip and last for the full chain
        // from the node's local space, so these three calls cannot be reordered.
        MultiplyMatrices4x4(projection, flip, clip);
        MultiplyMatrices4x4(clip, light.GetWorldToLocal(), toLight);
        MultiplyMatrices4x4(toLight, node.transformInfo.worldMatrix, clip);
        Plane planes[kFrustumPlaneCount];
        // The planes come out in the node's local space, so the tight local box can be tested
        // directly, whatever the node's rotation.
        ExtractProjectionPlanes(clip, planes);
        return BoxInsideSixPlanes(node.transformInfo.localAABB, planes);
    }
    default:
    {
        const SphereBounds sphere{active.sphereCenter, active.sphereRadius};
        return BoxTouchesSphere(node.transformInfo.worldAABB, sphere) &&
               SphereTouchesPlacedBox(node.transformInfo.localAABB, node.transformInfo.worldMatrix,
                                      node.transformInfo.transformType, sphere);
    }
    }
}

float LightImportance(const ActiveLight& active, int group, const VisibleEntry& node)
{
    const Light& light = *active.light;
    float importance = active.baseImportance;
    if (group == kLightGroupDirectional)
    {
        if (light.shadowType != kLightShadowsNone)
            importance *= kDirectionalShadowWeight;
    }
    else
    {
        const float squared = SqrMagnitude(light.position - node.transformInfo.worldAABB.m_Center);
        // Weakens the light with the squared distance to the renderer's box centre: factor 1 at
        // the centre, 1 / 7.25 at half the range and 1 / 26 at the full range.
        importance *= 1.0f / (1.0f + 25.0f * squared / (light.range * light.range));
    }
    return importance + RenderModeBias(light.renderMode);
}

// Appends one node's lights to its range's list and sorts just that part. Only this node's entry
// is written, so ranges can run side by side.
void BuildNodeLights(ObjectLightsJob& job, int node, dynamic_array<ObjectLightRef>& run)
{
    VisibleEntry& entry = job.visibleNodes[node];
    // Cleared before the early return, so that a node that needs no lights does not keep an old
    // value.
    entry.litByOffscreenLights = false;
    if (job.needsLights[size_t(node)] == 0)
        return;
    const BaseRenderer& renderer = *entry.renderer;
    const uint32_t layerBit = 1u << (uint32_t(renderer.GetLayer()) & 31u);
    const bool lightmapped = renderer.HasStaticLightmap();
    const bool probeLit = RendererUsesLightProbes(renderer, job.probeFlags.interpolated, job.probeFlags.indexed);
    // Light probes do not count as baked lighting in the vertex lit path, whereas a static
    // lightmap counts in every path. Baked lights already contain the baked only lights, which are
    // then skipped below.
    const bool baked = (job.renderPath != kRenderPathVertexLit && probeLit) || lightmapped;

    const ActiveLights& lights = *job.lights;
    const size_t start = run.size();
    // Runs on across the groups, since they lie one after another in the array. It advances in the
    // loop header, so a skipped light still moves it.
    int index = 0;
    for (int group = 0; group < kLightGroupCount; ++group)
    {
        for (int k = 0; k < lights.groupCounts[group]; ++k, ++index)
        {
            const ActiveLight& active = lights.lights[size_t(index)];
            if ((baked && active.lightmapping == kLightmappingBakedOnly) || (layerBit & active.cullingMask) == 0)
                continue;
            if (!LightReachesNode(active, group, entry))
                continue;
            run.push_back({index, LightImportance(active, group, entry)});
            if (group >= kLightGroupSpotOffScreen)
                entry.litByOffscreenLights = true;
        }
    }
    // Sorting begins at this node's start; the runs of earlier nodes in the same list stay
    // untouched. Lights of equal importance may end up in either order.
    std::sort(run.begin() + start, run.end(),
              [](const ObjectLightRef& a, const ObjectLightRef& b) { return a.importance > b.importance; });
}

void BuildObjectLightsRange(void* userData, unsigned index)
{
    ObjectLightsJob& job = *static_cast<ObjectLightsJob*>(userData);
    const BlockRange& range = job.ranges[index];
    dynamic_array<ObjectLightRef>& run = job.batchLists[index];
    for (int node = range.startIndex; node < range.startIndex + range.rangeSize; ++node)
    {
        // Taken before the node's lights are added. A node without lights gets the same offset as
        // the next one, which makes its run empty.
        job.localOffsets[size_t(node)] = int32_t(run.size());
        BuildNodeLights(job, node, run);
    }
}

// Joins the range lists in range order once the jobs are done, then destroys the job.
void CombineObjectLights(void* userData)
{
    ObjectLightsJob* job = static_cast<ObjectLightsJob*>(userData);
    size_t total = 0;
    for (int r = 0; r < job->rangeCount; ++r)
        total += job->batchLists[r].size();
    dynamic_array<ObjectLightRef>& lights = *job->perObjectLights;
    dynamic_array<int32_t>& offsets = *job->perObjectLightOffsets;
    lights.reserve(total);
    // One more than the nodes: node n's run goes from offsets[n] to offsets[n + 1], and the extra
    // entry closes the last run.
    offsets.resize(job->localOffsets.size() + 1);
    for (int r = 0; r < job->rangeCount; ++r)
    {
        const BlockRange& range = job->ranges[r];
        const int32_t base = int32_t(lights.size());
        // Shifts local offsets by what is already joined. If the first range gave 7 lights, a node
        // at local offset 3 in the second starts at 10.
        for (int node = range.startIndex; node < range.startIndex + range.rangeSize; ++node)
            offsets[size_t(node)] = job->localOffsets[size_t(node)] + base;
        for (const ObjectLightRef& light : job->batchLists[r])
            lights.push_back(light);
    }
    offsets.back() = int32_t(lights.size());
    // The job was made with placement new, so its arrays are released only by this explicit
    // destructor call, which must come before the memory is freed.
    job->~ObjectLightsJob();
    FreeWithLabel(job, kMemTempJobAlloc);
}

int ShadowSetting()
{
    return GetRenderLoopSettings().GetShadowSettings().shadows;
}
} // namespace

void CollectCameraLights(uint32_t cullingMask, dynamic_array<Light*>& directional, dynamic_array<Light*>& local,
                         dynamic_array<LightSphere>& localSpheres, dynamic_array<uint8_t>& localShadowFlags)
{
    for (Light* light : GetLightManager().GetLights())
    {
        if (!IsLightVisibleForCamera(*light, cullingMask))
            continue;
        if (light->type == kLightDirectional)
        {
            directional.push_back(light);
            continue;
        }
        // Later steps handle only spot and point lights, so another type is reported and left out
        // here.
        if (light->type != kLightSpot && light->type != kLightPoint)
        {
            ReportMessage("Unsupported light type", 0, __FILE__, __LINE__, kLogModeError, light->GetInstanceID());
            continue;
        }
        // The light, its sphere and its shadow flag are pushed together, because the three arrays
        // are matched by index. A spot's sphere is centred on the light's position, at the apex of
        // its pyramid.
        local.push_back(light);
        const float radius = light->type == kLightSpot ? light->range * light->spotSphereFactor : light->range;
        localSpheres.push_back({light->position, radius});
        localShadowFlags.push_back(light->shadowType != kLightShadowsNone ? 1 : 0);
    }
}

void SetupDirectionalActiveLights(const dynamic_array<Light*>& directional, ActiveLights& lights)
{
    const Light* main = FindMainDirectionalLight(directional);
    lights.hasMainLight = main != nullptr;
    lights.hasShadowedDirectional = false;
    const auto append = [&](Light* light) {
        ActiveLight& active = lights.lights.emplace_back();
        active.light = light;
        active.lightVisible = active.shadowVisible = true;
        active.lightmapping = light->lightmapping;
        active.cullingMask = light->cullingMask;
        // Infinite extents keep a box test against a directional light from rejecting anything.
        active.worldBounds = AABB(Vector3f(), Vector3f(INFINITY, INFINITY, INFINITY));
        active.baseImportance = light->GetLuminance();
        active.screenRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    };
    // The main light goes in first and so has index 0 whenever there is one.
    if (main != nullptr)
        append(const_cast<Light*>(main));
    // The main light is still visited, because its shadows count for the flag; it is only not
    // appended twice.
    for (Light* light : directional)
    {
        if (light->shadowType != kLightShadowsNone)
            lights.hasShadowedDirectional = true;
        if (light != main)
            append(light);
    }
    lights.groupCounts[kLightGroupDirectional] = int32_t(directional.size());
}

void ScheduleLocalLightCulling(JobFence& fence, const SceneCullInputs& parameters, const LightRectCamera& rectCamera,
                               const dynamic_array<Light*>& lights, const dynamic_array<LightSphere>& spheres,
                               dynamic_array<LocalLightVisibility>& results)
{
    // Sized before the jobs take its data pointer. Growing it before the fence is synced would
    // leave them writing to freed memory.
    results.resize(spheres.size());
    if (spheres.empty())
        return;
    LightCullingJob* job = new (AllocateWithLabel(sizeof(LightCullingJob), alignof(LightCullingJob), kMemTempJobAlloc))
        LightCullingJob{&parameters, rectCamera, lights.data(), spheres.data(), results.data(), {}};
    const int count = ConfigureBlockRanges(job->ranges, int(spheres.size()), kMinimumLightsPerCullingJob);
    ScheduleJobForEach(fence, &CullLocalLightsJob, job, count, &CombineLocalLightCulling);
}

// Appends in the order spot on screen, point on screen, spot off screen, point off screen, one
// scan of the lights for each, and stores each group's count. The walk by group in BuildNodeLights
// depends on this order.
void AddLocalActiveLights(const ShadowCullContext* context, const SceneCullInputs& parameters,
                          const dynamic_array<Light*>& local, const dynamic_array<LightSphere>& spheres,
                          const dynamic_array<LocalLightVisibility>& results, ActiveLights& lights)
{
    // A separate copy of the fading state, because the first pass adds to it while the results
    // stay constant.
    dynamic_array<uint8_t> fading(kMemTempAlloc);
    fading.resize(local.size(), 0);
    for (size_t i = 0; i < local.size(); ++i)
        fading[i] = results[i].state == kLocalLightFading;

    const LightType types[2] = {kLightSpot, kLightPoint};
    for (int t = 0; t < 2; ++t)
    {
        int added = 0;
        for (size_t i = 0; i < local.size(); ++i)
        {
            if (local[i]->type != types[t] || results[i].state != kLocalLightVisible)
                continue;
            // The light's sphere touches the view but has no rectangle, so it joins the off-screen
            // lights in the second pass.
            if (!results[i].hasScreenRect)
            {
                fading[i] = 1;
                continue;
            }
            const Rectf& rect = results[i].screenRect;
            // A rectangle with practically no area lights no pixels. Such a light joins no group
            // at all, as its fading flag stays 0.
            if (rect.width <= 0.00001f || rect.height <= 0.00001f)
                continue;
            InitLocalActiveLight(lights.lights.emplace_back(), *local[i], spheres[i], context, parameters, true, rect,
                                 1.0f);
            ++added;
        }
        lights.groupCounts[kLightGroupSpotOnScreen + t] = added;
    }
    for (int t = 0; t < 2; ++t)
    {
        int added = 0;
        for (size_t i = 0; i < local.size(); ++i)
        {
            if (local[i]->type != types[t] || fading[i] == 0)
                continue;
            // A visible light without a rectangle fades with 1.
            const float fade = results[i].state == kLocalLightFading ? results[i].fade : 1.0f;
            InitLocalActiveLight(lights.lights.emplace_back(), *local[i], spheres[i], context, parameters, false,
                                 Rectf(), fade);
            ++added;
        }
        lights.groupCounts[kLightGroupSpotOffScreen + t] = added;
    }
}

// Needs room reserved in shadowedLights for every entry: each light keeps a pointer to its entry,
// and a growing array would move the entries away from under it.
void MakeShadowEntries(ActiveLights& lights, dynamic_array<ShadowLightEntry>& shadowedLights, int first, int end)
{
    for (int a = first; a < end; ++a)
    {
        ActiveLight& active = lights.lights[size_t(a)];
        if (active.lightVisible && active.shadowVisible && active.light->shadowType != kLightShadowsNone)
        {
            ShadowLightEntry& entry = shadowedLights.emplace_back();
            entry.activeLightIndex = a;
            active.shadowEntry = &entry;
        }
        else
            active.shadowEntry = nullptr;
    }
}

void GatherViewLights(SceneCullInputs& parameters, CameraCullRecord& record)
{
    ActiveLights& lights = record.activeLights;
    const size_t sceneLights = GetLightManager().GetLights().size();
    // With no lights in the scene only the two flags are reset, and no job is started.
    if (sceneLights == 0)
    {
        lights.hasMainLight = lights.hasShadowedDirectional = false;
        return;
    }
    dynamic_array<Light*> directional(kMemTempAlloc);
    dynamic_array<Light*> local(kMemTempAlloc);
    dynamic_array<uint8_t> shadowFlags(kMemTempAlloc);
    record.localLightSpheres.reserve(sceneLights);
    CollectCameraLights(parameters.cullingMask, directional, local, record.localLightSpheres, shadowFlags);

    lights.lights.reserve(directional.size() + local.size());
    SetupDirectionalActiveLights(directional, lights);
    // Room for every entry this culling can make: the lights point into it.
    record.shadowedLights.reserve(directional.size() + local.size());
    MakeShadowEntries(lights, record.shadowedLights, 0, lights.groupCounts[kLightGroupDirectional]);

    // The local lights are culled on jobs while this thread handles the directional shadow
    // casters. The sync must come before visibility is read, and before the local arrays that the
    // jobs point into go away.
    JobFence cullingFence;
    dynamic_array<LocalLightVisibility> visibility(kMemTempAlloc);
    const LightRectCamera rectCamera = MakeLightRectCamera(record.shadowCullData, parameters);
    ScheduleLocalLightCulling(cullingFence, parameters, rectCamera, local, record.localLightSpheres, visibility);
    CullDirectionalShadowCasters(int(record.shadowedLights.size()), parameters, record);
    SyncJobFence(cullingFence);

    AddLocalActiveLights(record.shadowCullData, parameters, local, record.localLightSpheres, visibility, lights);
    if (ShadowSetting() != 0 && parameters.renderPath != kRenderPathVertexLit)
    {
        const int first = int(record.shadowedLights.size());
        // Only the on-screen groups are looked at. Their entries follow the directional ones, so
        // those from first onwards are exactly the local ones.
        MakeShadowEntries(lights, record.shadowedLights, lights.GroupStart(kLightGroupSpotOnScreen),
                          lights.GroupEnd(kLightGroupPointOnScreen));
        if (int(record.shadowedLights.size()) > first)
            CullLocalShadowCasters(first, int(record.shadowedLights.size()), record);
    }
}

int ConfigureObjectLightRanges(BlockRange* ranges, int workers, int lightCount, int visibleCount)
{
    // Counted in 64 bits, since the product of both counts can exceed an int. 10 lights and 200
    // renderers make 2000 pairs, hence 4 jobs and at least 50 renderers per range; 2001 pairs
    // would make 5 jobs and a minimum of 40.
    const int64_t pairs = int64_t(lightCount) * visibleCount;
    const int64_t jobs = (pairs + kLightRendererPairsPerJob - 1) / kLightRendererPairsPerJob;
    const int minimum = int(std::max<int64_t>(1, visibleCount / std::max<int64_t>(jobs, 1)));
    return ConfigureBlockRangesForWorkers(ranges, workers, visibleCount, minimum);
}

void BuildObjectLightLists(JobFence& fence, int renderPath, dynamic_array<VisibleEntry>& visibleNodes,
                           ActiveLights& lights, dynamic_array<ObjectLightRef>& perObjectLights,
                           dynamic_array<int32_t>& perObjectLightOffsets)
{
    const int visibleCount = int(visibleNodes.size());
    const int lightCount = lights.GetLightCount();
    // With nothing to pair, the fence and both output arrays are left as they were.
    if (visibleCount == 0 || lightCount == 0)
        return;
    ObjectLightsJob* job =
        new (AllocateWithLabel(sizeof(ObjectLightsJob), alignof(ObjectLightsJob), kMemTempJobAlloc)) ObjectLightsJob;
    job->visibleNodes = visibleNodes.data();
    job->lights = &lights;
    job->renderPath = renderPath;
    job->probeFlags = GetSceneLightProbeFlags();
    job->perObjectLights = &perObjectLights;
    job->perObjectLightOffsets = &perObjectLightOffsets;

    job->rangeCount = ConfigureObjectLightRanges(job->ranges, GetJobWorkerThreadCount(), lightCount, visibleCount);
    job->localOffsets.resize(size_t(visibleCount));
    for (int r = 0; r < job->rangeCount; ++r)
    {
        job->batchLists[r] = dynamic_array<ObjectLightRef>(kMemTempJobAlloc);
        // Room for five lights per renderer as a first guess; a list that needs more grows inside
        // its job.
        job->batchLists[r].reserve(size_t(5 * job->ranges[r].rangeSize));
    }

    const bool deferred = renderPath == kRenderPathLightPrePass || renderPath == kRenderPathDeferredShading;
    // Forward paths give every renderer its lights. In the deferred paths the flags start at 0 and
    // the materials are looked up here, before the jobs are scheduled.
    job->needsLights.resize(size_t(visibleCount), deferred ? 0 : 1);
    if (deferred)
        for (int i = 0; i < visibleCount; ++i)
            job->needsLights[size_t(i)] = NeedsLightsInDeferredPath(*visibleNodes[size_t(i)].renderer, renderPath);

    // From here the job belongs to CombineObjectLights, which frees it, so it must not be touched
    // afterwards. The nodes, the lights and both output arrays must outlive the fence.
    ScheduleJobForEach(fence, &BuildObjectLightsRange, job, job->rangeCount, &CombineObjectLights);
}
