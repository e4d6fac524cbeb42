/*
 * Holds a scene's baked lightmaps and keeps three tables in step: the lightmaps, the ranges that
 * tell which scene owns which of them, and the device texture IDs at the same indices. Appending
 * and removing edit the first two and then rebuild the third. Probe queries resolve the light
 * probe reference on each call and pass on the indirect output scale. The free functions at the
 * end reach the settings through the manager context.
 */
#include "Runtime/GI/LightmapSettings.h"

#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Graphics/TextureFormat.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Math/GammaConversion.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"
#include "Runtime/Core/Strings/Format.h"
#include "Runtime/GI/LightProbes.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"

#include <algorithm>

namespace
{
// The texture the reference names, or null when it does not resolve to one.
const Texture* ResolveTexture(InstanceID instanceID)
{
    Object* object = PPtrToObject(instanceID);
    // The reference may name an object of another class, so the class is checked before the cast.
    const bool texture = object != nullptr && IsDerivedFrom(object->GetClassID(), ClassID::Texture);
    return texture ? static_cast<const Texture*>(object) : nullptr;
}

// The lightmap's device texture, or the built-in black texture's when the
// reference does not resolve to a texture.
uint32_t TextureIDOf(InstanceID instanceID)
{
    return GetTextureIDOrBlack(ResolveTexture(instanceID));
}
} // namespace

uint32_t GetTextureIDOrBlack(const Texture* texture)
{
    return texture != nullptr ? texture->GetTextureID() : GetBlackTextureID();
}

LightmapSettings::LightmapSettings(MemoryLabel label) : LevelGameManager(label) {}

void LightmapSettings::Reset()
{
    LevelGameManager::Reset();
    m_LightmapsMode = kCombinedDirectional;
    m_RuntimeCPUUsage = 25;
    m_GISettings = GISettings();
}

void LightmapSettings::AwakeAfterLoad(int mode)
{
    LevelGameManager::AwakeAfterLoad(mode);
    // The IDs are derived from m_Lightmaps, so they are built once loading has filled it.
    RebuildLightmapTextureIDs();
}

// Needed after each change to m_Lightmaps; SetLightmaps does not call it. Entry i belongs to
// lightmap i.
void LightmapSettings::RebuildLightmapTextureIDs()
{
    m_LightmapTextureIDs.resize(m_Lightmaps.size());
    for (size_t i = 0; i < m_Lightmaps.size(); ++i)
    {
        m_LightmapTextureIDs[i].lightmap = TextureIDOf(m_Lightmaps[i].m_Lightmap.GetInstanceID());
        m_LightmapTextureIDs[i].indirectLightmap = TextureIDOf(m_Lightmaps[i].m_IndirectLightmap.GetInstanceID());
    }
}

void LightmapSettings::SetRealtimeLightmapTextureIDs(const RealtimeLightmapTextureIDs* ids, int count)
{
    m_RealtimeLightmapTextureIDs.clear();
    // With a count of zero or less the pointer is not read, so the call just empties the table.
    if (count > 0)
        m_RealtimeLightmapTextureIDs.assign(ids, ids + count);
}

void LightmapSettings::AppendLightmaps(int sceneHandle, const dynamic_array<LightmapData>& lightmaps)
{
    const int32_t count = int32_t(lightmaps.size());
    if (count < 1)
        return;
    const int32_t current = int32_t(m_Lightmaps.size());
    // Summed in 64 bits so that the addition cannot overflow. With 65000 held, 533 more reach the
    // limit of 65533 and are accepted, while 534 are refused.
    if (int64_t(count) + current > kMaxLightmapCount)
    {
        ErrorString(Format("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ", count,
                           kMaxLightmapCount)
                        .c_str());
        return;
    }
    for (const LightmapData& lightmap : lightmaps)
        m_Lightmaps.push_back(lightmap);
    // The range starts at the old count: 2 lightmaps appended to 3 give first index 3 and count 2.
    // Ranges added this way stay in index order, which RemoveSceneLightmaps relies on.
    m_LightmapSceneRanges.push_back({sceneHandle, current, count});
    RebuildLightmapTextureIDs();
}

