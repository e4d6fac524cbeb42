#include "Runtime/GI/LightmapSettings.h"

#include "Runtime/Core/Graphics/ColorSpace.h"
#include "Runtime/Core/Graphics/Texture.h"
#include "Runtime/Core/Math/GammaConversion.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/ManagerContext.h"

namespace
{
// The lightmap's device texture, or none (0) until the built-in black texture exists.
uint32_t TextureIDOf(InstanceID instanceID)
{
    Object* object = PPtrToObject(instanceID);
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), ClassID::Texture))
        return 0;
    return static_cast<Texture*>(object)->GetTextureID();
}
} // namespace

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
    RebuildLightmapTextureIDs();
}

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
    if (count > 0)
        m_RealtimeLightmapTextureIDs.assign(ids, ids + count);
}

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
    return Vector4f(5.0f, IsLinearColorSpaceActive() ? 1.0f : 1.0f / 2.2f, 0.0f, 0.0f);
}
