/*
 * Turns a scene's fog, ambient, halo and reflection settings into the values that shaders, lights
 * and the reflection probe service use. Awaking is the main path: it sets the global textures,
 * makes sure of a spot cookie, recomputes the ambient probe, writes the fog values and hands over
 * the default reflection. The ambient probe and the device's fog values are derived copies, so a
 * changed field shows in them only after UpdateAmbientProbe or SetupFog runs again. The static
 * class functions set up and tear down the light list, the probe manager and the built-in
 * textures.
 */
#include "Runtime/GI/RenderSettings.h"

#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Math/GammaConversion.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GI/ReflectionProbes.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Shaders/Assets/Shader.h"
#include "Runtime/Shaders/GlobalTextures.h"
#include "Runtime/Shaders/ShaderPropertyValues.h"

#include <algorithm>
#include <cmath>

namespace
{
// The built-in cookie of spot lights that have none of their own.
constexpr const char* kSoftSpotCookie = "Soft.psd";
// What fog off writes: far away and of no density.
constexpr float kNoFogStart = 10000.0f;
constexpr float kNoFogEnd = 20000.0f;
// density x these make exp2 of the exponential modes match exp.
constexpr float kExp2DensityScale = 1.2011224f;
// This is 1 / ln 2, as exp2(-x / ln 2) equals exp(-x). The scale above is its square root, because
// the squared mode squares density and scale together: 1.2011224 * 1.2011224 is about 1.442695.
constexpr float kExpDensityScale = 1.442695f;

// Asked for at static initialisation, numbered at start-up.
struct GlobalTextureNames
{
    GlobalTextureNames()
    {
        lightTextureB0.Init("_LightTextureB0");
        haloFalloff.Init("_HaloFalloff");
    }
    FastPropertyName lightTextureB0;
    FastPropertyName haloFalloff;
} gGlobalTextureNames;

// Null unless the object is a 2D texture: a scene's references may name an
// object of any class, and resolving does not check it.
Texture2D* AsTexture2D(Object* object)
{
    return object != nullptr && IsDerivedFrom(object->GetClassID(), Texture2D::kClassID)
               ? static_cast<Texture2D*>(object)
               : nullptr;
}

Texture2D* ResolveTexture2D(PPtr<Texture2D> reference)
{
    // Resolves by instance ID to a plain object, so that the class is checked before the cast.
    return AsTexture2D(PPtrToObject(reference.GetInstanceID()));
}

// The built-in cookie, loaded; null without the built-in resources.
Texture2D* FindSoftSpotCookie()
{
    return AsTexture2D(FindBuiltinObject(Texture2D::kClassID, kSoftSpotCookie));
}

BuiltinVector Splat(float value)
{
    return {value, value, value, value};
}
} // namespace

void RenderSettings::InitializeClass()
{
    CreateLightManager();
    // Goes to the service installed at this moment; the null service ignores it, so a real one has
    // to be installed earlier.
    GetReflectionProbeService().CreateManager();
}

void RenderSettings::PostInitializeClass()
{
    InitializeBuiltinTextures();
}

void RenderSettings::CleanupClass()
{
    CleanupBuiltinTextures();
    DestroyLightManager();
    GetReflectionProbeService().DestroyManager();
}

void RenderSettings::Reset()
{
    LevelGameManager::Reset();
    m_Fog = false;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_FogMode = kFogExp2;
    m_FogDensity = 0.01f;
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientSkybox;
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_HaloTexture = PPtr<Texture2D>();
    // Named, not loaded: awaking loads it. None until the built-in resources are there.
    m_SpotCookie = PPtr<Texture2D>(FindBuiltinInstanceID(Texture2D::kClassID, kSoftSpotCookie));
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_ReflectionIntensity = 1.0f;
    m_CustomReflection = PPtr<Cubemap>();
    // Only the ambient probe is refreshed here; Reset does not write the fog values or the global
    // textures.
    UpdateAmbientProbe();
}

void RenderSettings::CheckConsistency()
{
    m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);
    m_DefaultReflectionResolution = std::max(m_DefaultReflectionResolution, 2);
    // Keeps the end beyond the start, since SetupFog divides by their difference: start 50 with
    // end 20 becomes end 50.01.
    if (m_LinearFogEnd < m_LinearFogStart + 0.01f)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    m_ReflectionBounces = std::clamp(m_ReflectionBounces, 1, 5);
}

