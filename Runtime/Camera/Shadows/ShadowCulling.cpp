/*
 * Finds the renderers that can cast shadows into the part of the view that receives them, for each
 * shadowed light. PrepareShadowCullContext must run first: it fills the per-camera context from
 * which the later steps read planes, matrices and distances. For each light entry that region is
 * extended toward the light into a set of planes, and jobs then write the surviving node indices
 * into the entry's visibleCasters. Those lists are complete only once the entry's jobFence has
 * finished. CullCastersCascaded then narrows casters to single cascades, and
 * IsInShadowReceiverRegion answers the receiver side of the question from the same context.
 */
#include "Runtime/Camera/Shadows/ShadowCulling.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullingJobs.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/RenderPathContext.h"
#include "Runtime/Camera/Renderer/RendererScene.h"
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Jobs/JobFenceSet.h"
#include "Runtime/Core/Memory/AllocationFunctions.h"
#include "Runtime/Core/Memory/LabelledNew.h"

#include <cmath>
#include <new>

namespace
{
constexpr int kMinimumCastersPerJob = 4096;
// Sizes the ranges array inside each job, so the block count for one list must not go above it.
constexpr int kMaxCasterRanges = 16;

// The planes in the cyclic order of the frustum's sides.
constexpr int kSideCycle[4] = {kPlaneLeft, kPlaneBottom, kPlaneRight, kPlaneTop};

// Planes are numbered in pairs, 0 and 1, 2 and 3, 4 and 5, so flipping the lowest bit gives the
// other plane on the same axis.
int OppositePlane(int plane)
{
    return plane ^ 1;
}

// Half the plane index picks the axis and the lowest bit the sign: plane 0 gives (-1, 0, 0) and
// plane 5 gives (0, 0, 1).
Vector3f ClipNormal(int plane)
{
    const float sign = (plane & 1) != 0 ? 1.0f : -1.0f;
    Vector3f normal(0.0f, 0.0f, 0.0f);
    normal[plane / 2] = sign;
    return normal;
}

// The frustum corner where three planes meet, in world space; corners on the
// near side of a perspective camera move from the camera toward the corner
// by the near fraction, those on the far side by the far fraction.
Vector3f FrustumCorner(int a, int b, int c, const Matrix4x4f& clipToWorld, bool orthographic,
                       const Vector3f& cameraPosition, float nearFraction, float farFraction)
{
    // The three planes must lie on three different axes, so that the sum is a corner of the clip
    // cube: planes 0, 2 and 5 give (-1, -1, 1). Two planes of one pair would cancel out and give
    // no corner.
    const Vector3f clip = ClipNormal(a) + ClipNormal(b) + ClipNormal(c);
    const Vector3f world = MatrixProjectPoint(clipToWorld, clip);
    if (orthographic)
        return world;
    // Scaling along the ray from the camera keeps the corner on the frustum's side edges and
    // changes only its depth. With a far plane at 1000 and a fraction of 0.05, the far corner
    // comes in to depth 50.
    const float fraction = clip.z < 0.0f ? nearFraction : farFraction;
    return cameraPosition + (world - cameraPosition) * fraction;
}

// Appends silhouette planes to the caller's array. It holds references to the caller's arguments,
// count included, so it must not outlive the call that makes it, and its planes follow those
// already written there.
struct PlaneBuilder
{
    bool orthographic;
    const Plane* frustum;
    const Matrix4x4f& clipToWorld;
    const Vector3f& cameraPosition;
    bool directional;
    const Vector3f& lightVector;
    float nearFraction;
    float farFraction;
    Plane* out;
    int& count;

    bool Full() const { return count >= kMaxShadowCasterPlanes; }

