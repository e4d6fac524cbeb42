#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Quaternion.h"

#include <cstddef>
#include <cstdint>

class Camera;
class Shader;
struct CameraCullRecord;
struct SceneCullInputs;
struct ShadowQualitySettings;

// What shadow culling and the shadow-map jobs need of the culling camera,
// taken once so that jobs never touch the camera.
struct ShadowCullContext
{
    const Camera* camera = nullptr;
    Matrix4x4f clipToWorld;
    Matrix4x4f shadowWorldToClip;
    Matrix4x4f cameraWorldToClip;
    Vector3f cameraPosition;
    // Unit forward direction; zero when degenerate.
    Vector3f viewDirection;
    float viewportWidth = 0.0f;
    float viewportHeight = 0.0f;
    float layerCullDistances[32] = {};
    bool layerCullSpherical = false;
    // Distance term of the far plane through the camera position.
    float farPlaneBase = 0.0f;
    Plane cameraFarPlanes[6];
    Plane shadowDistancePlanes[6];
    // The stable-fit culling sphere; radius 1e15 when unused.
    Vector3f cullingSphereCenter;
    float cullingSphereRadius = 1e15f;
    float cullingSphereRadiusSquared = 1e30f;
    int32_t useCullingSphere = 0;
    // min(quality shadow distance, camera far clip).
    float shadowDistance = 0.0f;
    float projectionNear = 0.0f;
    float projectionFar = 0.0f;
    float shadowRangeRatio = 0.0f;
    // The camera's own near and far clip distances and projection kind.
    float cameraNear = 0.0f;
    float cameraFar = 0.0f;
    bool orthographic = false;
    float fieldOfView = 0.0f;
    const SceneCullInputs* sceneCullingParameters = nullptr;
    Shader* replacementShader = nullptr;
    int32_t replacementTag = -1;
};

// Made under TempAlloc; destroying null does nothing.
ShadowCullContext* CreateShadowCullContext();
void DestroyShadowCullContext(ShadowCullContext* context);

void PrepareShadowCullContext(const Camera& camera, const Vector3f& cameraPosition, Shader* replacementShader,
                              int replacementTag, const SceneCullInputs* parameters, ShadowCullContext& context);

// With stable fit: the sphere ahead of the camera that holds the shadow
// range; false (arguments untouched) with close fit.
bool CalculateShadowCullingSphere(const Camera& camera, const ShadowQualitySettings& quality, Vector3f& center,
                                  float& radius);
float GetShadowSphereOffsetFactor(bool orthographic, float fieldOfView);

// The planes a light's casters must touch: the frustum planes facing the
// light and the silhouette planes along the frustum's edges; at most 10.
// `lightVector` is the direction of a directional light, else its position.
constexpr int kMaxShadowCasterPlanes = 10;
void CalculateShadowCasterCullingPlanes(bool orthographic, const Plane* frustumPlanes, const Matrix4x4f& clipToWorld,
                                        const Vector3f& cameraPosition, int lightType, const Vector3f& lightVector,
                                        const bool skip[6], float nearFraction, float farFraction, Plane* outPlanes,
                                        int& outCount);

// Schedule the caster culling of the shadowed directional lights (the first
// `count` entries), and of the entries [first, end) of spot and point lights.
void CullDirectionalShadowCasters(int count, const SceneCullInputs& parameters, CameraCullRecord& record);
void CullLocalShadowCasters(int first, int end, CameraCullRecord& record);

// One cascade of a directional light's map.
struct CascadeSliceInfo
{
    bool valid = false;
    Matrix4x4f lightMatrix;
    Matrix4x4f view;
    Matrix4x4f projection;
    Matrix4x4f worldToClip;
    Matrix4x4f worldToShadow;
    Vector3f sphereCenter;
    float sphereRadius = -1e9f;
    float texelSizeX = 0.0f;
    float texelSizeY = 0.0f;
    float splitNear = 0.0f;
    float splitFar = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
};

// One renderer that may cast into a shadow map, with the range of its parts.
struct ShadowCasterRecord
{
    const AABB* worldBounds = nullptr;
    float lodFade = 0.0f;
    int32_t casterRenderer = 0;
    // Bit i: the caster may draw into cascade i.
    int32_t cascadeMask = 1;
    size_t firstPart = 0;
    size_t endPart = 0;
};

// Clears the cascade bits of casters that cannot reach a cascade.
void CullCastersCascaded(ShadowCasterRecord* casters, size_t casterCount, const CascadeSliceInfo* cascades,
                         int cascadeCount, const Quaternionf& lightRotation, const Vector3f& lightDirection,
                         const ShadowCullContext& context, const ShadowQualitySettings& quality);

// Whether a receiver's bounds lie where shadows are drawn.
bool IsInShadowReceiverRegion(const ShadowCullContext& context, const AABB& bounds);
