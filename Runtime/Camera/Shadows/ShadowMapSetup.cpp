/*
 * Gathers what is needed to render one light's shadow map and computes its matrices in a job.
 * PrepareShadowMap runs first: it waits for the light's caster culling, lists the renderers and
 * materials, picks cascades, size and format, and schedules the job. ShadowMapJob then copies the
 * light's values, collects the parts that have a caster pass and sets up the view of a spot, point
 * or directional light. All of it passes through one ShadowMapJobHeader, whose results may be read
 * once its fence is complete and which is given up through ReleaseShadowMapJobHeader.
 */
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/DepthPasses.h"
#include "Runtime/Camera/Renderer/RendererScene.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Modules/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Shaders/Assets/Material.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
constexpr float kInfinity = INFINITY;

// Recognises a box that is still as EmptyBox made it; one whole corner at its starting infinity is
// enough. A box inverted with finite numbers does not count as empty.
bool IsEmpty(const MinMaxBox& box)
{
    return (box.min.x == kInfinity && box.min.y == kInfinity && box.min.z == kInfinity) ||
           (box.max.x == -kInfinity && box.max.y == -kInfinity && box.max.z == -kInfinity);
}

MinMaxBox EmptyBox()
{
    return {Vector3f(kInfinity, kInfinity, kInfinity), Vector3f(-kInfinity, -kInfinity, -kInfinity)};
}

int NextPowerOfTwo(int value)
{
    return value <= 1 ? 1 : int(std::bit_ceil(uint32_t(value)));
}

// Bytes a shadow map takes with a 16-bit depth buffer: depth formats the
// device samples directly have no colour surface.
int64_t ShadowMapMemorySize(int width, int height, ShadowMapFormat format, bool cube)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool depthOnly = (format == kShadowMapFormatDepth && caps.hasNativeDepthTexture) ||
                           (format == kShadowMapFormatNative && caps.hasNativeShadowMap);
    const int64_t pixels = int64_t(width) * height;
    int64_t color = depthOnly ? 0 : pixels * GetRenderTextureBytesPerPixel(format);
    if (cube)
        color *= kCubeFaceCount;
    // The 16-bit depth buffer counts once even for a cube: 1024 by 1024 with 4-byte texels takes 6
    // x 4 MB + 2 MB = 26 MB.
    return color + pixels * 2;
}

// Cascades, their split distances and fractions; unused slots grow by 1 %.
void ChooseCascades(ShadowMapJobHeader& header, const ActiveLight& light)
{
    const ShadowCullContext& context = header.shadowCullData;
    const ShadowQualitySettings& quality = header.quality;
    const float nearClip = context.cameraNear;
    const float distance = context.shadowDistance;
    int count = 1;
    if (light.light->type == kLightDirectional && !context.orthographic && GetGraphicsCaps().hasShadowCascades)
        count = std::clamp(quality.cascades, 1, kMaxShadowCascades);
    header.cascadeCount = count;
    header.splitDistances[0] = nearClip;
    header.splitFractions[0] = 0.0f;
    header.splitDistances[count] = distance;
    header.splitFractions[count] = 1.0f;
    for (int k = 1; k < count; ++k)
    {
        float fraction = 0.0f;
        if (count == 4)
            fraction = quality.cascade4Split[k - 1];
        else if (count == 2)
            fraction = quality.cascade2Split;
        header.splitFractions[k] = fraction;
        // With a near clip of 1, a distance of 101 and a fraction of 0.25, the split lies at 26.
        header.splitDistances[k] = nearClip + (distance - nearClip) * fraction;
    }
    for (int j = count + 1; j <= kMaxShadowCascades; ++j)
    {
        // Keeps the distances rising past the last real split: one cascade with a distance of 100
        // gives 101, then 102.01 and so on.
        header.splitDistances[j] = header.splitDistances[j - 1] * 1.01f;
        header.splitFractions[j] = header.splitFractions[j - 1] * 1.01f;
    }
    for (int c = 0; c < kMaxShadowCascades; ++c)
    {
        // The last component is a squared radius, so minus infinity makes a sphere that holds no
        // point until SetupCascade fills the slot.
        header.splitSpheres[c] = Vector4f(0.0f, 0.0f, 0.0f, -kInfinity);
        if (c >= count)
            header.worldToShadow[c] = Matrix4x4f();
    }
}

