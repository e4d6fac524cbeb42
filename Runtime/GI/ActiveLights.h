#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

#include <cstdint>

#include "Runtime/Serialize/SerializeTraits.h"

class CommandBufferLists;
class Texture;
struct FlareLook;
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

// How a light reaches the lightmaps: only in real time, both baked and in
// real time, or only baked. The GI runtime collects lights by these values
// as bits of a mask.
enum LightmappingMode : int32_t
{
    kLightmappingRealtime = 0,
    kLightmappingMixed = 1,
    kLightmappingBakedOnly = 2,
};

// What the vertex-lit and forward paths upload of a light, recomputed by
// UpdateLightCachedData while the light's dirty flag is set.
struct LightVertexCache
{
    // The position with w = 1, or the direction towards the light's forward with w = 0.
    Vector4f position;
    Vector4f spotDirection;
    ColorRGBAf color;
    float range = 0.0f;
    float quadraticAttenuation = 0.0f;
    // -1 for lights that are not spots.
    float spotAngle = -1.0f;
    int32_t type = kLightPoint;
};

// How a light's texture is looked up: the value UpdateLightTexture sets.
enum LightTextureMode : int32_t
{
    kLightTextureSpot = 0,
    kLightTexturePoint = 1,
    kLightTextureDirectionalCookie = 2,
    kLightTextureDirectional = 3,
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
    // Colour x intensity, the colour converted to linear space while the
    // project renders in linear space: the value shaders receive.
    ColorRGBAf GetFinalColor() const;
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
    // The multiplier of the colour in the real-time GI input; 0 keeps the
    // light out of it.
    float bounceIntensity = 1.0f;
    float range = 10.0f;
    float spotAngle = 30.0f;
    // A spot's culling sphere, centred on the light, has the radius range x
    // this factor.
    float spotSphereFactor = 1.0f;
    Vector3f position;
    Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Matrix4x4f worldToLocal = Matrix4x4f().SetIdentity();
    // The light's command buffers by light event; null for none.
    CommandBufferLists* commandBuffers = nullptr;
    // Its contribution is in the current lightmaps.
    bool baked = false;
    Texture* cookie = nullptr;
    float cookieSize = 10.0f;
    // Set by UpdateLightTexture: the cookie, the render settings' spot
    // cookie or the attenuation texture; null for none.
    Texture* lightTexture = nullptr;
    LightTextureMode textureMode = kLightTextureDirectional;
    LightVertexCache vertexCache;
    bool vertexCacheDirty = true;
    // Whether the light's game object is active and the light enabled;
    // halos and flares follow it.
    bool activeAndEnabled = true;
    // The game object's layer.
    int32_t layer = 0;
    bool drawHalo = false;
    // The halo manager's handle, 0 for none.
    int32_t haloHandle = 0;
    // The flare's look, kept alive by its owner; null for none.
    FlareLook* flare = nullptr;
    // The flare registry's slot, -1 for none.
    int32_t flareHandle = -1;
};
// Scene files name lights in references ("PPtr<Light>").
template<>
inline const char* PPtrTypeString<Light>()
{
    return "PPtr<Light>";
}

// The scene's lights, in the order they were added. The list exists from the
// first use, so that code and tests making lights need no start-up;
// CreateLightManager and DestroyLightManager bracket the player's run, each
// leaving it empty; DestroyLightManager also frees its storage.
class LightManager
{
public:
    void AddLight(Light& light) { m_Lights.push_back(&light); }
    void RemoveLight(Light& light);
    dynamic_array<Light*>& GetLights() { return m_Lights; }

private:
    dynamic_array<Light*> m_Lights = dynamic_array<Light*>(kMemRenderer);
};
LightManager& GetLightManager();
void CreateLightManager();
void DestroyLightManager();

// Attenuation by range r at squared distance d²: 1 / (1 + 25 d² / r²).
float GetLightQuadraticAttenuation(float range);
float GetLightAttenuation(const Light& light, float squaredDistance);
// The attenuation texture's curve is GetAttenuationTextureValue, beside the
// texture in BuiltinTextures.h.

// Whether a light can light anything of the layers in the mask.
bool IsLightVisibleForCamera(const Light& light, uint32_t layerMask);
// The first directional light of the largest luminance (16 times for shadow
// casters) that may be drawn per pixel; null when none qualifies.
Light* FindMainDirectionalLight(const dynamic_array<Light*>& lights);
// The main light among the list's directional lights, only of those visible
// to every layer when asked.
Light* FindBrightestDirectionalLight(bool visibleOnly);
// The lightmapping mode, baked only for area lights.
LightmappingMode GetLightBakeMode(const Light& light);

// Chooses the light's texture and its lookup mode: the cookie; for a spot
// without one the render settings' spot cookie; for a point light the
// attenuation texture; for a directional light without cookie none. Area
// lights are left as they are.
void UpdateLightTexture(Light& light);

// A light's halo and lens flare live in the camera library's registries,
// above this library. The camera render manager installs its updater while
// it exists; the default one changes nothing.
class LightEffectsUpdater
{
public:
    virtual ~LightEffectsUpdater() = default;
    virtual void UpdateLightHalo(Light& /*light*/) {}
    virtual void UpdateLightFlare(Light& /*light*/) {}
};
LightEffectsUpdater& GetLightEffectsUpdater();
// Null puts the default updater back.
void SetLightEffectsUpdater(LightEffectsUpdater* updater);

// Refreshes the light's vertex cache; false (reported) for an unknown type.
bool UpdateLightCachedData(Light& light);
// The light's texture lookup matrix from world space; the output is left as
// it is for a directional light without texture.
void ComputeLightTextureMatrix(const Light& light, const Matrix4x4f& worldToLight, Matrix4x4f& out);

// What a light's screen rectangle needs of the camera.
struct LightRectCamera
{
    Matrix4x4f worldToClip;
    Vector3f position;
    Vector3f viewDirection;
    float nearClip = 0.0f;
};
// The part of the viewport (fractions: x, y, width, height) that a spot or
// point light's volume covers in front of the near plane; false when nothing
// of it remains, and always for directional lights.
bool ComputeLightScreenRect(const LightRectCamera& camera, const Light& light, Rectf& rect);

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
    // The light's own lightmapping mode.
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
    // Below 1 for a light just outside the view, fading in as it nears.
    float fade = 1.0f;
};

// One light of a visible renderer's light run: runs are sorted heaviest first.
struct ObjectLightRef
{
    int32_t activeLightIndex;
    float importance;
};

// How a light of a culling reaches the lightmaps: not at all, mixed (its
// direct light is baked but it still lights in real time), or baked only.
// Area lights are always baked.
enum LightBakeState : int32_t
{
    kLightBakeNone = 0,
    kLightBakeMixed = 1,
    kLightBakeFull = 2,
};
LightBakeState GetLightBakeState(const Light& light);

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
