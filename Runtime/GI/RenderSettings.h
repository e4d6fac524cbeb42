#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Objects/GameManager.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeMacros.h"

#include <cstdint>

class BuiltinShaderParamValues;
class Material;
class Texture2D;
class Cubemap;
class Light;

// A scene's fog, ambient lighting, skybox, halo and flare parameters, default
// reflection and sun. Cameras, lights, reflection probes and the GI runtime
// read it; the ambient probe of renderers without light probes is computed
// here.
class RenderSettings : public LevelGameManager
{
public:
    DECLARE_CLASS_CONSTANTS(RenderSettings)

    enum FogMode
    {
        kFogLinear = 1,
        kFogExp = 2,
        kFogExp2 = 3
    };
    // Any other stored value behaves as three colours.
    enum AmbientMode
    {
        kAmbientSkybox = 0,
        kAmbientTrilight = 1,
        kAmbientFlat = 3,
        kAmbientCustom = 4
    };

    explicit RenderSettings(MemoryLabel label) : LevelGameManager(label) {}

    // Class initialisation: the scene's light list starts empty.
    static void InitializeClass();
    // After class initialisation (the graphics device exists): builds the
    // engine's built-in textures, once.
    static void PostInitializeClass();
    // Forgets the built-in textures, so that a later start-up builds them
    // again, and empties the light list.
    static void CleanupClass();

    DECLARE_OBJECT_SERIALIZE()
    int GetClassID() const override { return kClassID; }
    // The probes, skybox material, generated reflection and sun keep their values.
    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int mode) override;

    // Recomputes the ambient probe from the ambient mode, colours or stored probes.
    void UpdateAmbientProbe();
    const SphericalHarmonicsL2& GetAmbientProbeComputed() const { return m_AmbientProbeComputed; }
    // Exponential squared in the distance whatever the fog mode; 0 without fog.
    float GetFogFactor(float distance) const;
    ColorRGBAf GetAmbientSkyColorScaled() const;
    // The vertex-lighting ambient values of the device: "glstate_lightmodel_ambient"
    // (half the sky colour) and the sky, equator and ground colours, times the
    // intensity and in the active colour space, whatever the ambient mode.
    void SetupAmbient(BuiltinShaderParamValues& values) const;

    // The device's fog values ("orvex_FogStart", "orvex_FogEnd",
    // "orvex_FogDensity", "orvex_FogParams", "orvex_FogColor") and the global
    // fog keyword of the mode; fog off writes neutral values and no keyword.
    void SetupFog() const;
    // The global "_HaloFalloff": the halo texture, or the built-in one.
    void SetupHaloTexture() const;

    bool GetUseFog() const { return m_Fog; }
    // Cameras switch fog off around some passes and back afterwards.
    void SetUseFog(bool fog)
    {
        m_Fog = fog;
        SetupFog();
    }
    ColorRGBAf GetFogColor() const { return m_FogColor; }
    int GetFogMode() const { return m_FogMode; }
    float GetFogDensity() const { return m_FogDensity; }
    float GetLinearFogStart() const { return m_LinearFogStart; }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    ColorRGBAf GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    ColorRGBAf GetAmbientEquatorColor() const { return m_AmbientEquatorColor; }
    ColorRGBAf GetAmbientGroundColor() const { return m_AmbientGroundColor; }
    float GetAmbientIntensity() const { return m_AmbientIntensity; }
    int GetAmbientMode() const { return m_AmbientMode; }
    PPtr<Material> GetSkyboxMaterial() const { return m_SkyboxMaterial; }
    void SetSkyboxMaterial(PPtr<Material> material) { m_SkyboxMaterial = material; }
    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    PPtr<Texture2D> GetHaloTexture() const { return m_HaloTexture; }
    void SetHaloTexture(PPtr<Texture2D> halo) { m_HaloTexture = halo; }
    // The spot cookie texture, loaded when needed; null when the reference
    // names no texture.
    Texture2D* GetSpotCookie() const;
    PPtr<Texture2D> GetSpotCookieReference() const { return m_SpotCookie; }
    void SetSpotCookie(PPtr<Texture2D> cookie) { m_SpotCookie = cookie; }
    int GetDefaultReflectionMode() const { return m_DefaultReflectionMode; }
    int GetDefaultReflectionResolution() const { return m_DefaultReflectionResolution; }
    int GetReflectionBounces() const { return m_ReflectionBounces; }
    float GetReflectionIntensity() const { return m_ReflectionIntensity; }
    PPtr<Cubemap> GetCustomReflection() const { return m_CustomReflection; }
    const SphericalHarmonicsL2& GetAmbientProbe() const { return m_AmbientProbe; }
    const SphericalHarmonicsL2& GetAmbientProbeInGamma() const { return m_AmbientProbeInGamma; }
    PPtr<Cubemap> GetGeneratedSkyboxReflection() const { return m_GeneratedSkyboxReflection; }
    PPtr<Light> GetSunReference() const { return m_Sun; }
    void SetSunReference(PPtr<Light> sun) { m_Sun = sun; }
    void SetFog(bool fog, int mode, float density, float linearStart, float linearEnd, const ColorRGBAf& color)
    {
        m_Fog = fog;
        m_FogMode = mode;
        m_FogDensity = density;
        m_LinearFogStart = linearStart;
        m_LinearFogEnd = linearEnd;
        m_FogColor = color;
    }

    // The light the sun reference names when it is in the light list, else
    // the brightest directional light that lights anything; null for none.
    Light* GetSun() const;
    // Refreshes every light's texture, then its halo, then its flare.
    static void UpdateAllLights();

    template<class TransferFunction>
    void Serialize(TransferFunction& transfer);

private:
    // Sky, equator and ground times the intensity, in the active colour space.
    void ScaledAmbientColors(ColorRGBAf& sky, ColorRGBAf& equator, ColorRGBAf& ground) const;
    // Brings the fields of an older stored version up to the current meaning.
    template<class TransferFunction>
    void ApplyUpgrades(TransferFunction& transfer);

    bool m_Fog = false;
    ColorRGBAf m_FogColor;
    int32_t m_FogMode = kFogExp2;
    float m_FogDensity = 0.0f;
    float m_LinearFogStart = 0.0f;
    float m_LinearFogEnd = 0.0f;
    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    float m_AmbientIntensity = 0.0f;
    int32_t m_AmbientMode = kAmbientSkybox;
    PPtr<Material> m_SkyboxMaterial;
    float m_HaloStrength = 0.0f;
    float m_FlareStrength = 0.0f;
    float m_FlareFadeSpeed = 0.0f;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Texture2D> m_SpotCookie;
    int32_t m_DefaultReflectionMode = 0;
    int32_t m_DefaultReflectionResolution = 0;
    int32_t m_ReflectionBounces = 0;
    float m_ReflectionIntensity = 0.0f;
    PPtr<Cubemap> m_CustomReflection;
    SphericalHarmonicsL2 m_AmbientProbe;
    SphericalHarmonicsL2 m_AmbientProbeInGamma;
    PPtr<Cubemap> m_GeneratedSkyboxReflection;
    PPtr<Light> m_Sun;
    SphericalHarmonicsL2 m_AmbientProbeComputed;
};

// The settings of the active scene (manager-context slot), or null.
RenderSettings* GetRenderSettings();