// Side of the square map, before ChooseFormat and FitMemoryBudget shrink it. The size is rounded
// up to a power of two, shifted down by the resolution setting and then clamped. A spot light
// covering 480 by 324 pixels gives 960, so 1024, and 512 with a shift of 1. A directional light on
// a 1920 wide viewport gives 7296, so 8192, and 4096 with a shift of 1. Needs `resolutionShift` to
// be set already.
int ShadowMapSize(const ShadowMapJobHeader& header, const ActiveLight& light)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const ShadowCullContext& context = header.shadowCullData;
    const bool largeMemory = caps.videoMemoryMB >= 480.0f;
    const float coveredWidth = light.screenRect.width * context.viewportWidth;
    const float coveredHeight = light.screenRect.height * context.viewportHeight;
    const int shift = header.resolutionShift;
    int size;
    switch (light.light->type)
    {
    case kLightSpot:
        size = NextPowerOfTwo(int(2.0f * std::max(coveredWidth, coveredHeight))) >> shift;
        return size < 16 ? 16 : std::min(size, std::min(largeMemory ? 2048 : 1024, caps.maxRenderTextureSize));
    case kLightDirectional:
        size = NextPowerOfTwo(int(float(int(std::max(context.viewportWidth, context.viewportHeight))) * 3.8f)) >> shift;
        return size < 32 ? 32 : std::min(size, std::min(largeMemory ? 4096 : 2048, caps.maxRenderTextureSize));
    case kLightPoint:
        size = NextPowerOfTwo(int(std::max(coveredWidth, coveredHeight))) >> shift;
        return size < 16 ? 16 : std::min(size, std::min(largeMemory ? 1024 : 512, caps.maxCubeMapSize));
    default: return 128;
    }
}

// False when the device has no way to hold the light's map.
bool ChooseFormat(ShadowMapJobHeader& header, const ActiveLight& light)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (light.light->type == kLightPoint)
    {
        if (!caps.hasRenderToCubemap)
            return false;
        header.cube = true;
        if (caps.pointShadowsNeedColorCube)
        {
            header.format = kShadowMapFormatARGB32;
            return caps.supportsRenderTextureFormat[kShadowMapFormatARGB32];
        }
        for (ShadowMapFormat format : {kShadowMapFormatRFloat, kShadowMapFormatRGFloat, kShadowMapFormatRHalf})
        {
            if (caps.supportsRenderTextureFormat[format])
            {
                header.format = format;
                return true;
            }
        }
        return false;
    }
    // Two cascades lie side by side, so half the height keeps their tiles square: 2048 by 1024
    // holds two tiles of 1024 by 1024.
    if (header.cascadeCount == 2)
        header.height /= 2;
    header.format = caps.hasNativeShadowMap ? kShadowMapFormatNative : kShadowMapFormatDepth;
    header.cube = false;
    return true;
}

// Halves the map while it takes 30 % or more of the free video memory.
void FitMemoryBudget(ShadowMapJobHeader& header)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int64_t usedKB = GetGfxDevice().GetFrameStats().renderTextureBytes / 1024;
    // In kilobytes: 1024 MB of memory with 200 MB in use leaves 843776, of which 30 % is 253132.
    // With more in use than the device has, the budget is negative, no size fits, and just the
    // side limit below ends the loop.
    const int64_t budget = int64_t(float(int64_t(caps.videoMemoryMB * 1024.0f) - usedKB) * 0.3f);
    for (;;)
    {
        const int64_t size = ShadowMapMemorySize(header.width, header.height, header.format, header.cube) / 1024;
        if (size < budget)
            return;
        const int width = header.width, height = header.height;
        header.width /= 2;
        header.height /= 2;
        // Tests the sides from before the halving: a side of 9 or less is now at most 4.
        // PrepareShadowMap takes a side of 4 or less to mean that no map fits, so the two limits
        // must change together.
        if (height < 10 || width <= 9)
            return;
    }
}

