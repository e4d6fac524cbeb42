#pragma once

// The part of a rendering command buffer that holds the temporary render
// textures its commands took from the pool while they ran, and gives them
// back after the camera has rendered.

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Shaders/FastPropertyName.h"

class RenderTexture;

// The pool of temporary render textures as the command buffer sees it: it
// only hands textures back. The null pool, installed until the texture code
// installs its own, ignores them.
class TemporaryRenderTexturePool
{
public:
    virtual ~TemporaryRenderTexturePool() = default;
    // Marks the texture free with the current frame; ignores null and reports
    // a texture the pool did not hand out.
    virtual void ReleaseTempBuffer(RenderTexture* texture) = 0;
};

// Null installs the null pool again.
void SetTemporaryRenderTexturePool(TemporaryRenderTexturePool* pool);
TemporaryRenderTexturePool& GetTemporaryRenderTexturePool();

class RenderingCommandBuffer
{
public:
    struct TemporaryTexture
    {
        FastPropertyName name;
        // Owned by the pool.
        RenderTexture* texture = nullptr;
    };

    // Hands every temporary texture back to the pool, in the order they were
    // taken, and empties the list (freeing its storage when it owns it). A
    // buffer that holds none is left untouched.
    void ReleaseTemporaryRenderTextures();

    EngineString m_Name;
    dynamic_array<TemporaryTexture> m_TemporaryRenderTextures;
};