    // The plane through the edge of planes a and b (ending where they meet
    // the third plane and its opposite) that contains the light.
    void AddSilhouette(int a, int b, int third)
    {
        // Dropping a plane when the array is full only loosens the test: some needless casters
        // stay, but none that matter are lost.
        if (Full())
            return;
        const Vector3f p0 =
            FrustumCorner(a, b, third, clipToWorld, orthographic, cameraPosition, nearFraction, farFraction);
        const Vector3f p1 = FrustumCorner(a, b, OppositePlane(third), clipToWorld, orthographic, cameraPosition,
                                          nearFraction, farFraction);
        const Vector3f edge = p1 - p0;
        // For a directional light lightVector is a direction, and the plane runs parallel to it.
        // For other lights it is a position, and the plane passes through that point.
        Vector3f normal = directional ? Cross(edge, lightVector) : Cross(edge, lightVector - p0);
        const float length = Magnitude(normal);
        // An edge almost parallel to the light's direction spans no plane with it. The cross
        // product is not normalised here, so the limit also depends on the length of the edge.
        if (directional && length < 0.001f)
            return;
        // Guards the division below when the edge and the light lie on one line.
        if (length <= 0.0f)
            return;
        normal = normal / length;
        // Frustum normals point into the volume, so the new normal is turned to agree with the sum
        // of its two neighbours and the plane keeps the inner side.
        if (Dot(normal, frustum[a].m_Normal + frustum[b].m_Normal) < 0.0f)
            normal = -normal;
        // Chosen so that p0, and with it the whole edge, lies at distance zero from the plane.
        out[count++] = Plane(normal, -Dot(normal, p0));
    }
};
} // namespace

ShadowCullContext* CreateShadowCullContext()
{
    return NewWithLabel<ShadowCullContext>(kMemTempAlloc);
}

// Takes a context from CreateShadowCullContext, as both use the same memory label. Null is
// accepted.
void DestroyShadowCullContext(ShadowCullContext* context)
{
    if (context != nullptr)
        DeleteWithLabel(context, kMemTempAlloc);
}

// The share of the shadow distance by which the culling sphere's centre moves ahead of the camera,
// kept between 0 and 0.4. It shrinks as the view widens: 60 degrees gives 0.4 * (1 - 60 / 180),
// about 0.267, and 180 degrees gives 0, which leaves the sphere centred on the camera.
float GetShadowSphereOffsetFactor(bool orthographic, float fieldOfView)
{
    if (orthographic)
        return 0.4f;
    const float c = 1.0f - fieldOfView / 180.0f;
    if (c < 0.0f)
        return 0.0f;
    return c > 1.0f ? 0.4f : 0.4f * c;
}

// Returns false and leaves center and radius untouched when the projection setting is 0. Otherwise
// the sphere's front always touches the shadow distance, since offset and radius add up to it: at
// 60 degrees and a distance of 150 the centre lies 40 ahead and the radius is 110.
bool CalculateShadowCullingSphere(const Camera& camera, const ShadowQualitySettings& quality, Vector3f& center,
                                  float& radius)
{
    if (quality.projection == 0)
        return false;
    const float k = GetShadowSphereOffsetFactor(camera.GetOrthographic(), camera.GetFov());
    const float distance = camera.GetShadowDistance();
    // The camera looks down the negative Z axis of its view space.
    Vector3f forward = -camera.GetInverseViewTransform().GetAxisZ();
    const float length = Magnitude(forward);
    forward = length > 1e-5f ? forward / length : Vector3f(0.0f, 0.0f, 0.0f);
    center = camera.GetPosition() + forward * (k * distance);
    radius = (1.0f - k) * distance;
    return true;
}

