/*
 * Keeps one record per light in a map keyed by instance ID, with 0 for a null light. Call Clear
 * before Destroy if the textures are to go back to the pool.
 */
#include "Runtime/Camera/Shadows/ShadowMapCache.h"

#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/GI/ActiveLights.h"

namespace
{
int32_t KeyOf(const Light* light)
{
    return light != nullptr ? light->GetInstanceID() : 0;
}
} // namespace

ShadowMapCache* ShadowMapCache::Create()
{
    return NewWithLabel<ShadowMapCache>(kMemShadow);
}

void ShadowMapCache::Destroy(ShadowMapCache* cache)
{
    DeleteWithLabel(cache, kMemShadow);
}

void ShadowMapCache::Clear()
{
    RenderBufferManager* buffers = GetRenderBufferManager();
    for (auto& [key, record] : m_Entries)
    {
        if (record.shadowTexture != nullptr && buffers != nullptr)
            buffers->ReleaseTempBuffer(record.shadowTexture);
    }
    m_Entries.clear();
}

const CachedShadowMap* ShadowMapCache::Find(const Light* light) const
{
    auto found = m_Entries.find(KeyOf(light));
    return found != m_Entries.end() ? &found->second : nullptr;
}

const CachedShadowMap* ShadowMapCache::Insert(const CachedShadowMap& record, const Light* light, bool& inserted)
{
    // Map nodes stay put when others are added, so the returned pointer holds until Clear or
    // Destroy.
    auto [position, added] = m_Entries.emplace(KeyOf(light), record);
    inserted = added;
    return &position->second;
}
