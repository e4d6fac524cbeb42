/*
 * Names the stored fields of the render settings in their stored order and upgrades data of older
 * versions. Serialize transfers the base class and the fields, then calls ApplyUpgrades if the
 * transfer class can tell the stored version. The upgrades run from the oldest layout to the
 * newest, so version 1 data goes through each of them and later steps see what earlier ones wrote.
 * The computed ambient probe is not stored; awaking derives it again.
 */
#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Math/GammaConversion.h"
#include "Runtime/GI/ActiveLights.h"
#include "Runtime/GI/RenderSettings.h"
#include "Runtime/GI/SphericalHarmonicsSerialize.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/UnbuiltClassReferences.h"

namespace
{
// The meta flag the stored layout carries on the fog fields and the skybox references.
constexpr uint32_t kStoredMetaFlag = 0x800;
} // namespace

template<class TransferFunction>
void RenderSettings::Serialize(TransferFunction& transfer)
{
    LevelGameManager::Serialize(transfer);
    // Data of version 5 or lower takes at least one step in ApplyUpgrades.
    transfer.SetVersion(6);
    transfer.Transfer(m_Fog, "m_Fog", kStoredMetaFlag);
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor", kStoredMetaFlag);
    transfer.Transfer(m_FogMode, "m_FogMode", kStoredMetaFlag);
    transfer.Transfer(m_FogDensity, "m_FogDensity", kStoredMetaFlag);
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart", kStoredMetaFlag);
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd", kStoredMetaFlag);
    transfer.Transfer(m_AmbientSkyColor, "m_AmbientSkyColor");
    transfer.Transfer(m_AmbientEquatorColor, "m_AmbientEquatorColor");
    transfer.Transfer(m_AmbientGroundColor, "m_AmbientGroundColor");
    transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
    transfer.Transfer(m_AmbientMode, "m_AmbientMode");
    transfer.Align();
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial", kStoredMetaFlag);
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    transfer.Transfer(m_CustomReflection, "m_CustomReflection", kStoredMetaFlag);
    transfer.Transfer(m_AmbientProbe, "m_AmbientProbe");
    transfer.Transfer(m_AmbientProbeInGamma, "m_AmbientProbeInGamma");
    transfer.Transfer(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection", kStoredMetaFlag);
    transfer.Transfer(m_Sun, "m_Sun");
    if constexpr (requires { transfer.IsStoredVersionAtMost(1); })
        ApplyUpgrades(transfer);
}

// Works on members already transferred and must run once per load: a second run would convert the
// intensities again.
template<class TransferFunction>
void RenderSettings::ApplyUpgrades(TransferFunction& transfer)
{
    // The first layout had one ambient colour: flat ambient of that colour.
    if (transfer.IsStoredVersionAtMost(1))
    {
        transfer.TransferIfStored(m_AmbientSkyColor, "m_AmbientLight");
        // The equator has to match the sky here, because the flat ambient step below also applies
        // to version 1 and copies the equator colour back over the sky.
        m_AmbientEquatorColor = m_AmbientGroundColor = m_AmbientSkyColor;
        m_AmbientMode = kAmbientFlat;
    }
    // The gamma-space probe came later.
    if (transfer.IsStoredVersionAtMost(2))
        m_AmbientProbeInGamma = m_AmbientProbe;
    // Flat ambient used to take the equator colour.
    if (transfer.IsStoredVersionAtMost(4) && m_AmbientMode == kAmbientFlat)
        m_AmbientSkyColor = m_AmbientEquatorColor;
    // The intensities used to be stored in linear space.
    if (transfer.IsStoredVersionAtMost(5))
    {
        // Undoes in advance the conversion that UpdateAmbientProbe makes in linear space, so an
        // old weight of 0.5 comes out as about 0.5 again. Three-colour ambient keeps its stored
        // intensity.
        if (m_AmbientMode != kAmbientTrilight && IsLinearColorSpaceActive())
            m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
        // Converted whatever the ambient mode or active colour space, unlike the ambient
        // intensity.
        m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
    }
}

IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)
