#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstdint>

class CommandBufferLists;
struct ShadowLightEntry;

enum LightType : int32_t
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3,
};

enum LightShadows : int32_t
{
    kLightShadowsNone = 0,
    kLightShadowsHard = 1,
    kLightShadowsSoft = 2,
};

enum LightRenderMode : int32_t
{
    kLightRenderAutomatic = 0,
    kLightRenderImportant = 1,
    kLightRenderNotImportant = 2,
};

// How a light reaches the lightmaps: only in real time, only baked, or both.
enum LightmappingMode : int32_t
{
    kLightmappingRealtime = 0,
    kLightmappingBakedOnly = 1,
    kLightmappingMixed = 2,
};

// Stand-in: no light component is registered yet. This record holds what
// culling, shadows and the render loops read of a light; tests make lights
// in code and add them to the light list. Each light takes an identifier of
// its own, which the camera's shadow-map cache is keyed by.
class Light
{
public:
    Light();
    Light(const Light&) = delete;
    Light& operator=(const Light&) = delete;

    int32_t GetInstanceID() const { return instanceID; }
    void SetPositionAndRotation(const Vector3f& newPosition, const Quaternionf& newRotation);
    // The rotation applied to (0, 0, 1).
    Vector3f GetForward() const;
    Matrix4x4f GetWorldToLocal() const { return worldToLocal; }
    float GetCotanHalfSpotAngle() const;
    // Intensity x (0.3 red + 0.59 green + 0.11 blue).
    float GetLuminance() const;
    // The light's own resolution, or the quality level's when it has none (-1).
    int GetShadowResolution(int qualityResolution) const;

    int32_t instanceID;
    LightType type = kLightPoint;
    LightShadows shadowType = kLightShadowsNone;
    float shadowStrength = 1.0f;
    float shadowBias = 0.05f;
    float shadowNormalBias = 0.4f;
    int32_t shadowResolution = -1;
    LightRenderMode renderMode = kLightRenderAutomatic;
    LightmappingMode lightmapping = kLightmappingRealtime;
    uint32_t cullingMask = 0xFFFFFFFFu;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    float range = 10.0f;
    float spotAngle = 30.0f;
    Vector3f position;
    Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Matrix4x4f worldToLocal = Matrix4x4f().SetIdentity();
    // The light's command buffers by light event; null for none.
    CommandBufferLists* commandBuffers = nullptr;
};

// The scene's lights, in the order they were added.
dynamic_array<Light*>& GetLightList();

// The four points of a light's rendering at which its command buffers run.
enum LightRenderEvent
{
    kLightEventBeforeShadowMap = 0,
    kLightEventAfterShadowMap = 1,
    kLightEventBeforeScreenspaceMask = 2,
    kLightEventAfterScreenspaceMask = 3,
};

// One light of a camera's culling.
struct ActiveLight
{
    Light* light = nullptr;
    // Null when the light casts no shadows in this culling.
    ShadowLightEntry* shadowEntry = nullptr;
    bool lightVisible = false;
    bool shadowVisible = false;
    // Area lights count as mixed.
    LightmappingMode lightmapping = kLightmappingRealtime;
    uint32_t cullingMask = 0xFFFFFFFFu;
    AABB worldBounds;
    Vector3f sphereCenter;
    float sphereRadius = 0.0f;
    float baseImportance = 0.0f;
    bool intersectsNear = false;
    bool intersectsFar = false;
    // Fractions of the viewport; (0, 0, 1, 1) for directional lights.
    Rectf screenRect;
};

// The groups of a camera's active lights, in the order the array holds them.
enum ActiveLightGroup
{
    kLightGroupDirectional = 0,
    kLightGroupSpotOnScreen,
    kLightGroupPointOnScreen,
    kLightGroupSpotOffScreen,
    kLightGroupPointOffScreen,
    kLightGroupCount
};

// The lights of one camera's culling: directional lights (the main light
// first when there is one), then the on-screen spots and points, then the
// off-screen spots and points.
struct ActiveLights
{
    dynamic_array<ActiveLight> lights = dynamic_array<ActiveLight>(kMemTempAlloc);
    int32_t groupCounts[kLightGroupCount] = {};
    bool hasMainLight = false;
    bool hasShadowedDirectional = false;

    int GetLightCount() const { return int(lights.size()); }
    // Index of the group's first light.
    int GroupStart(int group) const
    {
        int start = 0;
        for (int g = 0; g < group; ++g)
            start += groupCounts[g];
        return start;
    }
    int GroupEnd(int group) const { return GroupStart(group) + groupCounts[group]; }
};
