#pragma once

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdint>

class Camera;
class RenderTexture;
struct ShaderKeywordSet;

namespace Lumacode
{
struct GlobalShaderState;
}

// The shadow keywords, by their fixed indices in the keyword set.
enum ShadowKeyword : int
{
    kKeywordShadowsOff = 5,
    kKeywordShadowsDepth = 6,
    kKeywordShadowsScreen = 7,
    kKeywordShadowsCube = 8,
    kKeywordShadowsSoft = 9,
    kKeywordShadowsSplitSpheres = 10,
    kKeywordShadowsNative = 11,
    kKeywordShadowsSingleCascade = 12,
};

// The light's command buffers of the event, if it has any.
void RunLightCommandBuffers(const Light& light, LightRenderEvent event, Lumacode::GlobalShaderState& passContext);

// The material properties shadow maps are handed through.
struct ShadowPropertyNames
{
    FastPropertyName shadowMapTexture;
    FastPropertyName shadowProjectionParams;
};
const ShadowPropertyNames& GetShadowPropertyNames();

// Flag of IsShadowRenderingSupported: also needs a positive shadow distance.
constexpr uint32_t kShadowsNeedDistance = 1;
bool IsShadowRenderingSupported(uint32_t flags);
bool AreSoftShadowsEnabled();

// The keywords of a light's shadows in its receivers' shaders.
void SetShadowKeywords(ShaderKeywordSet& keywords, int lightType, int shadowType, bool screenSpace, bool softEnabled);
// Clears every shadow keyword and sets "SHADOWS_OFF".
void SetNoShadowKeywords(ShaderKeywordSet& keywords);

// The centre receivers fade around (w 1 with stable fit), the shadow distance
// and the fade radius; true with stable fit.
bool GetShadowFadeCenterAndType(const Camera& camera, Vector4f& centerAndType, float& shadowDistance,
                                float& fadeRadius);
// "_LightShadowData": (1 - strength, far clip / distance, fade scale, fade bias).
Vector4f CalculateShadowFadeParams(const Camera& camera, float shadowStrength, float shadowDistance, float fadeRadius);
// The cascades' matrices 1 to 3, splits, spheres and scales into the device's
// built-in values, and the single-cascade keyword.
void SetCascadedShadowParams(const Matrix4x4f worldToShadow[4], int cascadeCount, const float splitDistances[5],
                             const Vector4f splitSpheres[4], ShaderKeywordSet& keywords);
// What receivers of a shadowed light sample with: its world-to-shadow
// matrix, the map, a point light's position and range, the fade data and
// four sample offsets of half a texel.
void SetShadowReceiverParams(const Camera& camera, const Light& light, RenderTexture* shadowTexture,
                             const Matrix4x4f& worldToShadow, float shadowDistance, float fadeRadius,
                             Lumacode::GlobalShaderState& passContext);
// Collects a directional light's shadow map into a screen-space mask of the
// camera's size with "Hidden/Internal-PrePassCollectShadows"; the shadow map
// goes back to the pool unless the camera renders in stereo. Null when the
// pool gave no texture (the mask is then drawn into the current target).
RenderTexture* CollectScreenSpaceShadows(Camera& camera, const Light& light, RenderTexture* shadowMap, int shadowType,
                                         Lumacode::GlobalShaderState& passContext);
// Destroys the collection material (render manager clean-up).
void ReleaseShadowCollectionMaterial();