void RenderSettings::AwakeAfterLoad(int mode)
{
    LevelGameManager::AwakeAfterLoad(mode);
    SetGlobalTexture(GetAttenuationTexture(), gGlobalTextureNames.lightTextureB0);
    // Replaces a reference that names nothing, or an object that is no 2D texture, by the built-in
    // cookie.
    if (ResolveTexture2D(m_SpotCookie) == nullptr)
        m_SpotCookie = PPtr<Texture2D>(FindSoftSpotCookie());
    UpdateAmbientProbe();
    SetupFog();
    SetupHaloTexture();
    // Lights loaded with the scene refresh themselves; settings made in code
    // bring the lights up to date.
    constexpr int kLoadedFromDiskBit = 1;
    // Tests one bit of the mode: 0 and 2 refresh the lights, 1 and 3 do not.
    if ((mode & kLoadedFromDiskBit) == 0)
        UpdateAllLights();
    // Any mode other than 0 takes the custom cubemap.
    const PPtr<Cubemap> reflection = m_DefaultReflectionMode == 0 ? m_GeneratedSkyboxReflection : m_CustomReflection;
    GetReflectionProbeService().SetDefaultReflection(reflection.GetInstanceID(), m_ReflectionIntensity);
}

Texture2D* RenderSettings::GetSpotCookie() const
{
    return ResolveTexture2D(m_SpotCookie);
}

Light* RenderSettings::GetSun() const
{
    // Compares IDs without resolving the reference, so a sun that is not in the light list falls
    // through to the brightest directional light.
    const InstanceID sun = m_Sun.GetInstanceID();
    if (sun != 0)
        for (Light* light : GetLightManager().GetLights())
            if (light->GetInstanceID() == sun)
                return light;
    return FindBrightestDirectionalLight(true);
}

void RenderSettings::UpdateAllLights()
{
    LightEffectsUpdater& effects = GetLightEffectsUpdater();
    for (Light* light : GetLightManager().GetLights())
    {
        UpdateLightTexture(*light);
        effects.UpdateLightHalo(*light);
        effects.UpdateLightFlare(*light);
    }
}

void RenderSettings::ScaledAmbientColors(ColorRGBAf& sky, ColorRGBAf& equator, ColorRGBAf& ground) const
{
    const bool linear = IsLinearColorSpaceActive();
    auto scale = [&](ColorRGBAf color) {
        // The intensity applies before the conversion to linear: 0.5 at intensity 2 is converted
        // as 1.0. Swapping the two steps would change the colours. Alpha is scaled but not
        // converted.
        for (int channel = 0; channel < 4; ++channel)
            color[channel] *= m_AmbientIntensity;
        if (linear)
        {
            for (int channel = 0; channel < 3; ++channel)
                color[channel] = GammaToLinearSpace(color[channel]);
        }
        return color;
    };
    sky = scale(m_AmbientSkyColor);
    equator = scale(m_AmbientEquatorColor);
    ground = scale(m_AmbientGroundColor);
}

void RenderSettings::UpdateAmbientProbe()
{
    const bool linear = IsLinearColorSpaceActive();
    // The calls below add to the probe, so it has to start from zero.
    m_AmbientProbeComputed.SetZero();
    // Skybox mode without a skybox material does not use the stored probes; it falls through and
    // is lit by the sky colour alone.
    if (m_AmbientMode == kAmbientCustom || (m_AmbientMode == kAmbientSkybox && !m_SkyboxMaterial.IsNull()))
    {
        // The intensity is a gamma-space value, so it is converted before it weights the linear
        // probe.
        const float weight = linear ? GammaToLinearSpace(m_AmbientIntensity) : m_AmbientIntensity;
        m_AmbientProbeComputed.AddWeighted(linear ? m_AmbientProbe : m_AmbientProbeInGamma, weight);
        return;
    }
    ColorRGBAf sky, equator, ground;
    ScaledAmbientColors(sky, equator, ground);
    // With three equal colours both differences below are zero, which leaves uniform light.
    if (m_AmbientMode == kAmbientSkybox || m_AmbientMode == kAmbientFlat)
        equator = ground = sky;
    auto difference = [](const ColorRGBAf& a, const ColorRGBAf& b) {
        return ColorRGBAf(a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a);
    };
    // The equator colour lights from all around, and the lights from above and below add only what
    // differs from it. A difference may be negative: red values of 0.212 sky, 0.114 equator and
    // 0.047 ground give 0.098 from above and -0.067 from below.
    m_AmbientProbeComputed.AddAmbient(equator);
    m_AmbientProbeComputed.AddDirectionalLight(Vector3f(0, 1, 0), difference(sky, equator));
    m_AmbientProbeComputed.AddDirectionalLight(Vector3f(0, -1, 0), difference(ground, equator));
}

