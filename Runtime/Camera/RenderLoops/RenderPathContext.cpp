#include "Runtime/Camera/RenderLoops/RenderPathContext.h"

#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Core/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Textures/RenderTargets.h"

RenderPathContext::RenderPathContext(Camera& owner)
    : camera(owner), opaqueObjects(kMemRenderer), transparentObjects(kMemRenderer)
{
}

RenderPathContext::~RenderPathContext()
{
    ReleaseTemporaryTextures();
}

void RenderPathContext::SetTemporaryTexture(int slot, RenderTexture* texture)
{
    if (slot >= 0 && slot < kTemporaryTextureCount && slot != kActiveTextureSlot)
        m_TemporaryTextures[slot] = texture;
}

RenderTexture* RenderPathContext::GetTemporaryTexture(int slot) const
{
    if (slot == kActiveTextureSlot)
        return GetActiveRenderTexture();
    return slot >= 0 && slot < kTemporaryTextureCount ? m_TemporaryTextures[slot] : nullptr;
}

void RenderPathContext::ReleaseTemporaryTextures()
{
    RenderBufferManager* buffers = GetRenderBufferManager();
    for (RenderTexture*& texture : m_TemporaryTextures)
    {
        if (texture != nullptr && buffers != nullptr)
            buffers->ReleaseTempBuffer(texture);
        texture = nullptr;
    }
}

void ExecuteRenderPath(RenderPathContext& /*renderLoop*/, int /*renderPath*/, CameraCullRecord& /*cullResults*/,
                       ShadowMapCache* /*shadowMapCache*/, bool /*skipRenderables*/)
{
}