// Fills every value the caster and receiver tests take from the camera. The camera, the shader and
// the scene parameters are kept as pointers, so they must stay alive as long as the context is
// used.
void PrepareShadowCullContext(const Camera& camera, const Vector3f& cameraPosition, Shader* replacementShader,
                              int replacementTag, const SceneCullInputs* parameters, ShadowCullContext& context)
{
    const ShadowQualitySettings quality = GetRenderLoopSettings().GetShadowSettings();
    context.camera = &camera;
    context.replacementShader = replacementShader;
    context.replacementTag = replacementTag;
    context.sceneCullingParameters = parameters;
    context.cameraPosition = cameraPosition;
    Vector3f forward = -camera.GetInverseViewTransform().GetAxisZ();
    const float length = Magnitude(forward);
    context.viewDirection = length > 1e-5f ? forward / length : Vector3f(0.0f, 0.0f, 0.0f);
    const Rectf viewport = camera.GetPixelViewport();
    context.viewportWidth = viewport.width;
    context.viewportHeight = viewport.height;
    context.shadowDistance = camera.GetShadowDistance();
    context.projectionNear = camera.GetEffectiveNear();
    context.projectionFar = camera.GetEffectiveFar();
    // Used as the far fraction of the frustum corners: a shadow distance of 150 with a far plane
    // at 1000 gives 0.15, which pulls the far corners in to the shadow distance.
    context.shadowRangeRatio = context.shadowDistance / context.projectionFar;
    context.cameraNear = camera.GetNear();
    context.cameraFar = camera.GetFar();
    context.orthographic = camera.GetOrthographic();
    context.fieldOfView = camera.GetFov();

    // An oblique or otherwise unusual projection whose far corners do not
    // continue the near ones gets a plain one for its own planes.
    context.cameraWorldToClip = camera.GetViewProjectionTransform();
    Matrix4x4f::Invert(context.cameraWorldToClip, context.clipToWorld);
    context.shadowWorldToClip = context.cameraWorldToClip;
    Vector3f corners[8];
    FrustumCornerPoints(context.clipToWorld, corners);
    // In a plain perspective projection each far corner lies on the ray from the camera through
    // its near corner, farther out by far / near. Near 0.3 and far 300 give a factor of 1000.
    const float scale = context.projectionFar / context.projectionNear;
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f predicted = cameraPosition + (corners[i] - cameraPosition) * scale;
        // Both sides are squared, so 0.01 allows a miss of a tenth of the edge from near to far
        // corner. One corner beyond that is enough to replace the projection.
        if (SqrMagnitude(predicted - corners[i + 4]) > SqrMagnitude(corners[i + 4] - corners[i]) * 0.01f)
        {
            MultiplyMatrices4x4(camera.CalculateProjectionForPlanes(camera.GetNear(), camera.GetFar()),
                                camera.GetViewTransform(), context.shadowWorldToClip);
            // The corners used for silhouettes must match the planes extracted below, so
            // clipToWorld follows the replaced matrix while cameraWorldToClip keeps the camera's
            // own.
            Matrix4x4f::Invert(context.shadowWorldToClip, context.clipToWorld);
            break;
        }
    }

    Plane planes[kFrustumPlaneCount];
    ExtractProjectionPlanes(context.shadowWorldToClip, planes);
    const Vector3f view = context.viewDirection;
    // The camera's position measured along the view direction. A plane facing back at the camera
    // with distance farPlaneBase + d lies d ahead of it: for a camera at z = 10 looking along +z,
    // a shadow distance of 50 gives 60, and a point at z = 60 is exactly on the plane.
    context.farPlaneBase = Dot(view, cameraPosition);
    planes[kPlaneNear] = Plane(view, -context.farPlaneBase - camera.GetNear());
    planes[kPlaneFar] = Plane(-view, context.farPlaneBase + context.shadowDistance);
    std::copy(planes, planes + kFrustumPlaneCount, context.shadowDistancePlanes);
    // The two plane sets differ only in the far plane, so it may change only after the first copy
    // has been made.
    planes[kPlaneFar].m_Distance = context.farPlaneBase + camera.GetFar();
    std::copy(planes, planes + kFrustumPlaneCount, context.cameraFarPlanes);

    context.cullingSphereCenter = Vector3f(0.0f, 0.0f, 0.0f);
    // Stays in place when no sphere is calculated. Its square, 1e30, still fits in a float.
    float radius = 1e15f;
    context.useCullingSphere = CalculateShadowCullingSphere(camera, quality, context.cullingSphereCenter, radius);
    context.cullingSphereRadius = radius;
    context.cullingSphereRadiusSquared = radius * radius;

    // One distance for each of the 32 layers, which PassesLayerCullDistance indexes by layer.
    std::copy(camera.GetLayerCullDistances(), camera.GetLayerCullDistances() + 32, context.layerCullDistances);
    context.layerCullSpherical = camera.GetLayerCullSpherical();
}

