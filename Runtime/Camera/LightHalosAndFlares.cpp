/*
 * Turns a light's state into entries of the halo manager and the flare registry. Each update
 * either inserts an entry when the light holds none and rewrites it, or erases it and clears the
 * handle. The handles live in the light, so repeated updates reuse one entry. A small updater
 * object forwards to the same two functions, so that the light list can call them through its
 * interface.
 */
#include "Runtime/Camera/LightHalosAndFlares.h"

#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/LensFlares.h"
#include "Runtime/Core/Math/GammaConversion.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GI/RenderSettings.h"

namespace
{
// Flare occlusion rays pass through the transparent-effects and
// ignore-raycast layers.
constexpr uint32_t kFlareIgnoredLayers = 6;

// The render settings' halo and flare values, or their defaults when no
// scene has settings.
struct LightEffectSettings
{
    float haloStrength = 0.5f;
    float flareStrength = 1.0f;
    float flareFadeSpeed = 3.0f;
};

LightEffectSettings CurrentEffectSettings()
{
    LightEffectSettings values;
    if (const RenderSettings* settings = GetRenderSettings())
    {
        values.haloStrength = settings->GetHaloStrength();
        values.flareStrength = settings->GetFlareStrength();
        values.flareFadeSpeed = settings->GetFlareFadeSpeed();
    }
    return values;
}

uint32_t LayerBit(const Light& light)
{
    // Masking keeps the shift within 32 bits: layer 5 gives 32, and layer 33 wraps to layer 1 and
    // gives 2.
    return 1u << (uint32_t(light.layer) & 31u);
}

class CameraLightEffects final : public LightEffectsUpdater
{
public:
    // The leading :: picks the free function; without it the method would call itself.
    void UpdateLightHalo(Light& light) override { ::UpdateLightHalo(light); }
    void UpdateLightFlare(Light& light) override { ::UpdateLightFlare(light); }
};
CameraLightEffects gCameraLightEffects;
} // namespace

void UpdateLightHalo(Light& light)
{
    HaloManager* halos = HaloManagerInstance();
    if (light.drawHalo && light.activeAndEnabled && halos != nullptr)
    {
        const float strength = CurrentEffectSettings().haloStrength;
        if (light.haloHandle == 0)
            light.haloHandle = halos->InsertHalo();
        // Handle 0 means no halo, so after a failed insert the next update tries again.
        if (light.haloHandle == 0)
            return;
        // The colour uses the strength after gamma conversion, the size uses it as it is: strength
        // 0.5 and range 10 give size 5.
        const float scale = light.intensity * LinearToGammaSpace(strength);
        const ColorRGBAf color(light.color.r * scale, light.color.g * scale, light.color.b * scale,
                               light.color.a * scale);
        halos->ChangeHalo(light.haloHandle, light.position, color, strength * light.range, LayerBit(light));
        return;
    }
    if (light.haloHandle != 0 && halos != nullptr)
        halos->EraseHalo(light.haloHandle);
    // Cleared even without a halo manager, so that no stale handle is used with a later one.
    light.haloHandle = 0;
}

void UpdateLightFlare(Light& light)
{
    // Creates the registry if needed, even for a light that has no flare.
    LensFlareRegistry& flares = LensFlareRegistry::Instance();
    if (light.flare != nullptr && light.activeAndEnabled)
    {
        const bool atInfinity = light.type == kLightDirectional;
        const LightEffectSettings settings = CurrentEffectSettings();
        // Here -1 means none, because 0 is a valid index in the registry.
        if (light.flareHandle == -1)
            light.flareHandle = flares.InsertFlare();
        flares.ChangeFlare(light.flareHandle, light.flare, atInfinity ? light.GetForward() : light.position, atInfinity,
                           ColorRGBAf(light.color.r * light.intensity, light.color.g * light.intensity,
                                      light.color.b * light.intensity, light.color.a * light.intensity),
                           LayerBit(light), kFlareIgnoredLayers, settings.flareStrength, settings.flareFadeSpeed);
        return;
    }
    if (light.flareHandle != -1)
        flares.EraseFlare(light.flareHandle);
    light.flareHandle = -1;
}

void InstallLightEffectsUpdater()
{
    SetLightEffectsUpdater(&gCameraLightEffects);
}

void RemoveLightEffectsUpdater()
{
    SetLightEffectsUpdater(nullptr);
}
