#pragma once

#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstddef>
#include <cstdint>

class BaseRenderer;
class Material;
class RenderTexture;
class Shader;
struct ActiveLight;
struct CameraCullRecord;

namespace Lumacode
{
class PropertySheet;
struct GlobalShaderState;
} // namespace Lumacode

// Render-texture formats of shadow maps.
enum ShadowMapFormat : int32_t
{
    kShadowMapFormatARGB32 = 0,
    kShadowMapFormatDepth = 1,
    kShadowMapFormatNative = 3,
    kShadowMapFormatRGFloat = 12,
    kShadowMapFormatRFloat = 14,
    kShadowMapFormatRHalf = 15,
};

constexpr int kMaxShadowCascades = 4;
constexpr int kCubeFaceCount = 6;

struct ShadowCasterRendererEntry
{
    BaseRenderer* renderer = nullptr;
    int32_t rendererList = 0;
    int32_t visibleIndex = 0;
    int32_t materialCount = 0;
    // Index of the renderer's first (material, shader) pair.
    size_t materials = 0;
};

struct ShadowCasterMaterial
{
    Material* material = nullptr;
    Shader* shader = nullptr;
};

// One material of one caster, drawn with its shader's shadow-caster pass.
struct ShadowCasterPieceRecord
{
    int32_t subsetIndex = 0;
    int32_t subShaderIndex = 0;
    // The replacement shader when one is set, else the material's.
    Shader* shader = nullptr;
    Material* material = nullptr;
};

// Everything the drawing of one light's shadow map needs, computed on a job
// worker. Reference-counted: the device may drop it from its own thread.
class ShadowMapJobHeader : public ThreadSharedObject
{
public:
    ShadowMapJobHeader() = default;
    ~ShadowMapJobHeader() override;

    CameraCullRecord* cullResults = nullptr;
    const ActiveLight* activeLight = nullptr;
    ShadowCullContext shadowCullData;
    MinMaxBox receiverBounds;
    int32_t width = 0;
    int32_t height = 0;
    bool cube = false;
    int32_t resolutionShift = 0;
    ShadowMapFormat format = kShadowMapFormatNative;
    MinMaxBox casterBounds;
    dynamic_array<ShadowCasterRecord> casters = dynamic_array<ShadowCasterRecord>(kMemShadow);
    dynamic_array<ShadowCasterPieceRecord> casterParts = dynamic_array<ShadowCasterPieceRecord>(kMemShadow);
    int32_t lightType = 0;
    float lightRange = 0.0f;
    int32_t shadowType = 0;
    float shadowBias = 0.0f;
    float shadowNormalBias = 0.0f;
    Vector3f lightPosition;
    Vector3f lightDirection{0.0f, 0.0f, 1.0f};
    Quaternionf lightRotation;
    dynamic_array<ShadowCasterRendererEntry> casterRenderers = dynamic_array<ShadowCasterRendererEntry>(kMemShadow);
    dynamic_array<ShadowCasterMaterial> casterMaterials = dynamic_array<ShadowCasterMaterial>(kMemShadow);
    Matrix4x4f worldToShadow[kMaxShadowCascades];
    RenderTexture* shadowMap = nullptr;
    // The drawing state handed to the map's rendering.
    ShaderKeywordSet passKeywords;
    Lumacode::PropertySheet* passSheet = nullptr;
    JobFence jobFence;
    CascadeSliceInfo cascades[kMaxShadowCascades];
    // Centre and squared radius of stable-fit cascade spheres.
    Vector4f splitSpheres[kMaxShadowCascades];
    float splitDistances[kMaxShadowCascades + 1] = {};
    float splitFractions[kMaxShadowCascades + 1] = {};
    int32_t cascadeColumns = 1;
    int32_t cascadeRows = 1;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t currentCascade = 0;
    int32_t cascadeCount = 1;
    Matrix4x4f cubeFaceViews[kCubeFaceCount];
    Matrix4x4f cubeFaceProjections[kCubeFaceCount];
    Vector3f cubeFaceDirections[kCubeFaceCount];
    Matrix4x4f spotView;
    Matrix4x4f spotProjection;
    // Quality values and the camera's stable-fit projection, taken on the
    // main thread so that the job reads neither the settings nor the camera.
    ShadowQualitySettings quality;
    Matrix4x4f inverseStableProjection;
    Matrix4x4f cameraToWorld;
};

// The light's shadow-map job, scheduled; null when the light gets no map
// this frame. Main thread.
ShadowMapJobHeader* PrepareShadowMap(CameraCullRecord& cullResults, const ActiveLight& light,
                                     const MinMaxBox& receiverBounds);
// The job body: writes only into the header.
void ShadowMapJob(ShadowMapJobHeader& header);
void AddShadowCasterRenderer(ShadowMapJobHeader& header, BaseRenderer& renderer, int rendererList, int visibleIndex);
// Drops the render loop's reference.
void ReleaseShadowMapJobHeader(ShadowMapJobHeader* header);

// The texture-space matrix: clip space -1..1 to 0..1 on x, y and z.
Matrix4x4f ClipToTextureMatrix();

// Draws the casters into a temporary texture from the light's point of view;
// null when no texture could be made.
RenderTexture* RenderShadowMap(ShadowMapJobHeader& header, Lumacode::GlobalShaderState& passContext);
// Draws the parts of every caster whose cascade mask has the cascade's bit,
// with their shadow-caster passes, sorted by pass state, then depth.
void RenderShadowCasters(int cascade, const ShadowCullContext& context, Lumacode::GlobalShaderState& state,
                         const dynamic_array<ShadowCasterRecord>& casters,
                         const dynamic_array<ShadowCasterPieceRecord>& parts,
                         const dynamic_array<ShadowCasterRendererEntry>& renderers);