// Builds the planes around the receiving volume extended toward the light. A plane the light
// leaves through is kept, because nothing beyond it can cast into the volume; a plane it enters
// through is dropped, because casters may stand outside it. Edges between a kept and a dropped
// plane get a silhouette plane to close the gap. With light pointing straight down, the bottom
// plane has a dot product of -1 and stays, while the top one has +1 and goes, so objects overhead
// still cast.
void CalculateShadowCasterCullingPlanes(bool orthographic, const Plane* frustum, const Matrix4x4f& clipToWorld,
                                        const Vector3f& cameraPosition, int lightType, const Vector3f& lightVector,
                                        const bool skip[6], float nearFraction, float farFraction, Plane* out,
                                        int& count)
{
    count = 0;
    const bool directional = lightType == kLightDirectional;
    bool facing[6];
    bool usable[6];
    for (int i = 0; i < kFrustumPlaneCount; ++i)
    {
        // A copy, so that moving it below does not change the frustum the silhouettes read.
        Plane plane = frustum[i];
        bool output;
        if (directional)
        {
            const float along = Dot(plane.m_Normal, lightVector);
            facing[i] = along < 0.0f;
            usable[i] = true;
            output = along < 0.0f;
        }
        else
        {
            // The light's signed distance from the plane, positive when the light is on the inner
            // side.
            const float s = Dot(plane.m_Normal, lightVector) + plane.m_Distance;
            if (s <= -0.01f)
            {
                facing[i] = false;
                usable[i] = true;
                output = false;
            }
            else
            {
                facing[i] = true;
                // Within 0.01 of the plane the light is nearly in it, and a silhouette through its
                // edges would nearly repeat the plane. The plane itself is still output, but its
                // edges are left out.
                usable[i] = s >= 0.01f;
                output = true;
                // A light just behind the plane: the plane moves onto the light.
                if (s < 0.0f)
                    plane.m_Distance -= s;
            }
        }
        // A skipped plane is not output, yet its facing is recorded above because neighbouring
        // edges compare against it.
        if (output && !skip[i] && count < kMaxShadowCasterPlanes)
            out[count++] = plane;
    }

    PlaneBuilder builder{orthographic, frustum,     clipToWorld, cameraPosition, directional, lightVector,
                         nearFraction, farFraction, out,         count};
    for (int k = 0; k < 4; ++k)
    {
        const int a = kSideCycle[k];
        const int b = kSideCycle[(k + 1) % 4];
        // The edge between two neighbouring sides runs from the far plane to its opposite, the
        // near plane.
        if (!skip[a] && facing[a] != facing[b] && usable[a] && usable[b])
            builder.AddSilhouette(a, b, kPlaneFar);
    }
    // The four edges of the near and of the far plane. Each ends at the next side in the cycle and
    // at that side's opposite, which is the previous one.
    for (int cap = kPlaneNear; cap <= kPlaneFar; ++cap)
    {
        if (skip[cap])
            continue;
        for (int k = 0; k < 4; ++k)
        {
            const int side = kSideCycle[k];
            if (facing[cap] != facing[side] && usable[cap] && usable[side])
                builder.AddSilhouette(cap, side, kSideCycle[(k + 1) % 4]);
        }
    }
}

