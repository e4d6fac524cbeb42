#include "Runtime/Camera/Shadows/ShadowMapCache.h"

#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Core/Memory/LabelledNew.h"
#include "Runtime/Core/Objects/Object.h"

namespace
{
int32_t ShadowMapKey(const Object* light)
{
    return light != nullptr ? int32_t(light->GetInstanceID()) : 0;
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

const CachedShadowMap* ShadowMapCache::Find(const Object* light) const
{
    auto found = m_Entries.find(ShadowMapKey(light));
    return found != m_Entries.end() ? &found->second : nullptr;
}

const CachedShadowMap* ShadowMapCache::Insert(const CachedShadowMap& record, const Object* light, bool& inserted)
{
    auto [position, added] = m_Entries.emplace(ShadowMapKey(light), record);
    inserted = added;
    return &position->second;
}