void RunShadowMapJob(void* userData)
{
    ShadowMapJob(*static_cast<ShadowMapJobHeader*>(userData));
}

// For headers whose job was never scheduled; afterwards ReleaseShadowMapJobHeader has to be used,
// since the job may still be writing.
void DestroyHeader(ShadowMapJobHeader* header)
{
    DeleteWithLabel(header, kMemTempJobAlloc);
}

Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(a, b, out);
    return out;
}

// Appends the parts of each caster renderer and the caster records.
void CollectCasterParts(ShadowMapJobHeader& header)
{
    const ShadowCullContext& context = header.shadowCullData;
    const SceneCullInputs& parameters = header.cullResults->sceneCullingParameters;
    const bool directional = header.lightType == kLightDirectional;
    for (size_t r = 0; r < header.casterRenderers.size(); ++r)
    {
        const ShadowCasterRendererEntry& entry = header.casterRenderers[r];
        const RendererListView& list = parameters.renderers[entry.rendererList];
        const AABB& bounds = list.bounds[entry.visibleIndex];
        // Only casters inside the camera frustum grow `casterBounds`, but those outside it still
        // get a record and may be drawn. If no caster is inside, the box stays empty and
        // SetupCascade marks each cascade invalid.
        const bool inFrustum = directional && BoxInsideSixPlanes(bounds, context.cameraFarPlanes);
        const size_t firstPart = header.casterParts.size();
        for (int i = 0; i < entry.materialCount; ++i)
        {
            const ShadowCasterMaterial& pair = header.casterMaterials[entry.materials + size_t(i)];
            if (pair.material == nullptr)
                continue;
            Shader* shader = context.replacementShader != nullptr ? context.replacementShader : pair.shader;
            const int subShader =
                ReplacementSubShader(*pair.material, context.replacementShader, context.replacementTag);
            if (shader == nullptr || subShader < 0 || shader->GetShadowCasterPassToUse(subShader).pass == nullptr)
                continue;
            header.casterParts.push_back({entry.renderer->GetSubsetIndex(i), subShader, shader, pair.material});
        }
        // A renderer without one usable caster pass gets no record, so each record spans at least
        // one part.
        if (header.casterParts.size() == firstPart)
            continue;
        ShadowCasterRecord& caster = header.casters.emplace_back();
        // Points into the bounds array of the culling inputs, which must therefore outlive the
        // header.
        caster.worldBounds = &bounds;
        const RendererSlot& node = list.nodes[entry.visibleIndex];
        if (node.lodMask != 0 && parameters.lodData != nullptr)
        {
            const LODSelectionView& lod = parameters.lodData[node.lodManagerIndex];
            caster.lodFade = LODFadeForSlot(node.lodGroupIndex, node.lodMask, lod.activeMasks, lod.fades);
        }
        caster.casterRenderer = int32_t(r);
        // Spot lights are drawn with this bit as cascade 0, and point lights overwrite the mask
        // for each face.
        caster.cascadeMask = 1;
        caster.firstPart = firstPart;
        caster.endPart = header.casterParts.size();
        if (inFrustum)
            GrowMinMaxBox(header.casterBounds, bounds);
    }
}