namespace
{
// One renderer list's caster culling for one light.
struct CasterCullingJob
{
    const ShadowLightEntry* entry;
    const ShadowCullContext* context;
    const ActiveLight* light;
    const RendererListView* list;
    // Shared by all ranges of the list; each writes only its own stretch of the indices.
    IndexRun* output;
    uint32_t layerMask;
    bool forwardPath;
    bool local;
    // Spot lights: the light's frustum in world space and its clip matrix.
    Plane spotPlanes[kFrustumPlaneCount];
    Matrix4x4f spotClip;
    // Each range starts with the number of nodes to test, and CullCasterRange replaces that size
    // with the number of survivors.
    BlockRange ranges[kMaxCasterRanges];
    int rangeCount;
};

// A distance of 0 means no limit for the layer. The spherical mode compares only the centre of the
// box with the camera position; otherwise the limit is a plane that far ahead along the view.
bool PassesLayerCullDistance(const ShadowCullContext& context, int layer, const AABB& bounds)
{
    const float distance = context.layerCullDistances[uint32_t(layer) & 31u];
    if (distance == 0.0f)
        return true;
    if (context.layerCullSpherical)
        return SqrMagnitude(bounds.m_Center - context.cameraPosition) <= distance * distance;
    const Plane plane(context.shadowDistancePlanes[kPlaneFar].m_Normal, distance + context.farPlaneBase);
    return BoxInsidePlanes(bounds, &plane, 1);
}

bool IsShadowCaster(const CasterCullingJob& job, const RendererSlot& node, const AABB& bounds)
{
    const BaseRenderer& renderer = *node.renderer;
    if (renderer.GetCastShadows() == 0)
        return false;
    // In the forward path, a renderer with a static lightmap casts no realtime shadow for a light
    // that is baked only.
    if (job.forwardPath && job.light->light->lightmapping == kLightmappingBakedOnly && renderer.HasStaticLightmap())
        return false;
    if ((job.layerMask >> (uint32_t(node.layer) & 31u) & 1u) == 0)
        return false;
    return PassesLayerCullDistance(*job.context, node.layer, bounds);
}

// Tests a point light by its sphere, and a spot light by its frustum in two steps.
bool InsideLightVolume(const CasterCullingJob& job, const RendererSlot& node, const AABB& bounds)
{
    const ActiveLight& light = *job.light;
    if (light.light->type == kLightPoint)
        return BoxTouchesSphere(bounds, SphereBounds{light.sphereCenter, light.sphereRadius});
    if (!BoxInsideSixPlanes(bounds, job.spotPlanes))
        return false;
    const RendererPlacement& placement = node.renderer->GetTransformInfo();
    Matrix4x4f toClip;
    // The world box of a rotated object can be much larger than the object, so the local box is
    // tested too, against the same frustum brought into the object's space.
    MultiplyMatrices4x4(job.spotClip, placement.worldMatrix, toClip);
    Plane localPlanes[kFrustumPlaneCount];
    ExtractProjectionPlanes(toClip, localPlanes);
    return BoxInsideSixPlanes(placement.localAABB, localPlanes);
}

// Tests one range of the list. Ranges of the same job may run side by side, since each touches
// only its own range entry and its own part of the output.
void CullCasterRange(void* userData, unsigned index)
{
    CasterCullingJob& job = *static_cast<CasterCullingJob*>(userData);
    BlockRange& range = job.ranges[index];
    const SceneCullInputs& parameters = job.entry->cullingParameters;
    const RendererSlot* nodes = job.list->nodes;
    const AABB* bounds = job.list->bounds;
    IndexRun slice{job.output->indices + range.startIndex, 0, range.rangeSize};
    for (int i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
    {
        if (!BoxInsidePlanePacks(bounds[i], parameters.cullingPlanePacks, parameters.cullingPlaneCount) ||
            !SlotPassesMaskAndLOD(nodes[i], parameters) || !SlotPassesLayerDistance(nodes[i], bounds[i], parameters) ||
            !IsShadowCaster(job, nodes[i], bounds[i]))
            continue;
        if (job.local && !InsideLightVolume(job, nodes[i], bounds[i]))
            continue;
        slice.indices[slice.size++] = i;
    }
    // Only directional lights pass their survivors on to the custom callback.
    if (!job.local && parameters.customCullCallback != nullptr)
        parameters.customCullCallback(nodes, bounds, slice, parameters.customCullUserData);
    range.rangeSize = slice.size;
}

// Must run after all ranges of the list, as it reads their survivor counts and then frees the job.
// Two ranges of 4096 nodes with 10 and 3 survivors hold indices at 0 to 9 and 4096 to 4098;
// packing makes them one run of 13.
void PackCasterRanges(void* userData)
{
    CasterCullingJob* job = static_cast<CasterCullingJob*>(userData);
    job->output->size = PackRangeSurvivors(job->output->indices, job->ranges, job->rangeCount);
    job->~CasterCullingJob();
    FreeWithLabel(job, kMemTempJobAlloc);
}

// The spot light's view and projection as caster culling and the map share.
Matrix4x4f SpotLightClip(const Light& light, float nearPlane)
{
    Matrix4x4f projection, flip, view, clip, worldToLight;
    projection.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), nearPlane, light.range);
    // The light shines along its positive Z axis, while the projection looks down negative Z.
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    worldToLight.SetTRInverse(light.position, light.rotation);
    MultiplyMatrices4x4(flip, worldToLight, view);
    MultiplyMatrices4x4(projection, view, clip);
    return clip;
}

