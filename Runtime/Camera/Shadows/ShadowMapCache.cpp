#include "Runtime/Camera/Shadows/ShadowMapCache.h"

#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Memory/LabelledNew.h"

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

const CachedShadowMap* ShadowMapCache::Find(int32_t lightID) const
{
    auto found = m_Entries.find(lightID);
    return found != m_Entries.end() ? &found->second : nullptr;
}

const CachedShadowMap* ShadowMapCache::Insert(const CachedShadowMap& record, int32_t lightID, bool& inserted)
{
    auto [position, added] = m_Entries.emplace(lightID, record);
    inserted = added;
    return &position->second;
}