// The light looks along its own +z, while the projection expects a view along -z, hence the
// mirroring after the inverse transform. The near plane is 4 % of the range, 0.4 for a range of
// 10, and RenderShadowMap passes the same planes to the shader.
void SetupSpotLight(ShadowMapJobHeader& header)
{
    Matrix4x4f flip, worldToLight;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    worldToLight.SetTRInverse(header.lightPosition, header.lightRotation);
    header.spotView = Multiply(flip, worldToLight);
    const float cotangent = header.activeLight->light->GetCotanHalfSpotAngle();
    header.spotProjection.SetPerspectiveCotan(cotangent, header.lightRange * 0.04f, header.lightRange);
    header.worldToShadow[0] = Multiply(ClipToTextureMatrix(), Multiply(header.spotProjection, header.spotView));
}

void SetupPointLight(ShadowMapJobHeader& header)
{
    // Each face's view rotation by rows; the face looks along the negated third.
    static const float kFaceRows[kCubeFaceCount][3][3] = {
        {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
    };
    for (int f = 0; f < kCubeFaceCount; ++f)
    {
        const auto& rows = kFaceRows[f];
        Matrix4x4f rotation, translation;
        rotation.SetAxesAsRows(Vector3f(rows[0][0], rows[0][1], rows[0][2]),
                               Vector3f(rows[1][0], rows[1][1], rows[1][2]),
                               Vector3f(rows[2][0], rows[2][1], rows[2][2]));
        translation.SetTranslate(-header.lightPosition);
        header.cubeFaceViews[f] = Multiply(rotation, translation);
        // A square view of 90 degrees makes the six faces meet without gaps. The far plane lies 1
        // % beyond the light's range.
        header.cubeFaceProjections[f].SetPerspective(90.0f, 1.0f, std::min(header.lightRange * 0.01f, 0.01f),
                                                     header.lightRange * 1.01f);
        // Face 0 has the third row -1, 0, 0 and so looks along +X; the others follow as -X, +Y,
        // -Y, +Z and -Z.
        header.cubeFaceDirections[f] = -Vector3f(rows[2][0], rows[2][1], rows[2][2]);
    }
}

// The fallback of a cascade that holds nothing.
void MakeCascadeInvalid(CascadeSliceInfo& cascade)
{
    cascade.lightMatrix.SetIdentity();
    cascade.projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
    cascade.valid = false;
}

// Fits an orthographic light view around one slice of the camera frustum. Projection mode 1
// encloses the slice in a sphere, mode 0 uses a hull that also takes the receiver bounds into
// account, and other modes use the eight slice corners. The sideways extent comes from that shape,
// the depth from the caster and receiver boxes. Needs the tile size and the caster bounds, so it
// runs after both are known.
void SetupCascade(ShadowMapJobHeader& header, int c)
{
    CascadeSliceInfo& cascade = header.cascades[c];
    const ShadowCullContext& context = header.shadowCullData;
    const int projectionMode = header.quality.projection;
    cascade.worldToShadow.SetIdentity();
    cascade.sphereCenter = Vector3f(0.0f, 0.0f, 0.0f);
    cascade.sphereRadius = -1e9f;
    if (IsEmpty(header.casterBounds))
        return MakeCascadeInvalid(cascade);

    const float nearDistance = context.projectionNear;
    const float farDistance = context.projectionFar;
    float scale = 1.0f;
    if (projectionMode == 1)
    {
        // `r` is the distance of the far corner over the far depth. The scale solves for the depth
        // at which the corner ray leaves a sphere centred k times the shadow distance ahead with a
        // radius of (1 - k) times that distance. With k = 0 and r = 1.25 it is 0.8: the corners
        // reach the full distance at 80 % of the depth.
        const Vector3f corner = MatrixProjectPoint(header.inverseStableProjection, Vector3f(1.0f, 1.0f, 1.0f));
        const float r = Magnitude(corner) / farDistance;
        const float k = GetShadowSphereOffsetFactor(context.orthographic, context.fieldOfView);
        scale = (k + std::sqrt(k * k + (1.0f - k) * (1.0f - k) * r * r - k * k * r * r)) / (r * r);
    }
    // The share of the near to far depth that has shadows; zero or less means they end before the
    // near plane. With near 1, far 101 and a scaled distance of 51 it is 0.5, so split fractions
    // of 0.2 and 0.5 give a slice from 11 to 26.
    const float f = (context.shadowDistance * scale - nearDistance) / (farDistance - nearDistance);
    if (f <= 1e-5f)
        return MakeCascadeInvalid(cascade);

    cascade.splitNear = nearDistance + (farDistance - nearDistance) * f * header.splitFractions[c];
    cascade.splitFar = nearDistance + (farDistance - nearDistance) * f * header.splitFractions[c + 1];
    Vector3f frustum[8], slice[8];
    // In mode 1 the corners are in view space, so the sphere does not depend on where the camera
    // stands or looks, and its centre is taken to world space later. In the other modes they are
    // in world space.
    FrustumCornerPoints(projectionMode == 1 ? header.inverseStableProjection : context.clipToWorld, frustum);
    FrustumSliceCorners(frustum, f * header.splitFractions[c], f * header.splitFractions[c + 1], slice);

    dynamic_array<Vector3f> hull(kMemTempJobAlloc);
    if (projectionMode == 0)
    {
        DirectionalCasterHull(slice, header.lightDirection, header.receiverBounds, hull);
        if (hull.empty())
            return MakeCascadeInvalid(cascade);
    }
    else if (projectionMode != 1)
        hull.assign(slice, slice + 8);

    Matrix4x4f rotation;
    QuaternionToMatrix(header.lightRotation, rotation);
    const Vector3f axisX = rotation.GetAxisX(), axisY = rotation.GetAxisY(), axisZ = rotation.GetAxisZ();
    const Vector3f casterCenter = (header.casterBounds.min + header.casterBounds.max) * 0.5f;
    const float halfDiagonal = Magnitude(header.casterBounds.max - header.casterBounds.min) * 0.5f;
    // Far enough back along the light that the whole caster box lies ahead: with a half diagonal
    // of 10, its depths fall between 2 and 22.
    const Vector3f origin = casterCenter - axisZ * (halfDiagonal * 1.2f);

    MinMaxBox depthBox = header.casterBounds;
    for (int axis = 0; axis < 3; ++axis)
    {
        depthBox.min[axis] = std::min(depthBox.min[axis], header.receiverBounds.min[axis]);
        depthBox.max[axis] = std::max(depthBox.max[axis], header.receiverBounds.max[axis]);
    }
    Vector3f boxCorners[8];
    MinMaxBoxCornerPoints(depthBox, boxCorners);
    float zMin = INFINITY, zMax = -INFINITY;
    for (const Vector3f& corner : boxCorners)
    {
        const float z = Dot(corner - origin, axisZ);
        zMin = std::min(zMin, z);
        zMax = std::max(zMax, z);
    }
    const float zMid = (zMin + zMax) * 0.5f;
    const float halfDepth = (zMax - zMin) * 0.5f;

    float xMin, xMax, yMin, yMax;
    if (projectionMode == 1)
    {
        Vector3f center;
        float radius;
        SliceBoundingSphere(slice, center, radius);
        // The centre is still in view space here, so the size of its z is the distance ahead of
        // the camera.
        cascade.splitFar = std::min(std::fabs(center.z) + radius, context.shadowDistance);
        const Vector3f worldCenter = MatrixMultiplyPoint(header.cameraToWorld, center);
        cascade.sphereCenter = worldCenter;
        cascade.sphereRadius = radius;
        const float x = Dot(worldCenter - origin, axisX), y = Dot(worldCenter - origin, axisY);
        xMin = x - radius;
        xMax = x + radius;
        yMin = y - radius;
        yMax = y + radius;
    }
    else
    {
        xMin = yMin = INFINITY;
        xMax = yMax = -INFINITY;
        for (const Vector3f& point : hull)
        {
            const float x = Dot(point - origin, axisX), y = Dot(point - origin, axisY);
            xMin = std::min(xMin, x);
            xMax = std::max(xMax, x);
            yMin = std::min(yMin, y);
            yMax = std::max(yMax, y);
        }
    }
    float width = xMax - xMin, height = yMax - yMin;
    if (header.cascadeCount > 1)
    {
        // Adds a margin of ten texels, five on each side, so that filtering near the edge of a
        // slice stays within its own tile. A width of 100 over 1000 texels becomes 101. The texel
        // size below must be taken from the widened extent.
        width += width / float(header.tileWidth) * 10.0f;
        height += height / float(header.tileHeight) * 10.0f;
    }
    cascade.texelSizeX = width / float(header.tileWidth);
    cascade.texelSizeY = height / float(header.tileHeight);

    // Snapping the origin to whole texels keeps the map still while the camera moves.
    const Vector3f center = origin + axisX * ((xMin + xMax) * 0.5f) + axisY * ((yMin + yMax) * 0.5f) + axisZ * zMid;
    // The remainder of the position over the texel size is what gets removed: 10.37 with texels of
    // 0.25 leaves 0.12 and moves to 10.25. Doubles keep the remainder exact enough far from the
    // world origin.
    const double snapX = std::fmod(double(Dot(center, axisX)), double(cascade.texelSizeX));
    const double snapY = std::fmod(double(Dot(center, axisY)), double(cascade.texelSizeY));
    // Steps back so that the depth box lies between the planes set below. With a half depth of 10
    // the step is 11, the box spans 1 to 21, and the planes are at 1 and 22. A near plane offset
    // of 3 moves the near plane to -2, which an orthographic projection allows.
    const Vector3f snapped = center - axisX * float(snapX) - axisY * float(snapY) - axisZ * (halfDepth * 1.1f);
    cascade.lightMatrix.SetPositionAndAxes(snapped, axisX, axisY, axisZ);

    cascade.nearPlane = halfDepth * 0.1f - std::max(header.quality.nearPlaneOffset, 0.0f);
    cascade.farPlane = halfDepth * 2.2f;
    cascade.projection.SetOrtho(-width * 0.5f, width * 0.5f, -height * 0.5f, height * 0.5f, cascade.nearPlane,
                                cascade.farPlane);
    Matrix4x4f flipped = cascade.lightMatrix;
    // Turning the z axis round before inverting gives a view along -z, as the mirroring does for
    // spot lights.
    flipped.Get(0, 2) = -flipped.Get(0, 2);
    flipped.Get(1, 2) = -flipped.Get(1, 2);
    flipped.Get(2, 2) = -flipped.Get(2, 2);
    Matrix4x4f::Invert(flipped, cascade.view);
    cascade.worldToClip = Multiply(cascade.projection, cascade.view);
    cascade.worldToShadow = Multiply(ClipToTextureMatrix(), cascade.worldToClip);
    cascade.valid = true;

    header.worldToShadow[c] = cascade.worldToShadow;
    // Without a fitted sphere the squared radius is so large that, in practice, every point lies
    // inside.
    header.splitSpheres[c] = projectionMode == 1
                                 ? Vector4f(cascade.sphereCenter.x, cascade.sphereCenter.y, cascade.sphereCenter.z,
                                            cascade.sphereRadius * cascade.sphereRadius)
                                 : Vector4f(0.0f, 0.0f, 0.0f, 1e18f);
}

void SetupDirectionalLight(ShadowMapJobHeader& header)
{
    header.cascadeColumns = header.cascadeCount == 4 || header.cascadeCount == 2 ? 2 : 1;
    header.cascadeRows = header.cascadeCount == 4 ? 2 : 1;
    // SetupCascade derives its texel sizes from the tile size, so this has to come before the
    // loop.
    header.tileWidth = header.width / header.cascadeColumns;
    header.tileHeight = header.height / header.cascadeRows;
    for (header.currentCascade = 0; header.currentCascade < header.cascadeCount; ++header.currentCascade)
        SetupCascade(header, header.currentCascade);

    CullCastersCascaded(header.casters.data(), header.casters.size(), header.cascades, header.cascadeCount,
                        header.lightRotation, header.lightDirection, header.shadowCullData, header.quality);

    // Each cascade's matrix into its tile of the atlas.
    int lowestValid = -1;
    for (int c = 0; c < header.cascadeCount; ++c)
    {
        if (!header.cascades[c].valid)
        {
            header.worldToShadow[c].SetIdentity();
            continue;
        }
        const int column = c % header.cascadeColumns, row = c / header.cascadeColumns;
        Matrix4x4f tile;
        tile.SetIdentity();
        // Scales and moves texture coordinates into the tile: cascade 3 of four is in column 1,
        // row 1, so 0 to 1 becomes 0.5 to 1 on both axes.
        tile.Get(0, 0) = 1.0f / float(header.cascadeColumns);
        tile.Get(1, 1) = 1.0f / float(header.cascadeRows);
        tile.Get(0, 3) = float(column) / float(header.cascadeColumns);
        tile.Get(1, 3) = float(row) / float(header.cascadeRows);
        header.worldToShadow[c] = Multiply(tile, header.cascades[c].worldToShadow);
        if (lowestValid < 0)
            lowestValid = c;
    }
    // Unused and invalid slots take the matrix of the lowest valid cascade, or the last slot's
    // when none is valid. It is a copy because the loop may overwrite its source.
    const Matrix4x4f fill = header.worldToShadow[lowestValid >= 0 ? lowestValid : kMaxShadowCascades - 1];
    for (int c = 0; c < kMaxShadowCascades; ++c)
        if (c >= header.cascadeCount || !header.cascades[c].valid)
            header.worldToShadow[c] = fill;
}
} // namespace

