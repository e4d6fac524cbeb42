/*
 * Returns a command buffer's temporary textures to whichever pool is installed. A pool that does
 * nothing fills the gap, so the pool pointer is never null and releasing needs no check.
 */
#include "Classes/Services/RenderingCommandBuffer.h"

namespace
{
class NullTemporaryRenderTexturePool final : public TemporaryRenderTexturePool
{
public:
    void ReleaseTempBuffer(RenderTexture*) override {}
};

NullTemporaryRenderTexturePool gNullPool;
TemporaryRenderTexturePool* gPool = &gNullPool;
} // namespace

void SetTemporaryRenderTexturePool(TemporaryRenderTexturePool* pool)
{
    gPool = pool != nullptr ? pool : &gNullPool;
}

TemporaryRenderTexturePool& GetTemporaryRenderTexturePool()
{
    return *gPool;
}

void RenderingCommandBuffer::ReleaseTemporaryRenderTextures()
{
    if (m_TemporaryRenderTextures.empty())
        return;
    TemporaryRenderTexturePool& pool = GetTemporaryRenderTexturePool();
    for (const TemporaryTexture& entry : m_TemporaryRenderTextures)
        pool.ReleaseTempBuffer(entry.texture);
    // Replaced by an empty array under the same memory label, so a second call hands nothing back
    // twice.
    m_TemporaryRenderTextures = dynamic_array<TemporaryTexture>(m_TemporaryRenderTextures.get_memory_label());
}
