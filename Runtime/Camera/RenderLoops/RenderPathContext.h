#pragma once

#include "Runtime/Camera/RenderLoops/PostEffectStack.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

#include <cstdint>

class Camera;
class Material;
class RenderTexture;
class Shader;
class ShadowMapCache;
class Texture;
struct CameraCullRecord;
struct ShadowCullContext;
struct VisibleEntry;

namespace Lumacode
{
struct GlobalShaderState;
}

// Render queues up to this one are drawn as opaque, later ones as transparent.
constexpr int kLastOpaqueRenderQueue = 2500;
// A draw item whose subshader the render loop has not chosen yet.
constexpr uint16_t kSubShaderNotChosen = 0x7FFF;

// Rendering paths, as cameras and the player settings store them.
enum RenderingPath
{
    kRenderPathVertexLit = 0,
    kRenderPathForward = 1,
    kRenderPathLightPrePass = 2,
    kRenderPathDeferredShading = 3,
};

// One material of one visible renderer, as the render loops sort and draw it.
struct DrawItem
{
    // The default material when the renderer's slot is empty or gone.
    Material* material = nullptr;
    int16_t renderQueue = 0;
    uint16_t subsetIndex = 0;
    uint16_t subShaderIndex : 15 = kSubShaderNotChosen;
    uint16_t oddNegativeScale : 1 = 0;
    uint16_t materialIndex = 0;
    // Static lightmap index in the low half, dynamic in the high half.
    uint32_t lightmapIndices = 0;
    uint32_t staticBatchIndex = 0;
    // View depth or minus the squared distance to the camera, less the
    // renderer's sort offset; larger is nearer.
    float sortDistance = 0.0f;
    float negativeViewDepth = 0.0f;
    VisibleEntry* visibleNode = nullptr;
    // The replacement shader when there is one, else the material's.
    Shader* shader = nullptr;
    uint16_t subSortOrder = 0;
    uint32_t sortKey = 0;
};

// A camera's render-loop state: made with the camera, filled for each of its
// renders by ExecuteRenderPath. Its owner hands its textures back
// (ReleaseTemporaryTextures) on the main thread before destroying it.
class RenderPathContext
{
public:
    static constexpr int kTemporaryTextureCount = 15;
    // Not stored: reading it gives the active render texture.
    static constexpr int kActiveTextureSlot = 1;

    explicit RenderPathContext(Camera& camera);
    ~RenderPathContext();
    RenderPathContext(const RenderPathContext&) = delete;
    RenderPathContext& operator=(const RenderPathContext&) = delete;

    void SetTemporaryTexture(int slot, RenderTexture* texture);
    RenderTexture* GetTemporaryTexture(int slot) const;
    // Hands every held texture back to the temporary pool and empties the slots.
    void ReleaseTemporaryTextures();

    Camera& camera;
    // Set while ExecuteRenderPath runs, null otherwise.
    CameraCullRecord* cullResults = nullptr;
    // The culling results' shadow culling block, for as long as cullResults is set.
    ShadowCullContext* shadowCullData = nullptr;
    ShadowMapCache* shadowMapCache = nullptr;
    Matrix4x4f worldToCamera;
    Rectf targetRect;
    Vector3f cameraPosition;
    // Transparent distances are view depths instead of squared distances.
    bool sortByViewDepth = false;
    // No render-queue callbacks run.
    bool skipRenderables = false;
    bool hasReplacementShader = false;
    // The first and last render queue of the list being drawn.
    int32_t firstRenderQueue = 0;
    int32_t lastRenderQueue = 0;
    dynamic_array<DrawItem> opaqueObjects;
    dynamic_array<DrawItem> transparentObjects;
    PostEffectStack postEffects;

private:
    RenderTexture* m_TemporaryTextures[kTemporaryTextureCount] = {};
};

// One reflection probe as it lights an object.
struct ReflectionProbeSample
{
    Vector3f boxCenter;
    Vector3f boxExtents;
    // A cube texture, or none.
    Texture* texture = nullptr;
    Vector4f hdrDecode;
    Vector4f position;
};
static_assert(sizeof(ReflectionProbeSample) == 2 * sizeof(Vector3f) + sizeof(Texture*) + 2 * sizeof(Vector4f),
              "no padding: records are compared byte by byte");

// The (at most two) reflection probes that light an object; blendFactor is
// the weight of the first. The loops compare records byte by byte, so they
// are zero-initialised whole.
struct ReflectionProbeBlend
{
    ReflectionProbeSample probes[2];
    float blendFactor = 0.0f;
    float reserved = 0.0f;
};

// Camera render-loop setting: transparent objects sort by view depth (true)
// or by distance to the camera, by the camera's transparency sort mode
// (0 by projection, 1 distance, 2 view depth).
bool SortsByViewDepth(int transparencySortMode, bool orthographic);

// The per-object probe and ambient values, set on the device's built-in
// values and in the state's sheet. The loops flush their pending batch first
// when it holds draws, since the values apply from the next draw on.
void WriteReflectionProbeProperties(Lumacode::GlobalShaderState& propertyState, const ReflectionProbeBlend& probes);
// sh: third-order spherical harmonics, 9 coefficients for red, then green, then blue.
void WriteAmbientSHProperties(Lumacode::GlobalShaderState& propertyState, const float sh[27]);

// The camera's image filters after the opaque geometry or after everything,
// framed by their command-buffer events.
void RunImageFilterStep(Camera& camera, bool opaque);

// The one entry of every rendering path: turns the camera's visible renderers
// into draw items and runs the path's loops, the skybox and the opaque image
// filters between the opaque and the transparent list.
void ExecuteRenderPath(RenderPathContext& renderLoop, int renderPath, CameraCullRecord& cullResults,
                       ShadowMapCache* shadowMapCache, bool skipRenderables);