// Maps clip coordinates from -1 to 1 onto 0 to 1 on each axis, as x * 0.5 + 0.5.
Matrix4x4f ClipToTextureMatrix()
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    for (int axis = 0; axis < 3; ++axis)
    {
        matrix.Get(axis, axis) = 0.5f;
        matrix.Get(axis, 3) = 0.5f;
    }
    return matrix;
}

ShadowMapJobHeader::~ShadowMapJobHeader()
{
    // RenderShadowMap creates the sheet, so it is null for a header that was never rendered. The
    // label must match the one it was made with.
    if (passSheet != nullptr)
        passSheet->Release(kMemShadow);
}

// Accepts null. The wait comes first because the job writes into the header until its fence
// completes.
void ReleaseShadowMapJobHeader(ShadowMapJobHeader* header)
{
    if (header == nullptr)
        return;
    SyncJobFence(header->jobFence);
    GetGfxDevice().ReleaseSharedData(header);
}

// Looks up the materials here so that the job can work from stored pointers. A missing material is
// stored as null rather than left out, because CollectCasterParts uses the position in the range
// to find the subset. The range is kept as a start index, which stays right when the array grows.
void AddShadowCasterRenderer(ShadowMapJobHeader& header, BaseRenderer& renderer, int rendererList, int visibleIndex)
{
    ShadowCasterRendererEntry& entry = header.casterRenderers.emplace_back();
    entry.renderer = &renderer;
    entry.rendererList = rendererList;
    entry.visibleIndex = visibleIndex;
    entry.materialCount = renderer.GetMaterialCount();
    entry.materials = header.casterMaterials.size();
    for (int i = 0; i < entry.materialCount; ++i)
    {
        Material* material = FindLiveMaterial(renderer.GetMaterialID(i));
        header.casterMaterials.push_back({material, material != nullptr ? material->GetShader() : nullptr});
    }
}