float RenderSettings::GetFogFactor(float distance) const
{
    if (!m_Fog)
        return 0.0f;
    // Density 0.01 at distance 100 gives 1 - exp(-1), about 0.63.
    return 1.0f - std::exp(-(m_FogDensity * m_FogDensity * distance * distance));
}

ColorRGBAf RenderSettings::GetAmbientSkyColorScaled() const
{
    // Stays in gamma space even when linear is active, unlike ScaledAmbientColors.
    const ColorRGBAf& c = m_AmbientSkyColor;
    return ColorRGBAf(c.r * m_AmbientIntensity, c.g * m_AmbientIntensity, c.b * m_AmbientIntensity,
                      c.a * m_AmbientIntensity);
}

void RenderSettings::SetupAmbient(BuiltinShaderParamValues& values) const
{
    ColorRGBAf colors[3];
    ScaledAmbientColors(colors[0], colors[1], colors[2]);
    const ColorRGBAf& sky = colors[0];
    values.SetVectorParam(kShaderVecLightModelAmbient, {0.5f * sky.r, 0.5f * sky.g, 0.5f * sky.b, 0.5f * sky.a});
    // Relies on the sky, equator and ground parameters having consecutive numbers in this order.
    for (int i = 0; i < 3; ++i)
        values.SetVectorParam(kShaderVecAmbientSky + i, {colors[i].r, colors[i].g, colors[i].b, colors[i].a});
}

void RenderSettings::SetupFog() const
{
    // 0 is no FogMode value, so it stands for fog off in both the values and the keywords below.
    const int mode = m_Fog ? m_FogMode : 0;
    float start = kNoFogStart;
    float end = kNoFogEnd;
    float density = 0.0f;
    BuiltinVector params;
    if (mode != 0)
    {
        start = m_LinearFogStart;
        end = m_LinearFogEnd;
        density = m_FogDensity;
        params.x = density * kExp2DensityScale;
        params.y = density * kExpDensityScale;
        const float range = end - start;
        // SetFog stores start and end unchecked, so the range can be zero here.
        if (mode == kFogLinear && std::fabs(range) > 0.0001f)
        {
            // With these, distance * z + w is (end - distance) / range: 1 at the start and 0 at
            // the end. For 0 to 300, z is -1/300 and w is 1, so distance 150 gives 0.5.
            params.z = -1.0f / range;
            params.w = end / range;
        }
    }
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    values.SetVectorParam(kShaderVecFogStart, Splat(start));
    values.SetVectorParam(kShaderVecFogEnd, Splat(end));
    values.SetVectorParam(kShaderVecFogDensity, Splat(density));
    values.SetVectorParam(kShaderVecFogParams, params);
    // Converted in a copy, so that repeated calls do not convert the stored colour again.
    ColorRGBAf color = m_FogColor;
    if (IsLinearColorSpaceActive())
    {
        for (int channel = 0; channel < 3; ++channel)
            color[channel] = GammaToLinearSpace(color[channel]);
    }
    values.SetVectorParam(kShaderVecFogColor, {color.r, color.g, color.b, color.a});

    // Without a global shader state only the keywords are skipped; the device values are already
    // written.
    Lumacode::GlobalShaderState* state = Lumacode::GetGlobalShaderState();
    if (state == nullptr)
        return;
    // Looked up once, on the first call that gets this far. The order has to follow the FogMode
    // values 1, 2 and 3, which the loop matches by index.
    static const ShaderKeyword keywords[] = {GetShaderKeywordIndex("FOG_LINEAR"), GetShaderKeywordIndex("FOG_EXP"),
                                             GetShaderKeywordIndex("FOG_EXP2")};
    // Sets or clears all three, so the previous mode's keyword does not linger; mode 0 clears them
    // all.
    for (int i = 0; i < 3; ++i)
        state->keywords.Set(keywords[i], mode == kFogLinear + i);
}

void RenderSettings::SetupHaloTexture() const
{
    const Texture2D* halo = ResolveTexture2D(m_HaloTexture);
    // The :: is needed: the member of the same name hides the free function and returns the
    // scene's reference instead.
    const Texture* falloff = halo != nullptr ? halo : ::GetHaloTexture();
    SetGlobalTexture(falloff, gGlobalTextureNames.haloFalloff);
}

RenderSettings* GetRenderSettings()
{
    // The cast is unchecked, so the slot must hold a RenderSettings or null.
    return static_cast<RenderSettings*>(GetManagerFromContext(ManagerContext::kRenderSettings));
}