// Starts one job per list that has nodes and returns without waiting. The entry and the record's
// lights must stay where they are until entry.jobFence completes, because the jobs point into
// them.
void ScheduleCasterCulling(ShadowLightEntry& entry, CameraCullRecord& record, bool local)
{
    const ShadowCullContext& context = *record.shadowCullData;
    SceneCullInputs& parameters = entry.cullingParameters;
    const ActiveLight& light = record.activeLights.lights[size_t(entry.activeLightIndex)];
    int listsToCull = 0;
    for (int list = 0; list < kRendererListCount; ++list)
    {
        const size_t count = parameters.renderers[list].count;
        IndexRun& run = entry.visibleCasters[list];
        // Room for every node of the list, since all of them may survive. Empty lists get a run of
        // size 0 as well.
        run.indices = static_cast<int32_t*>(AllocateWithLabel(count * sizeof(int32_t), 16, kMemTempAlloc));
        run.size = 0;
        run.reservedSize = int32_t(count);
        listsToCull += count != 0 ? 1 : 0;
    }
    if (listsToCull == 0)
        return;

    JobFenceSet group;
    // The group is told how many jobs to expect, so the loop below must skip exactly the lists
    // that were not counted above.
    group.Begin(entry.jobFence, listsToCull);
    for (int list = 0; list < kRendererListCount; ++list)
    {
        const RendererListView& view = parameters.renderers[list];
        if (view.count == 0)
            continue;
        // Freed by PackCasterRanges, not here.
        CasterCullingJob* job =
            new (AllocateWithLabel(sizeof(CasterCullingJob), alignof(CasterCullingJob), kMemTempJobAlloc))
                CasterCullingJob;
        job->entry = &entry;
        job->context = &context;
        job->light = &light;
        job->list = &view;
        job->output = &entry.visibleCasters[list];
        // A caster's layer must be enabled in both the light's mask and the scene's.
        job->layerMask = light.light->cullingMask & record.sceneCullingParameters.cullingMask;
        job->forwardPath = record.sceneCullingParameters.isForwardPath;
        job->local = local;
        if (local && light.light->type == kLightSpot)
        {
            job->spotClip = SpotLightClip(*light.light, 1e-4f);
            ExtractProjectionPlanes(job->spotClip, job->spotPlanes);
        }
        job->rangeCount = ConfigureBlockRanges(job->ranges, int(view.count), kMinimumCastersPerJob);
        group.Add(&CullCasterRange, job, job->rangeCount, JobFence(), &PackCasterRanges);
    }
    group.End(entry.jobFence);
}

// Gives the entry its own copy of the parameters, then replaces the planes in that copy with the
// light's caster planes.
void PrepareEntryParameters(ShadowLightEntry& entry, const SceneCullInputs& parameters, const CameraCullRecord& record)
{
    const ShadowCullContext& context = *record.shadowCullData;
    const Light& light = *record.activeLights.lights[size_t(entry.activeLightIndex)].light;
    entry.cullingParameters = parameters;
    const bool directional = light.type == kLightDirectional;
    const bool noSkips[6] = {};
    Plane planes[kMaxShadowCasterPlanes];
    int count = 0;
    CalculateShadowCasterCullingPlanes(
        context.orthographic, context.shadowDistancePlanes, context.clipToWorld, context.cameraPosition, light.type,
        directional ? light.GetForward() : light.position, noSkips, 1.0f, context.shadowRangeRatio, planes, count);
    StoreCullPlanes(entry.cullingParameters, planes, count);
    // Layer distances are applied by PassesLayerCullDistance instead, from the camera's values in
    // the context.
    entry.cullingParameters.layerCullMode = kLayerCullNone;
}
} // namespace

// Expects the directional lights in the first count entries of shadowedLights.
void CullDirectionalShadowCasters(int count, const SceneCullInputs& parameters, CameraCullRecord& record)
{
    if (count == 0 || parameters.renderPath == kRenderPathVertexLit || record.shadowCullData == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        ShadowLightEntry& entry = record.shadowedLights[size_t(i)];
        PrepareEntryParameters(entry, parameters, record);
        ScheduleCasterCulling(entry, record, false);
    }
}

// Handles the entries from first up to, but not including, end. Their casters must also lie inside
// the light's own volume.
void CullLocalShadowCasters(int first, int end, CameraCullRecord& record)
{
    if (record.shadowCullData == nullptr)
        return;
    for (int i = first; i < end; ++i)
    {
        ShadowLightEntry& entry = record.shadowedLights[size_t(i)];
        PrepareEntryParameters(entry, record.sceneCullingParameters, record);
        ScheduleCasterCulling(entry, record, true);
    }
}