// Returns null when there are no receivers, no caster culling for the light, no casters, no usable
// format or too little memory. Otherwise the header has its job scheduled and must be given to
// ReleaseShadowMapJobHeader. It keeps pointers to `cullResults` and `light`, so both must outlive
// it.
ShadowMapJobHeader* PrepareShadowMap(CameraCullRecord& cullResults, const ActiveLight& light,
                                     const MinMaxBox& receiverBounds)
{
    if (IsEmpty(receiverBounds) || light.shadowEntry == nullptr || cullResults.shadowCullData == nullptr)
        return nullptr;
    ShadowMapJobHeader* header = NewWithLabel<ShadowMapJobHeader>(kMemTempJobAlloc);
    header->cullResults = &cullResults;
    header->activeLight = &light;
    header->shadowCullData = *cullResults.shadowCullData;
    header->receiverBounds = receiverBounds;
    header->casterBounds = EmptyBox();
    header->quality = GetRenderLoopSettings().GetShadowSettings();
    const Camera& camera = *header->shadowCullData.camera;
    Matrix4x4f::Invert(camera.CalculateProjectionForPlanes(header->shadowCullData.projectionNear,
                                                           header->shadowCullData.projectionFar),
                       header->inverseStableProjection);
    header->cameraToWorld = camera.GetInverseViewTransform();
    ChooseCascades(*header, light);
    // Resolutions outside 0 to 3 would shift by a negative or too large amount.
    header->resolutionShift = 3 - std::clamp(light.light->GetShadowResolution(header->quality.resolution), 0, 3);

    ShadowLightEntry& entry = *light.shadowEntry;
    // The culling job writes the visible caster lists, so they may be read just from here on.
    SyncJobFence(entry.jobFence);
    const SceneCullInputs& parameters = cullResults.sceneCullingParameters;
    // Renderers seen only as shadow casters count as seen.
    CullSurvivorLists casters;
    std::copy(entry.visibleCasters, entry.visibleCasters + kRendererListCount, casters.visible);
    GetGlobalCallbacks().sceneCullDone.Invoke(casters, parameters.renderers);

    size_t casterCount = 0;
    for (const IndexRun& run : entry.visibleCasters)
        casterCount += size_t(run.size);
    if (casterCount == 0)
    {
        DestroyHeader(header);
        return nullptr;
    }
    header->casterRenderers.reserve(casterCount);
    header->casterMaterials.reserve(casterCount * 4);
    for (int list = 0; list < kRendererListCount; ++list)
    {
        const IndexRun& run = entry.visibleCasters[list];
        for (int i = 0; i < run.size; ++i)
            AddShadowCasterRenderer(*header, *parameters.renderers[list].nodes[run.indices[i]].renderer, list,
                                    run.indices[i]);
    }

    // The order matters: the format step may halve the height, and the memory estimate needs both
    // the final shape and the format.
    header->width = header->height = ShadowMapSize(*header, light);
    if (!ChooseFormat(*header, light))
    {
        DestroyHeader(header);
        return nullptr;
    }
    FitMemoryBudget(*header);
    if (header->width <= 4 || header->height <= 4)
    {
        DestroyHeader(header);
        return nullptr;
    }
    // Must come last, since the job uses the header from this moment on.
    ScheduleJobNoDepends(header->jobFence, &RunShadowMapJob, header);
    return header;
}

// The light's values are copied first because CollectCasterParts needs the type and the setup
// steps need the rest. Collecting comes before setup, as cascades are fitted to the caster bounds
// it gathers.
void ShadowMapJob(ShadowMapJobHeader& header)
{
    const Light& light = *header.activeLight->light;
    header.lightPosition = light.position;
    header.lightRotation = light.rotation;
    header.lightDirection = light.GetForward();
    header.lightRange = light.range;
    header.shadowType = light.shadowType;
    header.shadowBias = light.shadowBias;
    header.shadowNormalBias = light.shadowNormalBias;
    header.lightType = light.type;

    CollectCasterParts(header);
    if (header.casters.empty())
        return;
    switch (header.lightType)
    {
    case kLightSpot: SetupSpotLight(header); break;
    case kLightPoint: SetupPointLight(header); break;
    case kLightDirectional: SetupDirectionalLight(header); break;
    default: break;
    }
}
