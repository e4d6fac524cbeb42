#pragma once

#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "TestSupport/MatchingReaderTestSupport.h"

#include <algorithm>

// Two render textures that the temporary pool counts as taken, as if a render
// loop had asked for them. The pool is made for the test when the program has
// none, else whatever the test leaves in its lists is removed again.
class TakenTemporaryTextures
{
public:
    TakenTemporaryTextures() : m_OwnsPool(GetRenderBufferManager() == nullptr), m_Pool(CreatedPool())
    {
        for (RenderTexture* texture : {first.object, second.object})
            m_Pool.m_TakenTextures.insert(texture->GetInstanceID());
    }

    ~TakenTemporaryTextures()
    {
        for (RenderTexture* texture : {first.object, second.object})
        {
            m_Pool.m_TakenTextures.erase(texture->GetInstanceID());
            std::erase_if(m_Pool.m_FreeTextures, [&](const RenderBufferManager::FreeEntry& entry) {
                return entry.texture.GetInstanceID() == texture->GetInstanceID();
            });
        }
        if (m_OwnsPool)
            DestroyRenderBufferManager();
    }

    TakenTemporaryTextures(const TakenTemporaryTextures&) = delete;
    TakenTemporaryTextures& operator=(const TakenTemporaryTextures&) = delete;

    // How often the texture went back to the pool.
    long ReleaseCount(const RenderTexture& texture) const
    {
        return std::count_if(m_Pool.m_FreeTextures.begin(), m_Pool.m_FreeTextures.end(),
                             [&](const RenderBufferManager::FreeEntry& entry) {
                                 return entry.texture.GetInstanceID() == texture.GetInstanceID();
                             });
    }

    bool StillTaken(const RenderTexture& texture) const
    {
        return m_Pool.m_TakenTextures.count(texture.GetInstanceID()) == 1;
    }

    ScopedObject<RenderTexture> first;
    ScopedObject<RenderTexture> second;

private:
    static RenderBufferManager& CreatedPool()
    {
        CreateRenderBufferManager();
        return *GetRenderBufferManager();
    }

    bool m_OwnsPool;
    RenderBufferManager& m_Pool;
};