// Sets each caster's cascadeMask, with one bit per cascade it may be drawn into. With a single
// cascade and a projection setting of 0 it returns early and leaves the masks as they are.
void CullCastersCascaded(ShadowCasterRecord* casters, size_t casterCount, const CascadeSliceInfo* cascades,
                         int cascadeCount, const Quaternionf& lightRotation, const Vector3f& lightDirection,
                         const ShadowCullContext& context, const ShadowQualitySettings& quality)
{
    const bool stableFit = quality.projection == 1;
    if (cascadeCount == 1 && quality.projection == 0)
        return;
    Matrix4x4f rotation;
    QuaternionToMatrix(lightRotation, rotation);
    // The two axes across the light's direction. Comparing along them alone ignores depth along
    // the light, so a caster far up the light's path still counts.
    const Vector3f axisX = rotation.GetAxisX();
    const Vector3f axisY = rotation.GetAxisY();

    struct CascadeTest
    {
        float x, y, radius;
        Plane planes[kMaxShadowCasterPlanes];
        int planeCount;
    };
    // Room for four cascades, so cascadeCount must not exceed 4.
    CascadeTest tests[4] = {};
    for (int c = 0; c < cascadeCount; ++c)
    {
        const CascadeSliceInfo& cascade = cascades[c];
        if (!cascade.valid)
            continue;
        CascadeTest& test = tests[c];
        if (stableFit)
        {
            test.x = Dot(cascade.sphereCenter, axisX);
            test.y = Dot(cascade.sphereCenter, axisY);
            test.radius = cascade.sphereRadius;
        }
        if (cascadeCount > 1)
        {
            Plane planes[kFrustumPlaneCount];
            std::copy(context.shadowDistancePlanes, context.shadowDistancePlanes + kFrustumPlaneCount, planes);
            planes[kPlaneNear].m_Distance += cascade.splitNear - context.cameraNear;
            // Cancels the shadow distance held in the plane, which then lies splitFar ahead of the
            // camera.
            planes[kPlaneFar].m_Distance += cascade.splitFar - context.shadowDistance;
            // The sides, and the outer ends of the whole range, were already covered when the
            // light's casters were culled. Of four cascades, the first therefore skips its near
            // plane and the last its far plane.
            const bool skip[6] = {true, true, true, true, c == 0, c == cascadeCount - 1};
            CalculateShadowCasterCullingPlanes(context.orthographic, planes, context.clipToWorld,
                                               context.cameraPosition, kLightDirectional, lightDirection, skip,
                                               cascade.splitNear / context.projectionNear,
                                               cascade.splitFar / context.projectionFar, test.planes, test.planeCount);
        }
    }

    for (size_t i = 0; i < casterCount; ++i)
    {
        ShadowCasterRecord& caster = casters[i];
        const AABB& bounds = *caster.worldBounds;
        // Starts with every cascade set, 15 for four of them, and the tests below only clear bits.
        // An invalid cascade is not tested and keeps its bit.
        int32_t mask = (1 << cascadeCount) - 1;
        for (int c = 0; c < cascadeCount; ++c)
        {
            if (!cascades[c].valid)
                continue;
            const CascadeTest& test = tests[c];
            if (stableFit)
            {
                const float dx = Dot(bounds.m_Center, axisX) - test.x;
                const float dy = Dot(bounds.m_Center, axisY) - test.y;
                // The length of the extent is the radius of a sphere around the box. An extent of
                // (3, 4, 0) gives 5; with a cascade radius of 6, a caster 12 away across the light
                // is out.
                if (std::sqrt(dx * dx + dy * dy) > Magnitude(bounds.m_Extent) + test.radius)
                    mask &= ~(1 << c);
            }
            if (cascadeCount > 1 && (mask & (1 << c)) != 0 && !BoxInsidePlanes(bounds, test.planes, test.planeCount))
                mask &= ~(1 << c);
        }
        caster.cascadeMask = mask;
    }
}

// Without a culling sphere only the shadow distance plane decides. With one, a box whose centre is
// inside passes at once, and only the others need the full test of box against sphere.
bool IsInShadowReceiverRegion(const ShadowCullContext& context, const AABB& bounds)
{
    if (context.useCullingSphere == 0)
        return BoxInsidePlanes(bounds, &context.shadowDistancePlanes[kPlaneFar], 1);
    if (SqrMagnitude(bounds.m_Center - context.cullingSphereCenter) < context.cullingSphereRadiusSquared)
        return true;
    return BoxTouchesSphere(bounds, SphereBounds{context.cullingSphereCenter, context.cullingSphereRadius});
}