// Removing the middle one of the ranges 0-2, 3-4 and 5-8 moves the last to start at 3 and returns
// {5, -2}: indices from 5 on drop by 2. Only the first range with the handle is removed.
IndexShift LightmapSettings::RemoveSceneLightmaps(int sceneHandle)
{
    const auto found =
        std::find_if(m_LightmapSceneRanges.begin(), m_LightmapSceneRanges.end(),
                     [sceneHandle](const SceneRange& range) { return range.sceneHandle == sceneHandle; });
    if (found == m_LightmapSceneRanges.end())
        return IndexShift();
    // Copied because erasing the entry below invalidates the iterator.
    const SceneRange range = *found;
    m_Lightmaps.erase(m_Lightmaps.begin() + range.firstIndex, m_Lightmaps.begin() + range.firstIndex + range.count);
    const auto next = m_LightmapSceneRanges.erase(found);
    for (auto later = next; later != m_LightmapSceneRanges.end(); ++later)
        later->firstIndex -= range.count;
    RebuildLightmapTextureIDs();
    // The removed range was the last, so no index moves.
    if (next == m_LightmapSceneRanges.end())
        return IndexShift();
    return {uint32_t(range.firstIndex + range.count), -range.count};
}

void LightmapSettings::SetSingleSceneRanges(int sceneHandle)
{
    m_EnlightenSceneMapping.ResetSceneRanges(sceneHandle);
    // Without lightmaps, the existing lightmap ranges are left as they are.
    if (m_Lightmaps.empty())
        return;
    m_LightmapSceneRanges.clear();
    m_LightmapSceneRanges.push_back({sceneHandle, 0, int32_t(m_Lightmaps.size())});
}

LightProbes* LightmapSettings::GetLightProbes() const
{
    Object* object = PPtrToObject(m_LightProbes.GetInstanceID());
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), LightProbes::kClassID))
        return nullptr;
    return static_cast<LightProbes*>(object);
}

bool LightmapSettings::HasLightProbePositions() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && !probes->GetData().m_Positions.empty();
}

// Interpolation needs cells as well as positions; a set without cells can still answer
// GetLightProbeCoefficients.
bool LightmapSettings::HasLightProbeTetrahedra() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && !probes->GetData().m_Tetrahedralization.m_Tetrahedra.empty();
}

void LightmapSettings::InterpolateLightProbes(const Vector3f& position, int& hint, SphericalHarmonicsL2& result) const
{
    const LightProbes* probes = GetLightProbes();
    if (probes == nullptr)
    {
        result.SetZero();
        hint = -1;
        return;
    }
    float weights[4];
    // Given a start value because an inner cell does not write it.
    float hullParameter = 0.0f;
    probes->GetInterpolatedLightProbe(position, hint, weights, hullParameter, result,
                                      m_GISettings.m_IndirectOutputScale);
}

void LightmapSettings::GetLightProbeCoefficients(int probeIndex, SphericalHarmonicsL2& result) const
{
    const LightProbes* probes = GetLightProbes();
    if (probes == nullptr)
    {
        result.SetZero();
        return;
    }
    probes->GetSingleProbe(probeIndex, result, m_GISettings.m_IndirectOutputScale);
}

Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    const Texture* lightmap = m_Lightmaps.empty() ? nullptr : ResolveTexture(m_Lightmaps[0].m_Lightmap.GetInstanceID());
    if (lightmap == nullptr)
        return GetTextureDecodeValues(0, false);
    // Outside linear colour space the stored colour space is ignored and the flag passed on is
    // false.
    const int colorSpace = GetActiveColorSpace() == 1 ? lightmap->GetStoredColorSpace() : 0;
    return GetTextureDecodeValues(lightmap->GetUsageMode(), colorSpace != 0);
}

// An index past the end gives zero IDs, not the black texture's, which stands in for entries whose
// texture does not resolve.
LightmapTextureIDs LightmapSettings::GetLightmapTextureIDs(size_t index) const
{
    return index < m_LightmapTextureIDs.size() ? m_LightmapTextureIDs[index] : LightmapTextureIDs();
}

RealtimeLightmapTextureIDs LightmapSettings::GetRealtimeLightmapTextureIDs(size_t index) const
{
    return index < m_RealtimeLightmapTextureIDs.size() ? m_RealtimeLightmapTextureIDs[index]
                                                       : RealtimeLightmapTextureIDs();
}

LightmapSettings* GetLightmapSettings()
{
    return static_cast<LightmapSettings*>(GetManagerFromContext(ManagerContext::kLightmapSettings));
}

const GISettings& GetGISettings()
{
    return GetLightmapSettings()->GetGISettings();
}

Vector4f GetDynamicLightmapDecodeValues()
{
    // Only gamma colour space takes the gamma curve; linear and an unknown
    // colour space (no player settings) decode as they are.
    return Vector4f(5.0f, GetActiveColorSpace() == 0 ? 1.0f / 2.2f : 1.0f, 0.0f, 0.0f);
}
